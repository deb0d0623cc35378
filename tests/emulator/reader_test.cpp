// The printer-stream reader: hand-written jobs rebuilt as pages of dots, and
// every kind of stream it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/printer_stream.h"
#include "tests/emulator/stream_job.h"
#include "tests/support/test_support.h"

namespace {

class ReaderTest : public DriverTest {
protected:
    // The head starts at row 0 unless a test says otherwise, so rows in the expectations count
    // straight from the feeds. Tests that need the other options build them and call
    // ReadPrinterStream themselves.
    PrinterStreamResult Read(const Job& job, int dpi = 360, int headStartRow = 0) {
        PrinterStreamOptions options;
        options.dpi = dpi;
        options.headStartRow = headStartRow;
        return ReadPrinterStream(job.b, options);
    }
};

// --- whole pages -----------------------------------------------------------

TEST_F(ReaderTest, BlankLetterPageIsOneWhitePage) {
    // Bytes 0 to 14 open the page and bytes 15 to 26 set its font, length and margins and return
    // the carriage, 27 bytes in all, as many as the later offsets allow for an opened page. A feed
    // of 0x6C = 108 rows, a CR and the form feed follow. The code page is 0x0352 = 850, high byte
    // first.
    const ByteVector blank = {0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x03,
                              0x52, 0x1B, 0x36, 0x1B, 0x49, 0x02, 0x1B, 0x49, 0x02,
                              0x1B, 0x43, 0x00, 0x0B, 0x1B, 0x58, 0x00, 0x55, 0x0D,
                              0x1C, 0x43, 0x4A, 0x04, 0x6C, 0x0D, 0x0C};
    ASSERT_EQ(blank.size(), 34u);
    struct Density {
        int dpi, headStartRow, width, height, finalRow;
    };
    // Eleven inches of 360 rows give 3960, and 85 tenths of an inch give 3060 columns; at 180 dpi
    // both halve. The final row is the head's start plus the feed in dots: 72 + 108 = 180, or 36 +
    // 54 = 90.
    for (Density d : {Density{360, 72, 3060, 3960, 180}, Density{180, 36, 1530, 1980, 90}}) {
        SCOPED_TRACE(d.dpi);
        PrinterStreamResult r = ReadPrinterStream(blank, {d.dpi, d.headStartRow});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.pages.size(), 1u);
        const PrintedPage& p = r.pages[0];
        EXPECT_EQ(p.dots.width, d.width);
        EXPECT_EQ(p.dots.height, d.height);
        EXPECT_TRUE(p.dots.Blank());
        EXPECT_EQ(p.lengthInches, 11);
        EXPECT_EQ(p.rightMarginTenths, 85);
        // Head positions are kept in 1/360 inch at either density and without the starting row, so
        // this value is the same in both rounds.
        EXPECT_EQ(p.headY360, 108);
        EXPECT_EQ(p.headX360, 0);
        EXPECT_EQ(p.finalHeadRow, d.finalRow);
        EXPECT_EQ(p.font, 2);
        EXPECT_FALSE(p.highSpeed);
        EXPECT_EQ(p.state.codePage, 850);
        EXPECT_TRUE(p.state.esc6);
        EXPECT_EQ(p.firstOffset, 0u);
        // One past the form feed, which belongs to the page it ends.
        EXPECT_EQ(p.endOffset, 34u);
        const CommandCounts& n = p.counts;
        EXPECT_EQ(n.cancel, 1);
        EXPECT_EQ(n.codePage, 1);
        EXPECT_EQ(n.esc6, 1);
        EXPECT_EQ(n.fontSelect, 2);
        EXPECT_EQ(n.pageLength, 1);
        EXPECT_EQ(n.margins, 1);
        EXPECT_EQ(n.carriageReturn, 2);
        EXPECT_EQ(n.feed, 1);
        EXPECT_EQ(n.feedRows360, 108);
        EXPECT_EQ(n.headMove, 0);
        EXPECT_EQ(n.graphics, 0);
        EXPECT_EQ(n.formFeed, 1);
    }
}

// Nothing read is not an error: a stream without a first byte has no page left open.
TEST_F(ReaderTest, EmptyStreamHasNoPages) {
    PrinterStreamResult r = Read(Job{});
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.pages.empty());
}

// --- where the ink lands ---------------------------------------------------

struct PlacementCase {
    const char* name;
    int dpi;
    // In dots of the density chosen, not in 1/360 inch.
    int headStartRow;
    std::function<void(Job&)> draw;         // after the set-up's CR, before the FF
    // A dot must not be listed twice, because the length of this list is compared with the page's
    // ink count.
    std::vector<std::pair<int, int>> dots;  // every inked (x, row) of the page
    // Where the head stands after the last command, in 1/360 inch even for the cases at 180 dpi.
    int64_t finalX360;
};

// Every dot of a 2 x 2 block at (x, y).
std::vector<std::pair<int, int>> Block(int x, int y) {
    return {{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}};
}
std::vector<std::pair<int, int>> Join(std::vector<std::pair<int, int>> a,
                                      const std::vector<std::pair<int, int>>& b) {
    // The first list is taken by value, so it can grow here without touching the caller's.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Units used below: a head move counts 1/120 inch, 3 dots at 360 dpi; feed mode 4 counts 1/360
// inch and mode 0 counts 1/180. Graphics mode 4 has 48-dot columns 1/360 inch wide, mode 0 has
// 24-dot columns 1/180 inch wide. At 180 dpi positions must add up in 1/360 inch before they
// become dots: two moves of 1 are 6/360 = 3 dots, though each alone is one and a half.
TEST_F(ReaderTest, InkLandsOnTheExactDots) {
    // clang-format off
    const std::vector<PlacementCase> cases = {
        {"48-dot column after a feed and moves", 360, 72,
         [](Job& j) {
             // The row is 72 + 100 = 172 and the column 10 * 3 + 5 = 35. The first and last bits
             // of the 48 then ink rows 172 and 172 + 47 = 219, and the column itself takes the
             // head to 36.
             j.Feed(4, 100).Cr().Move(10).Blank(4, 5).Columns(4, {{0x80, 0, 0, 0, 0, 0x01}});
         },
         {{35, 172}, {35, 219}}, 36},
        {"24-dot column at 360 dpi covers 2 x 2 dots", 360, 72,
         [](Job& j) { j.Feed(0, 50).Cr().Move(2).Columns(0, {{0x80, 0x00, 0x01}}); },
         Join(Block(6, 172), Block(6, 172 + 46)), 8},
        {"24-dot column at 180 dpi", 180, 36,
         [](Job& j) { j.Feed(0, 50).Cr().Move(2).Columns(0, {{0x80, 0x00, 0x01}}); },
         {{3, 86}, {3, 109}}, 8},
        {"two 1/120 moves at 180 dpi make 3 dots", 180, 0,
         [](Job& j) { j.Move(1).Move(1).Columns(0, {{0x40, 0, 0}}); },
         {{3, 1}}, 8},
        {"four 1/120 units at 180 dpi make 6 dots", 180, 0,
         [](Job& j) { j.Move(4).Columns(0, {{0x80, 0, 0}}); },
         {{6, 0}}, 14},
        {"360-dpi feeds at 180 dpi", 180, 10,
         [](Job& j) { j.Feed(4, 255).Feed(4, 45).Columns(0, {{0, 0, 0x01}}); },
         {{0, 10 + 150 + 23}}, 2},
        {"feeds add up", 360, 0,
         [](Job& j) { j.Feed(4, 255).Feed(4, 45).Cr().Columns(4, {{0xE0, 0, 0, 0, 0, 0}}); },
         {{0, 300}, {0, 301}, {0, 302}}, 1},
        {"a graphics run moves the head on by its columns", 360, 0,
         [](Job& j) {
             // The first run covers columns 0 to 2, and the second byte of its last column starts
             // at row 8, giving (2, 8). The 24-dot run goes on from column 3: its blank column
             // takes 3 and 4, its inked one 5 and 6, and the head ends at 7.
             j.Columns(4, {{0x80, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0x80, 0, 0, 0, 0}})
                 .Columns(0, {{0, 0, 0}, {0x80, 0, 0}});
         },
         Join({{0, 0}, {2, 8}}, Block(5, 0)), 7},
        {"blank 24-dot and 48-dot columns move the head 2 and 1 dots", 360, 0,
         [](Job& j) { j.Blank(0, 3).Blank(4, 1).Columns(4, {{0x80, 0, 0, 0, 0, 0}}); },
         {{7, 0}}, 8},
        {"a blank 48-dot column at 180 dpi moves the head half a dot", 180, 0,
         [](Job& j) { j.Blank(4, 2).Columns(0, {{0x80, 0, 0}}); },
         {{1, 0}}, 4},
        {"CR brings the head back to column 0", 360, 0,
         [](Job& j) {
             // A hundred moves of 3 dots put the first dot at column 300. After the CR, 0x40 inks
             // the second row of column 0.
             j.Move(100).Columns(4, {{0x80, 0, 0, 0, 0, 0}}).Cr().Columns(4, {{0x40, 0, 0, 0, 0, 0}});
         },
         {{300, 0}, {0, 1}}, 1},
        {"dots printed twice are kept once", 360, 0,
         [](Job& j) {
             // 0xC0 inks rows 0 and 1, 0x60 rows 1 and 2. Row 1 is struck twice and counts once.
             j.Columns(4, {{0xC0, 0, 0, 0, 0, 0}}).Cr().Columns(4, {{0x60, 0, 0, 0, 0, 0}});
         },
         {{0, 0}, {0, 1}, {0, 2}}, 1},
        {"the last dot of the page", 360, 0,
         [](Job& j) {
             // The head goes down 255 + 57 = 312 rows, and the column's last dot lies 47 lower, at
             // 359 of a 360-row page. Across, 1019 * 3 = 3057 and two blank columns reach 3059.
             // The blanks are needed because moves go in steps of 3.
             j.Feed(4, 255).Feed(4, 57).Move(1019).Blank(4, 2).Columns(4, {{0, 0, 0, 0, 0, 0x01}});
         },
         {{3059, 359}}, 3060},
    };
    // clang-format on
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        // The last-dot case is recognized by its name and gets a page one inch long, so renaming
        // it in the table means changing it here too.
        job.Open(c.name == std::string("the last dot of the page") ? 1 : 11, 85);
        c.draw(job);
        job.Ff();
        PrinterStreamResult r = Read(job, c.dpi, c.headStartRow);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.pages.size(), 1u);
        const DotBitmap& d = r.pages[0].dots;
        for (auto [x, y] : c.dots) EXPECT_TRUE(d.Dot(x, y)) << "(" << x << ", " << y << ")";
        // With each listed dot found above, an equal count proves that there is no ink elsewhere.
        EXPECT_EQ(d.InkCount(), static_cast<int64_t>(c.dots.size()));
        EXPECT_EQ(r.pages[0].headX360, c.finalX360);
    }
}

TEST_F(ReaderTest, FullGraphicsRunMatchesItsPicture) {
    // 300 columns at 360 dpi, a 48-dot stripe with every other column inked.
    Job job;
    job.Open().Feed(4, 12).Cr().Move(4);
    std::vector<ByteVector> columns;
    // Even columns are solid and odd ones empty, so a run shifted by one column would disagree
    // everywhere.
    for (int i = 0; i < 300; ++i) columns.push_back(ByteVector(6, i % 2 ? 0x00 : 0xFF));
    job.Columns(4, columns).Ff();
    // The index steps over the opened page, the feed, the CR, the move and five bytes of the
    // graphics command. 300 is 0x012C, so the low byte is 0x2C.
    ASSERT_EQ(job.b[27 + 5 + 1 + 4 + 5], 0x2C);  // count 300, low byte first
    PrinterStreamResult r = Read(job, 360, 72);
    ASSERT_TRUE(r.ok) << r.error;
    const PrintedPage& p = r.pages[0];
    EXPECT_EQ(p.counts.graphicsColumns, 300);
    // The move of 4 gives 12 dots, and 300 columns of one dot each bring the head to 312.
    EXPECT_EQ(p.headX360, 312);
    std::vector<std::string> art(48, std::string(300, '.'));
    for (auto& row : art)
        for (int x = 0; x < 300; x += 2) row[x] = '#';
    // The stripe's top is at the head's start plus the feed, 72 + 12 = 84.
    DotComparison same = CompareRegion(p.dots, 12, 84, DotBitmap::FromText(art));
    EXPECT_TRUE(same.same) << same.message;
    EXPECT_EQ(p.dots.InkCount(), 150 * 48);
    // One row lower, the region differs first at its top-left dot.
    DotComparison shifted = CompareRegion(p.dots, 12, 85, DotBitmap::FromText(art));
    EXPECT_FALSE(shifted.same);
    EXPECT_EQ(shifted.x, 12);
    // Read from row 85, the region ends at row 132, one below the stripe's last row, 131. The rows
    // before it still match, so the first difference is there.
    EXPECT_EQ(shifted.y, 132);
    EXPECT_TRUE(shifted.expectedInk);
    EXPECT_FALSE(shifted.actualInk);
}

// --- modes and pages -------------------------------------------------------

TEST_F(ReaderTest, HighSpeedPagesAndModesAreRecordedPerPage) {
    Job job;
    job.PageStart().Raw({0x1C, 0x43, 0x49, 0x01}).Setup().Feed(4, 108).Cr();
    // Counted both as a graphics command and as an empty one.
    job.Raw({0x1C, 0x43, 0x42, 0x00, 0x00, 0x00, 0x00});              // a move by no blank columns
    job.Raw({0x1B, 0x45, 0x1B, 0x47});                                // bold on
    job.Raw({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02});  // enlarge on
    job.Raw({0x1B, 0x49, 0x0A});
    // Comes after the form feed and before the next page opens, so it is counted outside the
    // pages, and its four bytes belong to neither.
    job.Ff().Raw({0x1C, 0x43, 0x49, 0x00});
    // The second page switches off just the emphasis. Its opening CAN does not reset the modes, so
    // double strike and enlargement are still on when it ends.
    job.Open().Raw({0x1B, 0x46}).Ff();
    PrinterStreamResult r = Read(job);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pages.size(), 2u);
    const PrintedPage& a = r.pages[0];
    EXPECT_TRUE(a.highSpeed);
    // A page reports the font selected last, here the 10 that came after the 2 of its set-up.
    EXPECT_EQ(a.font, 10);
    EXPECT_TRUE(a.state.emphasized);
    EXPECT_TRUE(a.state.doubleStrike);
    EXPECT_TRUE(a.state.enlarged);
    EXPECT_EQ(a.counts.highSpeed, 1);
    EXPECT_EQ(a.counts.graphics, 1);
    EXPECT_EQ(a.counts.emptyGraphics, 1);
    EXPECT_EQ(a.counts.emphasized, 1);
    EXPECT_EQ(a.counts.doubleStrike, 1);
    EXPECT_EQ(a.counts.enlarge, 1);
    EXPECT_EQ(r.outsidePages.highSpeed, 1);
    // Modes carry over to the next page until changed.
    const PrintedPage& b = r.pages[1];
    EXPECT_FALSE(b.highSpeed);
    EXPECT_EQ(b.font, 2);
    EXPECT_FALSE(b.state.emphasized);
    EXPECT_TRUE(b.state.doubleStrike);
    EXPECT_TRUE(b.state.enlarged);
    EXPECT_EQ(b.counts.highSpeed, 0);
    // The four bytes between the pages are the high-speed command.
    EXPECT_EQ(b.firstOffset, a.endOffset + 4);
    EXPECT_FALSE(r.finalState.highSpeed);
}

// --- refusals --------------------------------------------------------------

struct RefusalCase {
    const char* name;
    // Called with an empty job, so a case must open its own page if it needs one.
    std::function<void(Job&)> build;
    // Offset of the refused byte; SIZE_MAX means the end of the stream.
    size_t offset;
    // A part of the message that must appear, enough to tell that the stream was refused for the
    // intended reason and not for some other.
    const char* says;
    int dpi = 360;
};

// Offsets are sums of command lengths: 27 for an opened page, 5 for a feed, 4 for a move, 7 for a
// graphics header and then its data. A command cut off is reported at its first byte, a wrong
// value at the byte that holds it. Stray ink is reported at its data byte: in the case right of
// the page the head stands at 3057 + 3 = 3060, and 0x10 in the third byte is row 16 + 3 = 19.
TEST_F(ReaderTest, RefusesWhatItDoesNotUnderstand) {
    constexpr size_t END = SIZE_MAX;
    // clang-format off
    const std::vector<RefusalCase> cases = {
        {"a byte before the first page", [](Job& j) { j.Cr(); }, 0, "outside a page"},
        {"a byte after a page", [](Job& j) { j.Open().Ff().Cr(); }, 28, "outside a page"},
        {"an unknown control byte", [](Job& j) { j.Open().Raw({0x07}); }, 27, "control byte"},
        {"a page left open", [](Job& j) { j.Open().Feed(4, 3); }, END, "not ended by a form feed"},
        {"CAN inside a page", [](Job& j) { j.Open().Raw({0x18}); }, 27, "CAN inside"},
        {"graphics mode bytes that differ",
         [](Job& j) { j.Open().Raw({0x1C, 0x43, 0x42, 0x04, 0x00, 0x01, 0x00, 0, 0, 0}); }, 31,
         "differ"},
        {"an unknown graphics mode",
         [](Job& j) { j.Open().Raw({0x1C, 0x43, 0x42, 0x02, 0x02, 0x01, 0x00, 0, 0, 0}); }, 30,
         "neither 4 nor 0"},
        {"graphics data cut off",
         [](Job& j) {
             j.Open().Raw({0x1C, 0x43, 0x42, 0x04, 0x04, 0x02, 0x00});
             // Two columns of 6 bytes are announced and 11 bytes follow, one too few.
             j.b.resize(j.b.size() + 11, 0);
         },
         27, "needs 12 data bytes"},
        {"a graphics command cut off", [](Job& j) { j.Open().Raw({0x1C, 0x43, 0x42, 0x04, 0x04, 0x02}); },
         27, "cut off"},
        {"a feed of 0 rows", [](Job& j) { j.Open().Feed(4, 0); }, 31, "feed of 0"},
        {"an unknown feed mode", [](Job& j) { j.Open().Feed(2, 5); }, 30, "neither 4 nor 0"},
        {"a head move of 0", [](Job& j) { j.Open().Move(0); }, 29, "head move of 0"},
        {"a form feed before the set-up", [](Job& j) { j.PageStart().Ff(); }, 15, "length and margins"},
        {"a feed before the set-up", [](Job& j) { j.PageStart().Feed(4, 1); }, 15, "before the page length"},
        {"graphics before any CR",
         [](Job& j) { j.PageStart().Raw({0x1B, 0x43, 0x00, 0x0B, 0x1B, 0x58, 0x00, 0x55}).Blank(4, 1); },
         23, "no CR"},
        {"the page length set twice", [](Job& j) { j.Open().Raw({0x1B, 0x43, 0x00, 0x0B}); }, 27, "twice"},
        {"margins set twice",
         [](Job& j) { j.Open().Feed(4, 1).Raw({0x1B, 0x58, 0x00, 0x55}); }, 32, "margins set twice"},
        {"a page length in lines", [](Job& j) { j.PageStart().Raw({0x1B, 0x43, 0x42}); }, 17, "in lines"},
        {"a page length of 0", [](Job& j) { j.PageStart().Raw({0x1B, 0x43, 0x00, 0x00}); }, 18, "0 inches"},
        {"a left margin", [](Job& j) { j.PageStart().Raw({0x1B, 0x58, 0x05, 0x55}); }, 17, "left margin"},
        {"an unknown ESC sequence", [](Job& j) { j.Open().Raw({0x1B, 0x40}); }, 28, "ESC sequence"},
        {"an unknown ESC [ sequence",
         [](Job& j) { j.Open().Raw({0x1B, 0x5B, 0x49, 0x05, 0x00, 0x00, 0x00, 0xAE, 0x00, 0x00, 0x02}); },
         29, "ESC [ sequence"},
        {"a code page of the wrong length",
         [](Job& j) { j.Open().Raw({0x1B, 0x5B, 0x54, 0x02, 0x00, 0x03, 0x52}); }, 30, "not 4"},
        {"an unknown enlarge value",
         [](Job& j) { j.Open().Raw({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x03}); }, 35,
         "enlarge"},
        {"an unknown font", [](Job& j) { j.Open().Raw({0x1B, 0x49, 0x05}); }, 29, "no known font"},
        {"an unknown high-speed value", [](Job& j) { j.Open().Raw({0x1C, 0x43, 0x49, 0x02}); }, 30,
         "neither on"},
        {"an unknown FS sequence", [](Job& j) { j.Open().Raw({0x1C, 0x44}); }, 28, "FS sequence"},
        {"an unknown FS C sequence", [](Job& j) { j.Open().Raw({0x1C, 0x43, 0x41}); }, 29, "FS C sequence"},
        {"ESC cut off", [](Job& j) { j.Open().Raw({0x1B}); }, 27, "cut off"},
        {"ink right of the page",
         [](Job& j) { j.Open().Move(1019).Blank(4, 2).Blank(4, 1).Columns(4, {{0, 0, 0x10, 0, 0, 0}}); },
         27 + 4 + 7 + 12 + 7 + 6 + 7 + 2, "(3060, 19) is off the 3060 x 3960 page"},
        {"ink below the page",
         [](Job& j) { j.Open(1, 85).Feed(4, 255).Feed(4, 100).Columns(4, {{0x0C, 0, 0, 0, 0, 0}}); },
         27 + 10 + 7, "(0, 360) is off the 3060 x 360 page"},
        {"a 24-dot column spilling off the page",
         [](Job& j) { j.Open(1, 85).Feed(4, 255).Feed(4, 59).Columns(0, {{0, 0, 0}}).Columns(0, {{0, 0, 0x01}}); },
         27 + 10 + 7 + 3 + 7 + 2, "off the 3060 x 360 page"},
        {"ink off the 180-dpi grid across",
         [](Job& j) { j.Open().Move(1).Columns(0, {{0, 0x01, 0}}); }, 27 + 4 + 7 + 1, "off the 180-dpi grid",
         180},
        {"ink off the 180-dpi grid down",
         [](Job& j) { j.Open().Feed(4, 1).Columns(0, {{0x01, 0, 0}}); }, 27 + 5 + 7, "off the 180-dpi grid",
         180},
        {"ink in a 48-dot column at 180 dpi",
         [](Job& j) { j.Open().Columns(4, {{0, 0, 0, 0, 0, 0x01}}); }, 27 + 7 + 5, "48-dot column", 180},
    };
    // clang-format on
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        c.build(job);
        // The head starts at row 0 here, so the rows named in the messages come from the feeds and
        // the bit in the column alone.
        PrinterStreamResult r = Read(job, c.dpi);
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        if (c.offset == END) {
            EXPECT_EQ(r.errorOffset, job.size());
            // There is no byte to blame at the end of the stream.
            EXPECT_EQ(r.errorByte, -1);
            // rfind from position 0 can match only at the start, so this tests for a prefix.
            EXPECT_EQ(r.error.rfind("end of stream at offset " + std::to_string(job.size()), 0), 0u)
                << r.error;
        } else {
            // Guards the indexing below against a wrong offset in the table.
            ASSERT_LT(c.offset, job.size());
            EXPECT_EQ(r.errorOffset, c.offset) << r.error;
            EXPECT_EQ(r.errorByte, job.b[c.offset]);
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "offset %zu (0x%02X): ", c.offset,
                          job.b[c.offset]);
            EXPECT_EQ(r.error.rfind(prefix, 0), 0u) << r.error;
        }
    }
}

TEST_F(ReaderTest, KeepsThePagesReadBeforeARefusal) {
    Job job;
    // The first page takes 27 + 1 = 28 bytes and the second opening 27 more, so the bad byte is at
    // 55. The second page never got its form feed and is not among the results.
    job.Open().Ff().Open().Raw({0x07});
    PrinterStreamResult r = Read(job);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.errorOffset, 55u);
    EXPECT_EQ(r.pages.size(), 1u);
}

// The sheet the page set-up describes, and with keepOffPaper what falls off
// its right edge: counted with the offset of its first byte and left out,
// where the plain reading takes what lies within the right margin and
// refuses what passes it.
TEST_F(ReaderTest, SheetAndWhatFallsOffIt) {
    Job job;
    job.Open().Feed(4, 100).Move(983);  // 2949/360 inch: 3 columns left of the sheet's edge
    // The first data byte comes after the seven bytes of the graphics header. It is worked out
    // before the columns are added, while the job still ends where that command begins.
    const size_t data = job.size() + 7;
    job.Columns(4, std::vector<ByteVector>(6, ByteVector(6, 0xFF)))
        .Cr()
        .Move(980)
        .Text("AB")
        .Cr()
        .Ff();

    PrinterStreamResult plain = Read(job, 360, 72);
    ASSERT_TRUE(plain.ok) << plain.error;
    const PrintedPage& p = plain.pages[0];
    // The sheet starts 108 to the left of the head's column 0 and is 3060 wide, so its right edge
    // is at 2952, well inside the right margin of 3060.
    EXPECT_EQ(p.sheet.left, -108);
    EXPECT_EQ(p.sheet.right, 3060 - 108);
    EXPECT_EQ(p.sheet.bottom, 3960);
    EXPECT_EQ(p.printable.left, 0);
    EXPECT_EQ(p.printable.top, 72);
    EXPECT_EQ(p.printable.right, 2952);
    // The columns 2949 to 2954 all lie within the margin, so the plain reading keeps the six of
    // them.
    EXPECT_EQ(p.dots.InkCount(), 6 * 48);
    ASSERT_EQ(p.characters.size(), 2u);
    EXPECT_EQ(p.characters[0].codePage, 850);
    EXPECT_EQ(p.counts.fineSteps, 2);
    EXPECT_EQ(p.offPaper.dots + p.offPaper.characters, 0);

    PrinterStreamOptions keep;
    keep.headStartRow = 72;
    keep.keepOffPaper = true;
    PrinterStreamResult kept = ReadPrinterStream(job.b, keep);
    ASSERT_TRUE(kept.ok) << kept.error;
    const PrintedPage& k = kept.pages[0];
    // Columns 2949, 2950 and 2951 are on the sheet and the other three are not.
    EXPECT_EQ(k.dots.InkCount(), 3 * 48);
    EXPECT_EQ(k.dots.InkCount(2952, 0, 200, 3960), 0);
    EXPECT_TRUE(k.characters.empty());
    // Characters off the paper still count as read. The text starts at 980 * 3 = 2940, before the
    // edge, yet both characters are left out of the page's list.
    EXPECT_EQ(k.counts.characters, 2);
    EXPECT_EQ(k.offPaper.dots, 3 * 48);
    EXPECT_EQ(k.offPaper.characters, 2);
    // Three columns of 6 bytes lie on the sheet, so the first byte to fall off it is the
    // nineteenth.
    EXPECT_EQ(k.offPaper.firstOffset, data + 3 * 6);

    // Past the right margin: refused, or counted.
    Job past;
    past.Open().Move(1018);  // 3054 of 3060
    // The eight columns run from 3054 to 3061 and so pass the margin at 3060. Each has six bytes
    // of 0x80 and thus six dots. All of them are right of the sheet's edge, so with keepOffPaper
    // 48 dots are counted and the page stays blank.
    past.Columns(4, std::vector<ByteVector>(8, ByteVector(6, 0x80))).Cr().Ff();
    EXPECT_FALSE(Read(past, 360, 72).ok);
    PrinterStreamResult counted = ReadPrinterStream(past.b, keep);
    ASSERT_TRUE(counted.ok) << counted.error;
    EXPECT_EQ(counted.pages[0].offPaper.dots, 8 * 6);
    EXPECT_TRUE(counted.pages[0].dots.Blank());
}

TEST_F(ReaderTest, RefusesBadOptions) {
    Job job;
    job.Open().Ff();
    // The stream itself is good, so the refusal can come only from the density or the starting
    // row, and no page is read.
    for (auto [dpi, start] : {std::pair{300, 0}, std::pair{360, -1}}) {
        PrinterStreamResult r = Read(job, dpi, start);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("options"), std::string::npos) << r.error;
        EXPECT_TRUE(r.pages.empty());
    }
}

// --- bitmaps and their comparison -------------------------------------------

TEST_F(ReaderTest, CompareRegionReportsTheFirstDifferenceInRowOrder) {
    DotBitmap page = DotBitmap::FromText({
        "......",
        ".##...",
        ".#....",
    });
    DotBitmap want = DotBitmap::FromText({
        "##",
        "#.",
    });
    EXPECT_TRUE(CompareRegion(page, 1, 1, want).same);

    // Moved one column right, the region differs at (3, 1) and at (2, 2). The reported dot is the
    // one in the upper row, although the other lies further left.
    DotComparison c = CompareRegion(page, 2, 1, want);
    EXPECT_FALSE(c.same);
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 1);
    EXPECT_TRUE(c.expectedInk);
    EXPECT_FALSE(c.actualInk);
    EXPECT_EQ(c.differences, 2);
    EXPECT_NE(c.message.find("dot (3, 1) is paper, expected ink"), std::string::npos) << c.message;

    // Expected ink beyond the page's edge is a difference, reported as such.
    DotComparison edge = CompareRegion(page, 5, 2, want);
    EXPECT_FALSE(edge.same);
    EXPECT_EQ(edge.x, 5);
    EXPECT_EQ(edge.y, 2);
    // One column further right, even the region's first dot is beyond the 6 columns, so the
    // message speaks of the edge and not of paper.
    DotComparison out = CompareRegion(page, 6, 2, want);
    EXPECT_NE(out.message.find("outside the page"), std::string::npos) << out.message;

    // Whole bitmaps must agree in size before their dots are worth comparing.
    DotComparison size = CompareBitmaps(page, want);
    EXPECT_FALSE(size.same);
    EXPECT_NE(size.message.find("size 6 x 3, expected 2 x 2"), std::string::npos);
    EXPECT_TRUE(CompareBitmaps(page.Crop(1, 1, 2, 2), want).same);
}

TEST_F(ReaderTest, PackedBitmapsReadWithEitherInkBit) {
    // A GDI monochrome bitmap: a clear bit is black. Rows 2 bytes apart.
    const uint8_t gdi[] = {0x7F, 0xFF, 0xFF, 0xFE};
    // Nine columns use one bit of the second byte. The clear bit at column 15 of the second row is
    // beyond the width and must not turn into ink.
    DotBitmap b = DotBitmap::FromPacked(gdi, 9, 2, 2, 0);
    EXPECT_EQ(b.ToText(), "#........\n.........\n");
    DotBitmap c = DotBitmap::FromPacked(gdi, 16, 2, 2, 0);
    EXPECT_TRUE(c.Dot(15, 1));
    EXPECT_EQ(c.InkCount(), 2);
    // The same bytes with set bits as ink: the two dots become the only paper among the 32, and
    // the first byte, 0x7F, has 7 inked ones.
    DotBitmap d = DotBitmap::FromPacked(gdi, 16, 2, 2, 1);
    EXPECT_EQ(d.InkCount(), 30);
    EXPECT_EQ(d.InkCount(0, 0, 8, 1), 7);
}

}  // namespace
