// The band loop through CONTROL's NEXTBAND on an enabled device: page
// framing, band rectangles, raster of drawn bands and spooler failures.
#include <string>
#include <vector>

#include "output/band.h"
#include "tests/output/device_fixture.h"

namespace {

// Drives the band cycle one call at a time and checks three things after a call: the rectangle
// handed back, the bytes that reached the spooler, and the fields of the shared device block pd_.
// A test enables the device and opens a job with StartDoc, steps to a band with RunTo, then often
// uses Drain to discard the opening bytes so that the next check sees just the call under test.
// Ink plus a flag in pdFlags stands in for GDI drawing; the following NextBand call sends that
// band. Band and PageOpening compute the expected values from pd_, while several tests also pin
// literal numbers. ENDDOC closes the job before a loop enables the device again.
class BandTest : public DeviceOutputTest {
protected:
    // An ASSERT failure in a void helper like this leaves the helper, not the test that called it,
    // so later checks may still run and fail too.
    void StartDoc(const Page& page = {}) {
        Enable(page);
        ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
    }

    // The rectangle band k (from 1) should have.
    RECT Band(int k) const {
        // Portrait bands run down the page, landscape bands run from the right edge to the left.
        // With a print width of 3600 and a band 48 wide, landscape band 1 has left = 3600 - 48 =
        // 3552 and band 75 has left = 0. The sums are done in int, so the casts make the narrowing
        // explicit for the brace initialisation.
        const BITMAP& b = pd_.pdBand;
        if (pd_.pdLandscape != 0) {
            const int left = pd_.pdPrintWidth - b.bmWidth * k;
            return RECT{static_cast<int16_t>(left), 0, static_cast<int16_t>(left + b.bmWidth),
                        b.bmHeight};
        }
        return RECT{0, static_cast<int16_t>(b.bmHeight * (k - 1)), b.bmWidth,
                    static_cast<int16_t>(b.bmHeight * k)};
    }

    // Calls NEXTBAND until band k has been handed out.
    void RunTo(int k) {
        // Does nothing if band k or a later one is already out. Keep k within pdBandCount: the
        // call after the last band sets pdBandIndex back to 0 and still returns 1, so a larger k
        // would loop forever.
        RECT rect;
        while (pd_.pdBandIndex < k) ASSERT_EQ(NextBand(&rect), 1);
    }

    // The first call's bytes for a page that starts feeding rows rows.
    std::string PageOpening(int rows) const {
        // The order matters: page start, then high speed on, then paper setup, then the margin
        // feed. With rows at 0 or below, both the feed and its carriage return are absent.
        std::string s = kPageStart;
        if (pd_.pdHighSpeed == 1) s += kHsgOn;
        s += PageSetup(pd_.pdPaperInches, pd_.pdPaperTenths);
        if (rows > 0) s += Feed(pd_.pdLowDensity == 0 ? 4 : 0, rows) + kCR;
        return s;
    }
};

TEST_F(BandTest, BlankLetterPortraitPageIsExactly34Bytes) {
    StartDoc();
    ASSERT_EQ(pd_.pdBandCount, 75);
    // Zero bits are black here, so this makes the whole band black. The white check after the
    // first call then proves that the call itself cleared the bitmap.
    std::memset(pd_.pdBandBits, 0x00, pd_.pdBandBytes);  // GDI gets a white band
    RECT rect;
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_EQ(Str(rect), "(0,0,2808,48)");
    EXPECT_TRUE(BandIsWhite());
    // The last byte of the feed, 0x6C, is 108 rows: the part of the top margin the head has not
    // yet passed.
    EXPECT_EQ(Hex(Drain()),
              Hex(kPageStart +
                  Bytes({0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00, 0x0B, 0x1B, 0x58, 0x00, 0x55, 0x0D}) +
                  Bytes({0x1C, 0x43, 0x4A, 0x04, 0x6C}) + kCR));
    // The margin feed is not counted in the head position: row 0 is the first printable row, not
    // the paper's edge.
    EXPECT_EQ(pd_.pdHeadY, 0);
    EXPECT_EQ(pd_.pdHeadX, 0);
    EXPECT_EQ(pd_.pdFontCommand, -1);

    for (int k = 2; k <= 75; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(NextBand(&rect), 1);
        ASSERT_EQ(Str(rect), Str(Band(k)));
        ASSERT_EQ(pd_.pdBandIndex, k);
        ASSERT_EQ(Drain(), "");  // blank bands cost nothing
    }
    // Call 76 closes the page. It still returns 1, so the empty rectangle is what tells GDI that
    // no band is left.
    EXPECT_EQ(NextBand(&rect), 1);
    EXPECT_TRUE(IsEmpty(rect)) << Str(rect);
    EXPECT_EQ(pd_.pdBandIndex, 0);
    EXPECT_EQ(Hex(Drain()), Hex(kFormFeed));
    // The page is closed: ENDDOC sends nothing more.
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
}

TEST_F(BandTest, HighSpeedModeFramesThePage) {
    Page page;
    page.highSpeed = 1;
    StartDoc(page);
    RECT rect;
    ASSERT_EQ(NextBand(&rect), 1);
    const std::string first = Drain();
    // The prefix is compared first, so a misplaced high speed command shows up apart from an error
    // in the setup or feed that follows.
    EXPECT_EQ(Hex(first.substr(0, kPageStart.size() + kHsgOn.size())), Hex(kPageStart + kHsgOn));
    EXPECT_EQ(Hex(first), Hex(PageOpening(pd_.pdTopMargin - pd_.pdHeadStartRow)));
    RunTo(pd_.pdBandCount);
    EXPECT_EQ(Drain(), "");
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(Hex(Drain()), Hex(kFormFeed + kHsgOff));
    EXPECT_EQ(Escape(ENDDOC), 1);
}

// The feed is the top margin less the head's starting row, and never negative. With default
// margins the target is row 180: a start at 0 feeds 180, a start at 180 or 200 feeds nothing. The
// usual 108 therefore means a start at row 72.
TEST_F(BandTest, TopMarginFeedAllowsForTheRowsAlreadyPassed) {
    struct Case {
        const char* name;
        Page page;
        int16_t headStart;  // -1: as ENABLE set it
        int feed;
    };
    Page small;
    small.margins = 1;
    Page landscape;
    std::swap(landscape.width, landscape.height);
    const Case cases[] = {
        {"default margins", {}, -1, 108},
        // The head starts at the paper's edge: the whole margin is fed.
        {"small margins", small, -1, 108},
        {"head start 0, default margins", {}, 0, 180},
        {"head start at the target", {}, 180, 0},
        {"head start past the target", {}, 200, 0},
        // A turned page feeds along its left margin.
        {"landscape", landscape, -1, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDoc(c.page);
        // Must come after StartDoc, whose ENABLE sets this field, and before the first NextBand,
        // which uses it.
        if (c.headStart >= 0) pd_.pdHeadStartRow = c.headStart;
        if (c.page.margins != 0) {
            EXPECT_EQ(pd_.pdHeadStartRow, 0);
        }
        RECT rect;
        ASSERT_EQ(NextBand(&rect), 1);
        std::string expected = PageOpening(0);
        // Feeds above 255 rows come in steps; none here reach it.
        if (c.feed > 0) expected += Feed(4, c.feed) + kCR;
        EXPECT_EQ(Hex(Drain()), Hex(expected));
        EXPECT_EQ(pd_.pdHeadY, 0);
        EXPECT_EQ(Escape(ENDDOC), 1);
        Drain();
    }
}

TEST_F(BandTest, PageOfNBandsTakesNPlusOneCallsWithTheBandsInOrder) {
    struct Case {
        const char* name;
        Page page;
        int bands;
    };
    Page low;
    low.lowDensity = 1;
    Page a4;  // 8.3 by 11.7 inches
    a4.width = 83;
    a4.height = 117;
    Page landscape;
    std::swap(landscape.width, landscape.height);
    Page landscapeLow = landscape;
    landscapeLow.lowDensity = 1;
    const Case cases[] = {
        {"Letter portrait 360", {}, 75},
        {"Letter portrait 180", low, 75},
        {"A4 portrait 360", a4, 78},
        {"Letter landscape 360", landscape, 75},
        {"Letter landscape 180", landscapeLow, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDoc(c.page);
        ASSERT_EQ(pd_.pdBandCount, c.bands);
        RECT rect;
        for (int k = 1; k <= c.bands; ++k) {
            ASSERT_EQ(NextBand(&rect), 1) << k;
            ASSERT_EQ(Str(rect), Str(Band(k))) << k;
            // The device block keeps the origin of the band it handed out, and it must agree with
            // the rectangle GDI received.
            ASSERT_EQ(pd_.pdBandLeft, rect.left);
            ASSERT_EQ(pd_.pdBandTop, rect.top);
        }
        // The bands cover the printable area exactly.
        if (pd_.pdLandscape != 0) {
            EXPECT_EQ(rect.left, 0);
            EXPECT_EQ(rect.bottom, pd_.pdPrintHeight);
        } else {
            EXPECT_EQ(rect.bottom, pd_.pdPrintHeight);
            EXPECT_EQ(rect.right, pd_.pdPrintWidth);
        }
        ASSERT_EQ(NextBand(&rect), 1);
        EXPECT_TRUE(IsEmpty(rect));
        // The next call opens the next page.
        ASSERT_EQ(NextBand(&rect), 1);
        EXPECT_EQ(Str(rect), Str(Band(1)));
        EXPECT_EQ(pd_.pdBandIndex, 1);
        // A second page is open at this point, so ENDDOC has to close it before the next case
        // enables the device again.
        EXPECT_EQ(Escape(ENDDOC), 1);
        Drain();
    }
}

TEST_F(BandTest, LetterLandscapeRectangles) {
    Page page;
    std::swap(page.width, page.height);
    StartDoc(page);
    RECT rect;
    std::vector<std::string> rects;
    // The closing empty rectangle is stored as well, which makes 75 + 1 = 76 entries. The limit of
    // 100 ends the loop if an empty rectangle never comes.
    do {
        ASSERT_EQ(NextBand(&rect), 1);
        rects.push_back(Str(rect));
    } while (!IsEmpty(rect) && rects.size() < 100);
    ASSERT_EQ(rects.size(), 76u);
    EXPECT_EQ(rects[0], "(3552,0,3600,2808)");
    EXPECT_EQ(rects[1], "(3504,0,3552,2808)");
    EXPECT_EQ(rects[74], "(0,0,48,2808)");
    EXPECT_EQ(rects[75], "(0,0,0,0)");
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(BandTest, DrawnBandIsSentByTheNextCallAndWhitened) {
    StartDoc();
    RunTo(2);
    Drain();
    Ink(40, 0);  // byte column 5 of band 2, rows 48 to 95
    // Ink changes just the bitmap; without this flag the next call would not send the band.
    pd_.pdFlags |= PDF_GRAPHICS;
    RECT rect;
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_EQ(Str(rect), "(0,96,2808,144)");
    // Band 1 was blank, so its 48 rows are still owed and are fed now. The ink is at column 40:
    // Move(13) covers 13 * 3 = 39 columns and one blank column of 6 bytes makes up the rest. Then
    // the 8 columns of the inked byte follow, 8 * 6 = 48 bytes, with the dot as the top bit of the
    // first.
    EXPECT_EQ(Hex(Drain()), Hex(Feed(4, 48) + kCR + Move(13) + Graphics(4, 1) + Zeros(6) +
                                Graphics(4, 8) + "\x80" + Zeros(47)));
    EXPECT_EQ(pd_.pdFlags & PDF_GRAPHICS, 0);
    // The same bitmap serves each band, so ink left in it would be printed again with band 3.
    EXPECT_TRUE(BandIsWhite());
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(BandTest, BandIsSentOnlyWhenTheGraphicsFlagIsSet) {
    StartDoc();
    RunTo(1);
    Drain();
    // Text alone: no raster goes out and the bitmap is left as it is; the
    // text emission starts with its return to column 0.
    Ink(100, 10);
    pd_.pdFlags |= PDF_TEXT;
    RECT rect;
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_EQ(Drain(), kCR);
    EXPECT_EQ(pd_.pdFlags & PDF_TEXT, 0);
    EXPECT_FALSE(BandIsWhite());
    // Pixel 100 is in byte 12 (100 / 8) at bit 4 from the left, mask 0x08. Ink clears the bit, so
    // a white 0xFF becomes 0xF7.
    EXPECT_EQ(pd_.pdBandBits[10 * pd_.pdBand.bmWidthBytes + 12], 0xF7);
    // No flag at all: the same.
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_EQ(Drain(), "");
    EXPECT_FALSE(BandIsWhite());
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(BandTest, LandscapeBandsArePrintedFromTheFirstPrintableRow) {
    Page page;
    std::swap(page.width, page.height);
    StartDoc(page);
    RECT rect;
    ASSERT_EQ(NextBand(&rect), 1);
    Drain();
    const std::string column = Graphics(4, 1) + Bytes({0x80, 0, 0, 0, 0, 0});
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        Ink(47, 0);  // the band's first row: printer column 0
        pd_.pdFlags |= PDF_GRAPHICS;
        ASSERT_EQ(NextBand(&rect), 1);
        // The page opening has already brought the head to band 1, so the first pass has no feed.
        // Each later pass feeds the 48 rows of the band before it.
        const std::string feed = k == 1 ? "" : Feed(4, 48) + kCR;
        EXPECT_EQ(Hex(Drain()), Hex(feed + kCR + column));
    }
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(BandTest, EveryHealthyCallEmptiesTheTextBufferAndRowQueue) {
    StartDoc();
    RECT rect;
    for (int call = 1; call <= 3; ++call) {
        SCOPED_TRACE(call);
        // The leftovers are planted by hand and no flag is set, so the clean-up cannot depend on
        // PDF_TEXT. The first pass covers the call that opens the page, the others cover calls
        // within it.
        pd_.pdTextUsed = 120;
        ASSERT_NE(InsertPQ(pd_.pdRowQueue, 0, 40), -1);
        ASSERT_NE(InsertPQ(pd_.pdRowQueue, 60, 10), -1);
        ASSERT_EQ(NextBand(&rect), 1);
        EXPECT_EQ(pd_.pdTextUsed, 0);
        EXPECT_EQ(MinPQ(pd_.pdRowQueue), -1);
    }
    EXPECT_EQ(Escape(ENDDOC), 1);
}

// ------------------------------------------------------------------ failures

TEST_F(BandTest, NextBandAfterEndDocReturnsZeroAndAnEmptyRectangle) {
    StartDoc();
    RunTo(3);
    Drain();
    EXPECT_EQ(Escape(ENDDOC), 1);
    EXPECT_EQ(Hex(Drain()), Hex(kFormFeed));  // the open page was closed
    // The rectangle starts out non-empty, so a call that returned without writing to it would fail
    // the next check. The failure tests below do the same.
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(NextBand(&rect), 0);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
}

TEST_F(BandTest, FailedStartSpoolPageSendsNothingAndDeletesTheJob) {
    struct Case {
        int16_t code;
        int16_t state;
    };
    // A result that is not an error code still fails the page, and must not
    // read as success or as "no job" to GDI.
    const Case cases[] = {
        {SP_OUTOFDISK, SP_OUTOFDISK}, {SP_USERABORT, SP_USERABORT}, {0, SP_ERROR}, {2, SP_ERROR}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        StartDoc();
        // The fault is armed after STARTDOC, so the job exists and the first NextBand, which opens
        // the page, runs into it.
        SpoolerFail(SpoolCall::StartSpoolPage, 1, c.code);
        RECT rect{1, 2, 3, 4};
        EXPECT_EQ(NextBand(&rect), c.state);
        EXPECT_TRUE(IsEmpty(rect));
        EXPECT_EQ(pd_.pdJob, 0);
        EXPECT_EQ(pd_.pdBandIndex, 0);
        EXPECT_EQ(SpoolerOpenJobs(), 0u);
        // The error sticks: NEWFRAME and NEXTBAND keep returning it although the job is gone.
        // ENDDOC still returns 1.
        EXPECT_EQ(Escape(NEWFRAME), c.state);
        rect = RECT{1, 2, 3, 4};
        EXPECT_EQ(NextBand(&rect), c.state);
        EXPECT_TRUE(IsEmpty(rect));
        EXPECT_EQ(Drain(), "");
        EXPECT_EQ(Escape(ENDDOC), 1);
        // Clears the fault set-up so that it cannot carry over into the next case.
        SpoolerResetFaults();
    }
}

TEST_F(BandTest, FailedWriteDuringABandStopsTheOutputAndDeletesTheJob) {
    StartDoc();
    RunTo(1);
    Drain();
    // A full-width band: several buffers of raster, the first write fails.
    Ink(0, 0);
    // Together with the dot at (0,0) this inks opposite corners, so the raster has to span the
    // band's full width and height.
    Ink(pd_.pdBand.bmWidth - 1, 47);
    pd_.pdFlags |= PDF_GRAPHICS;
    SpoolerFail(SpoolCall::WriteSpool, 1, SP_OUTOFDISK);
    RECT rect{1, 2, 3, 4};
    EXPECT_EQ(NextBand(&rect), SP_OUTOFDISK);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(Drain(), "");  // nothing after the failed write either
    EXPECT_EQ(pd_.pdJob, 0);
    EXPECT_EQ(pd_.pdBandIndex, 0);
    // Bytes still buffered at the failure are dropped, so they cannot turn up in a later job.
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(pd_.pdTextUsed, 0);
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
    EXPECT_EQ(Escape(NEWFRAME), SP_OUTOFDISK);
    rect = RECT{1, 2, 3, 4};
    EXPECT_EQ(NextBand(&rect), SP_OUTOFDISK);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(Escape(ENDDOC), 1);
    // ENDDOC has cleared the stored error: NEWFRAME now gives 0, the plain "no job" answer,
    // instead of SP_OUTOFDISK.
    EXPECT_EQ(Escape(NEWFRAME), 0);
}

TEST_F(BandTest, FailedWriteAtTheEndOfABandIsReported) {
    StartDoc();
    RunTo(1);
    Drain();
    Ink(8, 8);
    pd_.pdFlags |= PDF_GRAPHICS;
    // The band fits the buffer: the flush that ends the call fails.
    SpoolerFail(SpoolCall::WriteSpool, 1, SP_ERROR);
    RECT rect{1, 2, 3, 4};
    // The band has been rastered by the time the write fails, so the result of that last flush has
    // to replace the success value and empty the rectangle.
    EXPECT_EQ(NextBand(&rect), SP_ERROR);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(Drain(), "");
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(BandTest, FailedEndSpoolPageOnTheLastCall) {
    StartDoc();
    // Hands out the last band, so the next call is the one that ends the page and reaches
    // EndSpoolPage.
    RunTo(pd_.pdBandCount);
    Drain();
    SpoolerFail(SpoolCall::EndSpoolPage, 1, SP_USERABORT);
    RECT rect{1, 2, 3, 4};
    // A failure here must not look like a normal page end, which also gives an empty rectangle and
    // band index 0; the return value is what tells them apart.
    EXPECT_EQ(NextBand(&rect), SP_USERABORT);
    EXPECT_TRUE(IsEmpty(rect));
    EXPECT_EQ(pd_.pdBandIndex, 0);
    EXPECT_EQ(SpoolerOpenJobs(), 0u);
    EXPECT_EQ(Escape(NEWFRAME), SP_USERABORT);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

}  // namespace
