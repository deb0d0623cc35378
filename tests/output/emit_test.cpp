// Paper feed, head positioning and band emission, byte for byte, on an
// enabled device printing to a FIFO.
#include "output/emit.h"

#include <random>
#include <string>
#include <vector>

#include "output/transpose.h"
#include "tests/output/device_fixture.h"
#include "tests/output/transpose_reference.h"

namespace {

using EmitTest = DeviceOutputTest;

// ------------------------------------------------------------------ FeedTo

TEST_F(EmitTest, FeedToSendsFeedsOfAtMost255RowsThenACarriageReturn) {
    // Each case starts with the head at column 77, so headX shows whether a carriage return went
    // out: 77 if the row was already current, otherwise 0.
    struct Case {
        const char* name;
        int16_t lowDensity;
        int16_t headY, row;
        std::string bytes;
        int16_t headX;  // after the call, from 77
    };
    // One feed command has a single byte for its rows, so longer distances are split: 600 rows go
    // out as 255 + 255 + 90, and 1000 to 1300 as 255 + 45. A single return follows the last feed.
    // The feed's mode byte is 4 at 360 dpi and 0 at 180.
    const Case cases[] = {
        {"current row", 0, 10, 10, "", 77},
        {"one row", 0, 0, 1, Feed(4, 1) + kCR, 0},
        {"255 rows", 0, 0, 255, Feed(4, 255) + kCR, 0},
        {"256 rows", 0, 0, 256, Feed(4, 255) + Feed(4, 1) + kCR, 0},
        {"600 rows", 0, 0, 600, Feed(4, 255) + Feed(4, 255) + Feed(4, 90) + kCR, 0},
        {"from a row inside the page", 0, 1000, 1300, Feed(4, 255) + Feed(4, 45) + kCR, 0},
        // The paper never goes back: only the carriage returns.
        {"row above the head", 0, 100, 40, kCR, 0},
        {"180 dpi", 1, 24, 48, Feed(0, 24) + kCR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Page page;
        page.lowDensity = c.lowDensity;
        Enable(page);
        OpenJobAndPage();
        pd_.pdHeadY = c.headY;
        pd_.pdHeadX = 77;
        pd_.pdFraction = 42;
        FeedTo(&pd_, c.row);
        EXPECT_EQ(Hex(Sent()), Hex(c.bytes));
        EXPECT_EQ(pd_.pdHeadY, c.row);
        EXPECT_EQ(pd_.pdHeadX, c.headX);
        EXPECT_EQ(pd_.pdFraction, 42);  // only a move to column 0 clears it
        EXPECT_EQ(Escape(ENDDOC), 1);
    }
}

TEST_F(EmitTest, PositionsAreKeptWhenTheJobCannotTakeBytes) {
    Enable();  // no job: nothing can be sent
    pd_.pdHeadY = 5;
    pd_.pdHeadX = 30;
    pd_.pdFraction = 9;
    // Rows 5 to 700 would need three feeds; the positions advance as if they had been sent.
    FeedTo(&pd_, 700);
    EXPECT_EQ(pd_.pdHeadY, 700);
    EXPECT_EQ(pd_.pdHeadX, 0);
    MoveHead(&pd_, 50);
    EXPECT_EQ(pd_.pdHeadX, 50);
    MoveHead(&pd_, 0);
    EXPECT_EQ(pd_.pdFraction, 0);
    EXPECT_EQ(pd_.pdSpoolUsed, 0);
    EXPECT_EQ(Drain(), "");
}

// ---------------------------------------------------------------- MoveHead

TEST_F(EmitTest, MoveHeadUsesTheCheapestCommandsOfTheMode) {
    struct Case {
        const char* name;
        Page page;
        int16_t headX, x;
        std::string bytes;
        // Head column afterwards. It differs from x only for a negative x, which counts dots
        // rightward from the head: from 10, -6 ends at 16.
        int16_t target;
    };
    const Page n360{};
    Page n180;
    // At 180 dpi two move units cover three dots and the units are sent in pairs, so 5 dots become
    // Move(2) plus two blank columns, and 100 become Move(66) for 99 dots plus one blank column of
    // three bytes.
    n180.lowDensity = 1;
    Page h360;
    // High speed replaces moves with blank graphics. At 360 dpi the gap is crossed in mode 0
    // columns two dots wide, with one mode 4 column for an odd dot: 7 dots are 3 x 2 + 1. For a
    // single dot the mode 0 command still goes out, with a count of 0.
    h360.highSpeed = 1;
    Page h180 = h360;
    h180.lowDensity = 1;
    Page l180 = n180;  // landscape: a column is as deep as the band is wide
    l180.width = 110;
    l180.height = 85;
    // At 360 dpi one move unit covers three dots, and the one or two left over are filled with
    // blank six-byte columns: 100 is 33 x 3 + 1. 2000 needs 666 units, 0x029A, which exercises the
    // high distance byte. Moving left first returns to column 0 and counts from there, so 50 to 10
    // is sent as 3 x 3 + 1.
    const Case cases[] = {
        {"current column", n360, 50, 50, "", 50},
        {"1 dot at 360", n360, 0, 1, Graphics(4, 1) + Zeros(6), 1},
        {"2 dots at 360", n360, 0, 2, Graphics(4, 2) + Zeros(12), 2},
        {"3 dots at 360", n360, 0, 3, Move(1), 3},
        {"to 100 at 360", n360, 0, 100, Move(33) + Graphics(4, 1) + Zeros(6), 100},
        {"far at 360, both distance bytes", n360, 0, 2000, Move(666) + Graphics(4, 2) + Zeros(12),
         2000},
        {"rightward from the head", n360, 40, 46, Move(2), 46},
        {"leftward: return, then from column 0", n360, 50, 10,
         kCR + Move(3) + Graphics(4, 1) + Zeros(6), 10},
        {"negative: dots to the right of the head", n360, 10, -6, Move(2), 16},
        {"1 dot at 180", n180, 0, 1, Graphics(0, 1) + Zeros(3), 1},
        {"2 dots at 180", n180, 0, 2, Graphics(0, 2) + Zeros(6), 2},
        {"3 dots at 180", n180, 0, 3, Move(2), 3},
        {"4 dots at 180", n180, 0, 4, Move(2) + Graphics(0, 1) + Zeros(3), 4},
        {"5 dots at 180", n180, 0, 5, Move(2) + Graphics(0, 2) + Zeros(6), 5},
        {"6 dots at 180", n180, 0, 6, Move(4), 6},
        {"to 100 at 180", n180, 0, 100, Move(66) + Graphics(0, 1) + Zeros(3), 100},
        {"landscape at 180", l180, 0, 7, Move(4) + Graphics(0, 1) + Zeros(3), 7},
        {"high speed, 1 dot at 360", h360, 0, 1, Graphics(0, 0) + Graphics(4, 1) + Zeros(6), 1},
        {"high speed, 2 dots at 360", h360, 0, 2, Graphics(0, 1) + Zeros(3), 2},
        {"high speed, to 7 at 360", h360, 0, 7,
         Graphics(0, 3) + Zeros(9) + Graphics(4, 1) + Zeros(6), 7},
        {"high speed, 4 dots at 180", h180, 0, 4, Graphics(0, 4) + Zeros(12), 4},
        {"high speed, leftward", h360, 9, 4, kCR + Graphics(0, 2) + Zeros(6), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enable(c.page);
        OpenJobAndPage();
        pd_.pdHeadX = c.headX;
        pd_.pdFraction = 42;
        MoveHead(&pd_, c.x);
        EXPECT_EQ(Hex(Sent()), Hex(c.bytes));
        EXPECT_EQ(pd_.pdHeadX, c.target);
        EXPECT_EQ(pd_.pdFraction, 42);  // a leftward return keeps it too
        EXPECT_EQ(Escape(ENDDOC), 1);
    }
}

TEST_F(EmitTest, MoveHeadToColumnZeroIsOneReturnAndClearsTheFraction) {
    // Column 0 is included because a return is sent even when the head is already there, unlike
    // the move from 50 to 50 above, which sends nothing.
    for (const int16_t headX : {0, 25}) {
        SCOPED_TRACE(headX);
        Enable();
        OpenJobAndPage();
        pd_.pdHeadX = headX;
        pd_.pdFraction = 42;
        MoveHead(&pd_, 0);
        EXPECT_EQ(Hex(Sent()), Hex(kCR));
        EXPECT_EQ(pd_.pdHeadX, 0);
        EXPECT_EQ(pd_.pdFraction, 0);
        EXPECT_EQ(Escape(ENDDOC), 1);
    }
}

// ---------------------------------------------------------------- EmitBand

class EmitBandTest : public DeviceOutputTest {
protected:
    // Whitening comes after Enable, which sets up the band. Ink clears bits, so a test's dots are
    // the only zero bits in the band.
    void Start(const Page& page = {}) {
        Enable(page);
        OpenJobAndPage();
        Whiten();
        pd_.pdHeadX = 0;
        pd_.pdHeadY = 0;
    }
    // The origin as NEXTBAND leaves it after band k (from 1) was drawn.
    void AfterPortraitBand(int k) {
        // The origin has already moved on to the next band: with 48 rows, k = 2 leaves the top at
        // 96 while the band to print starts at row 48.
        pd_.pdBandLeft = 0;
        pd_.pdBandTop = static_cast<int16_t>(pd_.pdBand.bmHeight * k);
    }
    void AfterLandscapeBand(int k) {
        // Landscape bands run from the right edge leftward, and the origin is again one band
        // ahead: with a print width of 3600 and a band width of 48, k = 1 leaves 3504 while the
        // band just drawn began at 3552.
        pd_.pdBandLeft = static_cast<int16_t>(pd_.pdPrintWidth - pd_.pdBand.bmWidth * (k + 1));
        pd_.pdBandTop = 0;
    }
};

TEST_F(EmitBandTest, BlankBandSendsNothingAndLeavesTheHead) {
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape ? "landscape" : "portrait");
        Page page;
        if (landscape) std::swap(page.width, page.height);
        Start(page);
        // Off zero and away from band 3's own row, so a stray feed or return would show in the
        // positions as well.
        pd_.pdHeadX = 33;
        pd_.pdHeadY = 7;
        if (landscape)
            AfterLandscapeBand(3);
        else
            AfterPortraitBand(3);
        EmitBand(&pd_);
        EXPECT_EQ(Hex(Sent()), "");
        EXPECT_EQ(pd_.pdHeadX, 33);
        EXPECT_EQ(pd_.pdHeadY, 7);
        EXPECT_EQ(Escape(ENDDOC), 1);
    }
}

TEST_F(EmitBandTest, SecondPortraitBandWithInkInByteColumnFive) {
    Start();
    // Dots 40, 43 and 47 of byte column 5, in rows 0, 20 and 47.
    Ink(40, 0);
    Ink(43, 20);
    Ink(47, 47);
    AfterPortraitBand(2);
    EmitBand(&pd_);
    // One byte column is eight printer columns of six bytes, top row in the highest bit: row 20 is
    // byte 20 / 8 = 2, bit 0x80 >> 4 = 0x08.
    std::string columns = Zeros(48);
    columns[0] = '\x80';          // column 0, row 0
    columns[3 * 6 + 2] = '\x08';  // column 3, row 20
    columns[7 * 6 + 5] = '\x01';  // column 7, row 47
    // The move to dot 40 is 13 units for 39 dots plus one blank column. The blank byte columns 0
    // to 4 and those after 5 are not sent.
    EXPECT_EQ(Hex(Sent()), Hex(Feed(4, 48) + kCR + Move(13) + Graphics(4, 1) + Zeros(6) +
                               Graphics(4, 8) + columns));
    EXPECT_EQ(pd_.pdHeadY, 48);
    EXPECT_EQ(pd_.pdHeadX, 40);  // left at the first column sent
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(EmitBandTest, InkInColumnZeroReturnsTheCarriageAgain) {
    struct Case {
        const char* name;
        int band;
        std::string lead;
    };
    const Case cases[] = {
        // The feed's return, then MoveHead(0)'s own.
        {"second band", 2, Feed(4, 48) + kCR + kCR},
        // No feed to the row the head stands on.
        {"first band", 1, kCR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        pd_.pdFraction = 55;
        Ink(0, 0);
        AfterPortraitBand(c.band);
        EmitBand(&pd_);
        // A single dot still sends its whole byte column: eight printer columns, 48 bytes, with
        // only the first byte set.
        EXPECT_EQ(Hex(Sent()), Hex(c.lead + Graphics(4, 8) + "\x80" + Zeros(47)));
        EXPECT_EQ(pd_.pdFraction, 0);
        EXPECT_EQ(Escape(ENDDOC), 1);
    }
}

TEST_F(EmitBandTest, PortraitAt180SendsColumnsOfThreeBytes) {
    Page page;
    page.lowDensity = 1;
    Start(page);
    ASSERT_EQ(pd_.pdBand.bmHeight, 24);
    Ink(8, 23);
    AfterPortraitBand(2);  // rows 24 to 47
    EmitBand(&pd_);
    // 8 dots at 180 dpi: four units and two blank columns.
    EXPECT_EQ(Hex(Sent()), Hex(Feed(0, 24) + kCR + Move(4) + Graphics(0, 2) + Zeros(6) +
                               Graphics(0, 8) + Bytes({0, 0, 1}) + Zeros(21)));
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(EmitBandTest, FullWidthPortraitBandGoesOutWhole) {
    Start();
    const int width = pd_.pdBand.bmWidth;  // 2808 dots, 351 byte columns
    ASSERT_EQ(width, 2808);
    // Ink in the first and last dot columns keeps the band from being trimmed on either side, so
    // all 2808 columns of six bytes are expected, 16848 bytes in all.
    Ink(0, 47);
    Ink(width - 1, 0);
    AfterPortraitBand(1);
    EmitBand(&pd_);
    const std::string sent = Sent();
    const std::string head = kCR + Graphics(4, width);
    ASSERT_EQ(sent.size(), head.size() + 6u * width);
    EXPECT_EQ(Hex(sent.substr(0, head.size())), Hex(head));
    std::string columns = Zeros(6u * width);
    columns[5] = '\x01';
    columns[6u * (width - 1)] = '\x80';
    EXPECT_TRUE(sent.substr(head.size()) == columns);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(EmitBandTest, LandscapeBandsAreFedOneBandWidthApart) {
    Page page;
    std::swap(page.width, page.height);
    Start(page);
    ASSERT_EQ(pd_.pdBand.bmWidth, 48);
    ASSERT_EQ(pd_.pdPrintWidth, 3600);
    // Band row 10, its last dot: the top dot of printer column 10.
    const std::string column = Graphics(4, 1) + Bytes({0x80, 0, 0, 0, 0, 0});
    // Column 10 is three units of three dots plus one blank column. It is the same for all three
    // bands: the feed's return puts the head back at column 0 before bands 2 and 3.
    const std::string move = Move(3) + Graphics(4, 1) + Zeros(6);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        Whiten();
        Ink(47, 10);
        AfterLandscapeBand(k);
        EmitBand(&pd_);
        // The first band, at the landscape page's right edge, prints from row 0.
        const std::string feed = k == 1 ? "" : Feed(4, 48) + kCR;
        EXPECT_EQ(Hex(Sent()), Hex(feed + move + column));
        EXPECT_EQ(pd_.pdHeadY, 48 * (k - 1));
    }
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(EmitBandTest, LandscapeRowsBetweenTheInkAreSentBlank) {
    Page page;
    std::swap(page.width, page.height);
    page.lowDensity = 1;
    Start(page);
    ASSERT_EQ(pd_.pdBand.bmWidth, 24);
    Ink(23, 0);  // row 0: the top dot
    Ink(0, 2);   // row 2: the bottom dot
    AfterLandscapeBand(2);
    pd_.pdFraction = 3;
    EmitBand(&pd_);
    // The first return belongs to the feed, the second to the move to column 0. Row 1 has no ink
    // but lies between two rows that do, so it goes out as three zero bytes.
    EXPECT_EQ(Hex(Sent()), Hex(Feed(0, 24) + kCR + kCR + Graphics(0, 3) +
                               Bytes({0x80, 0, 0, 0, 0, 0, 0, 0, 1})));
    EXPECT_EQ(pd_.pdFraction, 0);
    EXPECT_EQ(Escape(ENDDOC), 1);
}

// A band's raster reaches the spooler as if it were spooled in one piece,
// however full the spool buffer is when it starts: whole buffers of 2048
// bytes until the last, and the same bytes after the ones waiting. Dense ink
// over a stretch of odd length, both orientations and densities.
TEST_F(EmitBandTest, RasterFillsTheSpoolBufferAsOnePiece) {
    struct Case {
        const char* name;
        bool landscape;
        int16_t lowDensity;
    };
    const Case cases[] = {{"portrait 360", false, 0},
                          {"portrait 180", false, 1},
                          {"landscape 360", true, 0},
                          {"landscape 180", true, 1}};
    for (const Case& c : cases) {
        Page page;
        if (c.landscape) std::swap(page.width, page.height);
        page.lowDensity = c.lowDensity;
        std::string alone;
        // From an empty buffer to a full one. The 0 comes first because its output is the
        // reference for the others.
        for (const unsigned waiting : {0u, 1u, 700u, 2040u, 2047u, 2048u}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(waiting) + " bytes waiting");
            Enable(page);
            std::vector<size_t> writes;
            std::string got;
            // Takes the place of the FIFO so that the size of each write is seen too. The sink
            // holds writes and got by reference, so they have to outlive this job's output.
            SpoolerMapPortToSink(
                "LPT1:",
                [&](const BYTE* bytes, size_t n) {
                    writes.push_back(n);
                    got.append(reinterpret_cast<const char*>(bytes), n);
                    return true;
                },
                "sink");
            OpenJobAndPage();
            Whiten();
            pd_.pdHeadX = 0;
            pd_.pdHeadY = 0;
            const BITMAP& band = pd_.pdBand;
            const unsigned rowBytes = static_cast<uint16_t>(band.bmWidthBytes);
            const unsigned rows = static_cast<uint16_t>(band.bmHeight);
            // The same seed for each fill level gives the same ink, without which the outputs
            // could not be compared.
            std::mt19937 rng(5);
            // Portrait: byte columns 3 to the third last; landscape: rows 5
            // to the fourth last.
            for (unsigned r = 0; r < rows; ++r) {
                for (unsigned b = 0; b < rowBytes; ++b) {
                    const bool inside =
                        c.landscape ? r >= 5 && r + 3 < rows : b >= 3 && b + 2 < rowBytes;
                    if (inside) pd_.pdBandBits[r * rowBytes + b] = static_cast<BYTE>(rng());
                }
            }
            std::vector<BYTE> raster(pd_.pdBandBytes, 0);
            const DWORD result =
                c.landscape
                    ? RefPackColumns(pd_.pdBandBits, raster.data(), static_cast<uint16_t>(rows),
                                     pd_.pdBandBytes, rowBytes, c.lowDensity ? 3 : 6)
                    : RefTransposeBand(pd_.pdBandBits, raster.data(),
                                       static_cast<uint16_t>(rowBytes), rows);
            // Confirms that the reference trims to the inked stretch: three byte columns and two
            // more in portrait, five rows and three more in landscape.
            ASSERT_EQ(TransposeCount(result), c.landscape ? rows - 8 : rowBytes - 5);
            // A portrait byte column is eight printer columns of rows / 8 bytes, so it takes as
            // many bytes as the band has rows: at 360 dpi 346 x 48 = 16608. A landscape row is one
            // printer column of three or six bytes.
            const size_t rasterBytes =
                size_t{TransposeCount(result)} * (c.landscape ? (c.lowDensity ? 3u : 6u) : rows);
            std::memset(pd_.pdSpoolBuf, 'P', waiting);
            pd_.pdSpoolUsed = static_cast<uint16_t>(waiting);
            if (c.landscape)
                AfterLandscapeBand(1);
            else
                AfterPortraitBand(1);
            EmitBand(&pd_);
            FlushSpool(&pd_);
            EXPECT_TRUE(BandIsWhite());
            ASSERT_GE(got.size(), waiting + rasterBytes);
            EXPECT_EQ(got.substr(0, waiting), std::string(waiting, 'P'));
            const std::string columns(raster.begin(),
                                      raster.begin() + static_cast<long>(rasterBytes));
            EXPECT_TRUE(got.substr(got.size() - rasterBytes) == columns);
            if (waiting == 0)
                alone = got;
            else
                EXPECT_TRUE(got.substr(waiting) == alone);
            // Only the last write may be short. A raster flushed early, or spooled apart from the
            // waiting bytes, would show up as a shorter write before it.
            for (size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], 2048u) << i;
            EXPECT_EQ(Escape(ENDDOC), 1);
        }
    }
}

}  // namespace
