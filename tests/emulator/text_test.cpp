// The printer-stream reader's text: font selections, the printer's own
// advance per character, print modes, soft-font downloads drawn as dots,
// and the text streams it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "emulator/printer_stream.h"
#include "tests/emulator/stream_job.h"
#include "tests/support/test_support.h"

namespace {

// A column of 6 bytes with ink at the given dots (0 top, 47 bottom).
ByteVector Column(std::initializer_list<int> dots) {
    // Dot d sets bit 0x80 >> (d % 8) of byte d / 8, so the top bit of a byte is its uppermost dot:
    // dot 10 sets 0x20 in byte 1. Dots must lie in 0 to 47, as nothing checks the index. An empty
    // list gives a blank column that still counts towards a glyph's width.
    ByteVector c(6, 0);
    for (int d : dots) c[d / 8] |= static_cast<uint8_t>(0x80 >> (d % 8));
    return c;
}

// 'A': dots 0 and 47; dots 0 to 7; dot 40. 'B': dots 2 and 3 in both columns.
const GlyphBytes kGlyphA = {'A', {Column({0, 47}), Column({0, 1, 2, 3, 4, 5, 6, 7}), Column({40})}};
// Two columns with the same two dots give 4 ink dots, and 4 + 2 * 6 = 16 bytes as a download
// record. The refusal test for a duplicate code uses that record size to find the second record.
const GlyphBytes kGlyphB = {'B', {Column({2, 3}), Column({2, 3})}};
// Ink only in the first and last of 4 columns, at different heights. The blank columns between
// still count towards the width, so a 'C' at dot 42 must put its last ink at dot 45.
const GlyphBytes kGlyphC = {'C', {Column({10}), Column({}), Column({}), Column({11})}};

// Each test builds a Job, passes it through Read, and checks the pages or the error that come
// back. Positions are compared in dots of 1/360 inch (x360, y360), in 1/17 of such a dot (xSub,
// advanceSub), and in rows of the page bitmap at the requested dpi.
class TextTest : public DriverTest {
protected:
    // headStartRow is in rows at the given dpi and is added to the paper feeds: with 72 at 360
    // dpi, a feed of 120 puts a character on row 192. A null held font means that the stream must
    // download a soft font before selecting one.
    PrinterStreamResult Read(const Job& job, int dpi = 360, int headStartRow = 0,
                             std::shared_ptr<const SoftFont> held = nullptr) {
        PrinterStreamOptions options;
        options.dpi = dpi;
        options.headStartRow = headStartRow;
        options.heldFont = std::move(held);
        return ReadPrinterStream(job.b, options);
    }
    // The one page of a stream that must read.
    static const PrintedPage& OnlyPage(const PrinterStreamResult& r) {
        // These are EXPECTs because a fatal ASSERT can't be used in a function that returns a
        // value. The test therefore goes on after a refused stream, and its own checks then run
        // against an empty page.
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.pages.size(), 1u);
        // The function returns a reference, so the fallback page has to outlive the call.
        // Otherwise the reference points into r, and the caller must keep the result in a variable
        // for as long as it uses the page.
        static const PrintedPage none;
        return r.pages.empty() ? none : r.pages[0];
    }
};

// --- advances --------------------------------------------------------------

struct PitchCase {
    const char* name;
    // Appends the commands that select the font and pitch. It runs after the feed and CR and
    // before the head moves to dot 30, and a soft font has to be downloaded here before it is
    // selected.
    std::function<void(Job&)> select;
    int font;
    bool soft;
    // The pitch before enlargement: an enlarged 10-pitch character still reports 10, while its
    // advance doubles from 36 to 72 dots.
    int pitch;
    bool enlarged;
    // Advance in 1/17 of a 1/360 inch dot. At 10 pitch that is 36 * 17 = 612; at 17 pitch it is 21
    // * 17 = 357, a whole 21 dots.
    int64_t advanceSub;
    int64_t endX360;  // head after 30 dots and 17 characters
};

// Seventeen characters are printed per case so that an error of even 1/17 dot in the advance would
// add up to a whole dot at the end of the line. Every position is also checked in the finer unit,
// so a rounded advance can't hide.
TEST_F(TextTest, FixedPitchesAdvanceByThePitchExactly) {
    const std::vector<PitchCase> cases = {
        {"Courier 10", [](Job& j) { j.Font(0x02); }, 2, false, 10, false, 36 * 17, 30 + 17 * 36},
        {"Courier 12", [](Job& j) { j.Font(0x0A); }, 10, false, 12, false, 30 * 17, 30 + 17 * 30},
        {"Courier 17: condensed, 21 dots a character", [](Job& j) { j.Font(0x12); }, 18, false, 17,
         false, 21 * 17, 30 + 17 * 21},
        {"Courier 10 enlarged", [](Job& j) { j.Font(0x02).Enlarged(true); }, 2, false, 10, true,
         72 * 17, 30 + 17 * 72},
        {"Courier 17 enlarged", [](Job& j) { j.Font(0x12).Enlarged(true); }, 18, false, 17, true,
         42 * 17, 30 + 17 * 42},
        {"soft font at 10", [](Job& j) { j.Download({kGlyphB}).Font(0x06); }, 6, true, 10, false,
         36 * 17, 30 + 17 * 36},
        {"soft font at 12", [](Job& j) { j.Download({kGlyphB}).Font(0x06).Elite(); }, 6, true, 12,
         false, 30 * 17, 30 + 17 * 30},
        {"soft font at 17", [](Job& j) { j.Download({kGlyphB}).Font(0x06).Condensed(); }, 6, true,
         17, false, 21 * 17, 30 + 17 * 21},
        {"soft font at 5", [](Job& j) { j.Download({kGlyphB}).Font(0x06).Enlarged(true); }, 6, true,
         10, true, 72 * 17, 30 + 17 * 72},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.Open().Feed(4, 120).Cr();
        c.select(job);
        // One unit of Move is 3 dots of 1/360 inch, so 10 units put the first character at dot 30.
        job.Move(10).Text("ABCDEFGHIJKLMNOPQ").Ff();
        PrinterStreamResult r = Read(job, 360, 72);
        const PrintedPage& p = OnlyPage(r);
        ASSERT_EQ(p.characters.size(), 17u);
        EXPECT_EQ(p.counts.characters, 17);
        for (size_t i = 0; i < p.characters.size(); ++i) {
            const PrintedChar& ch = p.characters[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(ch.code, 'A' + i);
            EXPECT_EQ(ch.page, 0u);
            EXPECT_EQ(ch.xSub, 30 * 17 + static_cast<int64_t>(i) * c.advanceSub);
            EXPECT_EQ(ch.advanceSub, c.advanceSub);
            EXPECT_EQ(ch.y360, 120);
            EXPECT_EQ(ch.row, 192);
            EXPECT_EQ(ch.font, c.font);
            EXPECT_EQ(ch.soft, c.soft);
            EXPECT_EQ(ch.pitch, c.pitch);
            EXPECT_EQ(ch.enlarged, c.enlarged);
            // The soft cases download only 'B'. The other letters have no glyph but still count as
            // characters of the soft font and advance by the same fixed pitch.
            EXPECT_EQ(ch.glyph, c.soft && ch.code == 'B');
        }
        // The stream ends with the 17 characters and the form feed, so the first character is 18
        // bytes from the end.
        EXPECT_EQ(p.characters[0].offset, job.size() - 18);
        EXPECT_EQ(p.headXSub, 30 * 17 + 17 * c.advanceSub);
        EXPECT_EQ(p.headX360, c.endX360);
    }
}

// Text and graphics share one head position. Five characters of 21 dots bring it to 105, a mode 4
// column moves it 1 dot to 106, and the next character starts there. After the CR, one character
// and one column leave it at 22.
TEST_F(TextTest, CondensedCharactersAdvanceWholeDotsAndGraphicsFollowThem) {
    Job job;
    job.Open().Font(0x12).Text("AAAAA");
    job.Columns(4, {Column({0})}).Text("A").Cr().Text("A").Columns(4, {Column({1})}).Ff();
    PrinterStreamResult r = Read(job);
    const PrintedPage& p = OnlyPage(r);
    ASSERT_EQ(p.characters.size(), 7u);
    const int64_t x360[] = {0, 21, 42, 63, 84, 106, 0};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(p.characters[i].x360, x360[i]) << i;
    // The column after five characters lands on dot 105, the sixth
    // character after it, and after the return a column follows one character.
    EXPECT_TRUE(p.dots.Dot(105, 0));
    // The second column carries dot 1 rather than dot 0, so the row shows which of the two columns
    // was drawn here.
    EXPECT_TRUE(p.dots.Dot(21, 1));
    EXPECT_EQ(p.dots.InkCount(), 2);
    EXPECT_EQ(p.headXSub, 22 * 17);
}

// In this font the advance depends on the character code, and pitch is reported as 0. Enlarging
// doubles the width of each character: 'A' goes from 42 to 84 and 'i' from 18 to 36, and the last
// 'i' is back at 18.
TEST_F(TextTest, ProportionalResidentCharactersAdvanceByTheirWidths) {
    Job job;
    job.Open().Font(0x03).Text("Ai&'X W").Raw({0x80, 0x8B, 0xE0, 0x7F, 0xFF});
    job.Enlarged(true).Text("Ai").Enlarged(false).Text("i").Ff();
    PrinterStreamResult r = Read(job);
    const PrintedPage& p = OnlyPage(r);
    // One width per byte sent, in order: seven for the text, five for the raw codes, two enlarged
    // and one normal. The running sum x gives the expected start of each character and, at the
    // end, the head position.
    const int widths[] = {42, 18, 36, 18, 42, 30, 42, 42, 18, 42, 30, 30, 84, 36, 18};
    ASSERT_EQ(p.characters.size(), std::size(widths));
    int64_t x = 0;
    for (size_t i = 0; i < p.characters.size(); ++i) {
        const PrintedChar& ch = p.characters[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(ch.pitch, 0);
        EXPECT_FALSE(ch.soft);
        EXPECT_EQ(ch.font, 3);
        EXPECT_EQ(ch.xSub, x * 17);
        EXPECT_EQ(ch.x360, x);
        EXPECT_EQ(ch.advanceSub, widths[i] * 17);
        // Indexes 12 and 13 are the enlarged "Ai", after the 7 text characters and the 5 raw
        // codes.
        EXPECT_EQ(ch.enlarged, i == 12 || i == 13);
        x += widths[i];
    }
    EXPECT_EQ(p.headX360, x);
    EXPECT_TRUE(p.dots.Blank());  // resident characters are reported, not drawn
}

// Each mode is switched on and off separately and stays in force until changed, so every letter
// differs from the one before it by a single mode. Only the enlarged mode changes the advance,
// from 36 to 72 dots.
TEST_F(TextTest, PrintModesAreRecordedPerCharacter) {
    Job job;
    job.Open().Text("a").Emphasized(true).Text("b").DoubleStrike(true).Text("c");
    job.Enlarged(true).Text("d").Emphasized(false).Text("e").DoubleStrike(false).Text("f");
    job.Enlarged(false).Text("g").Ff().Open().Text("h").Ff();
    PrinterStreamResult r = Read(job);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pages.size(), 2u);
    struct Modes {
        bool emphasized, doubleStrike, enlarged;
        int64_t advance;
    };
    // One row for each of 'a' to 'g', in the order they are sent. The 'h' belongs to the second
    // page and is checked apart.
    const Modes want[] = {{false, false, false, 36}, {true, false, false, 36},
                          {true, true, false, 36},   {true, true, true, 72},
                          {false, true, true, 72},   {false, false, true, 72},
                          {false, false, false, 36}};
    const std::vector<PrintedChar>& chars = r.pages[0].characters;
    ASSERT_EQ(chars.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chars[i].emphasized, want[i].emphasized);
        EXPECT_EQ(chars[i].doubleStrike, want[i].doubleStrike);
        EXPECT_EQ(chars[i].enlarged, want[i].enlarged);
        EXPECT_EQ(chars[i].advanceSub, want[i].advance * 17);
    }
    ASSERT_EQ(r.pages[1].characters.size(), 1u);
    EXPECT_EQ(r.pages[1].characters[0].page, 1u);
    // The first page leaves the head at dot 4 * 36 + 3 * 72 = 360. The second starts at 0 again,
    // its set-up ending with a CR.
    EXPECT_EQ(r.pages[1].characters[0].xSub, 0);
}

// --- soft fonts --------------------------------------------------------------

TEST_F(TextTest, DownloadedGlyphsAreDrawnWhereTheyPrint) {
    Job job;
    // The feed of 100 and the head start row of 72 put the top of the line on row 172, and Move(2)
    // puts its left edge at dot 6. Both reappear as the corner of the compared region.
    job.Open().Feed(4, 100).Cr().Move(2).Download({kGlyphA, kGlyphB}).Font(0x07).Text("AB A");
    job.Ff();
    PrinterStreamResult r = Read(job, 360, 72);
    const PrintedPage& p = OnlyPage(r);
    EXPECT_EQ(p.counts.download, 1);
    ASSERT_EQ(p.characters.size(), 4u);
    // 'A' at 6 (3 columns), 'B' at 9 (2), the space from the resident face
    // (30 wide, no glyph), 'A' at 41.
    const int64_t x[] = {6, 9, 11, 41};
    const int64_t advance[] = {3, 2, 30, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.characters[i].x360, x[i]) << i;
        EXPECT_EQ(p.characters[i].advanceSub, advance[i] * 17) << i;
        EXPECT_EQ(p.characters[i].glyph, i != 2) << i;
        EXPECT_TRUE(p.characters[i].soft);
        EXPECT_EQ(p.characters[i].pitch, 0);
    }
    EXPECT_EQ(p.characters[1].glyphWidth, 2);
    EXPECT_EQ(p.characters[2].glyphWidth, 0);
    // The picture runs from dot 6 to the end of the second 'A' at 41 + 3 = 44, which is 38 dots,
    // and is 48 rows high. Its columns are relative to dot 6, so the two 'A's start at 0 and 35.
    std::vector<std::string> art(48, std::string(38, '.'));
    for (int left : {0, 35}) {
        art[0][left] = art[47][left] = '#';
        for (int y = 0; y < 8; ++y) art[y][left + 1] = '#';
        art[40][left + 2] = '#';
    }
    // 'B' prints at dot 9, which is column 3 of the picture.
    for (int y : {2, 3}) art[y][3] = art[y][4] = '#';
    DotComparison same = CompareRegion(p.dots, 6, 172, DotBitmap::FromText(art));
    EXPECT_TRUE(same.same) << same.message;
    // Counts the ink of the whole page, so a stray dot outside the compared region fails as well:
    // 11 dots for each 'A' and 4 for 'B'.
    EXPECT_EQ(p.dots.InkCount(), 2 * 11 + 4);
}

// Both the glyph's columns and its cell double. The advance comes from the doubled 10-pitch cell,
// 72 dots, and not from the 4 dots the glyph covers, so two characters leave the head at 144.
TEST_F(TextTest, EnlargedGlyphsAreTwiceAsWide) {
    Job job;
    job.Open().Download({kGlyphB}).Font(0x06).Enlarged(true).Text("BB").Ff();
    PrinterStreamResult r = Read(job);
    const PrintedPage& p = OnlyPage(r);
    // The 2-column glyph drawn 4 dots wide, in cells 72 dots apart.
    std::vector<std::string> art(4, std::string(76, '.'));
    for (int y : {2, 3})
        for (int x : {0, 1, 2, 3, 72, 73, 74, 75}) art[y][x] = '#';
    DotComparison same = CompareRegion(p.dots, 0, 0, DotBitmap::FromText(art));
    EXPECT_TRUE(same.same) << same.message;
    // Each 'B' has 4 dots, each drawn twice side by side, so two of them give 16.
    EXPECT_EQ(p.dots.InkCount(), 16);
    EXPECT_EQ(p.headX360, 144);
}

// Glyph dots are in 1/360 inch, so at 180 dpi two columns and two rows share one bitmap dot, which
// is dark if any of them has ink. Glyph dot 47 falls 23 rows below row 86, on 109, and dot 40
// falls 20 rows below, on 106.
TEST_F(TextTest, GlyphDotsAt180DpiDarkenTheDotTheyLieIn) {
    Job job;
    job.Open().Feed(0, 50).Cr().Move(2).Download({kGlyphA}).Font(0x07).Text("A").Ff();
    PrinterStreamResult r = Read(job, 180, 36);
    const PrintedPage& p = OnlyPage(r);
    EXPECT_EQ(p.characters[0].row, 36 + 50);
    // Columns 6 and 7 merge into column 3, column 8 is column 4.
    for (auto [x, y] : {std::pair{3, 86}, {3, 87}, {3, 88}, {3, 89}, {3, 109}, {4, 106}})
        EXPECT_TRUE(p.dots.Dot(x, y)) << x << ", " << y;
    // The 11 glyph dots become 6: dots 0 to 7 fill four rows, and the first column's dot 0 falls
    // on the topmost of them.
    EXPECT_EQ(p.dots.InkCount(), 6);
}

// A download replaces the whole font and doesn't merge with the glyphs already held. What was
// printed before it stays on the page, and the new font carries over to the next page and into the
// final state.
TEST_F(TextTest, ASecondDownloadReplacesTheFont) {
    Job job;
    job.Open().Download({kGlyphA, kGlyphB}).Font(0x07).Text("A").Cr().Feed(4, 60);
    // No font command follows this download: font 0x07 stays selected and takes its glyphs from
    // the new set at once.
    job.Download({kGlyphC}).Text("AC").Ff();
    // The page start selects font 0x02 again, so the soft font has to be reselected, though not
    // downloaded again.
    job.Open().Font(0x07).Text("C").Ff();
    PrinterStreamResult r = Read(job);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.pages.size(), 2u);
    const std::vector<PrintedChar>& first = r.pages[0].characters;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(first[0].glyph);
    // 'A' is gone with the first font: it prints from the resident face.
    EXPECT_FALSE(first[1].glyph);
    EXPECT_EQ(first[1].advanceSub, 42 * 17);
    EXPECT_TRUE(first[2].glyph);
    EXPECT_EQ(first[2].x360, 42);
    EXPECT_EQ(first[2].advanceSub, 4 * 17);
    EXPECT_EQ(r.pages[0].counts.download, 2);
    const DotBitmap& d = r.pages[0].dots;
    // 'C' follows the 42-dot resident 'A' on the line at row 60. Its first column has dot 10,
    // giving row 70, and its fourth has dot 11, giving row 71 at dot 45.
    EXPECT_TRUE(d.Dot(42, 70));
    EXPECT_TRUE(d.Dot(45, 71));
    // The first line's glyph covers rows 0 to 47, so the region from row 60 down holds only what
    // the second line drew.
    EXPECT_EQ(d.InkCount(0, 60, 3060, 60), 2);  // nothing of 'A' on the second line
    EXPECT_EQ(d.InkCount(), 11 + 2);
    // The printer keeps the font from page to page.
    ASSERT_EQ(r.pages[1].characters.size(), 1u);
    EXPECT_TRUE(r.pages[1].characters[0].glyph);
    EXPECT_EQ(r.pages[1].dots.InkCount(), 2);

    const std::shared_ptr<const SoftFont>& font = r.finalState.softFont;
    ASSERT_TRUE(font);
    ASSERT_EQ(font->glyphs.size(), 1u);
    EXPECT_EQ(font->Find('A'), nullptr);
    ASSERT_NE(font->Find('C'), nullptr);
    EXPECT_EQ(font->Find('C')->width, 4);
    EXPECT_EQ(font->header[7], 0x12);
    // The low byte of the length word: the 7 header bytes that follow the word, a 4-byte record
    // header and 4 columns of 6 bytes, 35 in all.
    EXPECT_EQ(font->header[2], 7 + 4 + 24);
}

// The final state of one read is handed to the next, as when the printer keeps its font between
// jobs. The second 'C' starts at dot 21, so its last column lands on 24.
TEST_F(TextTest, AFontHeldFromAnEarlierJobCanBeSelected) {
    Job earlier;
    earlier.Open().Download({kGlyphC}).Ff();
    PrinterStreamResult held = Read(earlier);
    ASSERT_TRUE(held.ok) << held.error;
    Job job;
    job.Open().Font(0x06).Condensed().Text("CC").Ff();
    PrinterStreamResult r = Read(job, 360, 0, held.finalState.softFont);
    const PrintedPage& p = OnlyPage(r);
    ASSERT_EQ(p.characters.size(), 2u);
    EXPECT_TRUE(p.characters[1].glyph);
    EXPECT_EQ(p.characters[1].x360, 21);
    EXPECT_TRUE(p.dots.Dot(24, 11));
    // The same stream is refused without the held font, which shows that the glyphs came from it
    // and not from the job.
    EXPECT_FALSE(Read(job).ok);
}

// --- refusals --------------------------------------------------------------

struct TextRefusal {
    const char* name;
    // Builds the stream and returns the offset of the byte refused.
    std::function<size_t(Job&)> build;
    // A part of the error message that must appear in it; the rest of the text is free to change.
    const char* says;
};

// The page-start commands without the font selection, then the set-up.
Job& BareOpen(Job& j, int inches = 11, int tenths = 85) {
    // Keeps the CR at the end, so a missing font is the only thing that stops the character from
    // printing.
    return j.Raw({0x18, 0x1B, 0x43, 0x00, inches, 0x1B, 0x58, 0x00, tenths, 0x0D});
}

// Each case checks the message, the offset and the byte at that offset. Offsets are counted back
// from the end of the stream where the refused byte was just added, or forward from the 27 bytes
// of Open. For a command the offset may be its ESC or its operand, depending on which one the
// reader rejects.
TEST_F(TextTest, RefusesTextItCannotPrint) {
    auto at = [](Job& j) { return j.size(); };
    // clang-format off
    const std::vector<TextRefusal> cases = {
        {"a character with no font selected",
         [&](Job& j) { BareOpen(j); return at(j.Text("A")) - 1; }, "no font selected"},
        {"a character before the set-up",
         [&](Job& j) { j.PageStart(); return at(j.Text("A")) - 1; }, "before the page length"},
        {"a character before any CR",
         [&](Job& j) {
             // The set-up written out for 11 inches by 85 tenths without its final 0x0D, which
             // Setup would add.
             j.PageStart().Raw({0x1B, 0x43, 0x00, 0x0B, 0x1B, 0x58, 0x00, 0x55});
             return at(j.Text("A")) - 1;
         },
         "no CR"},
        {"the fixed soft font with none downloaded",
         [&](Job& j) { j.Open(); return at(j.Font(0x06)) - 1; }, "none is downloaded"},
        {"the proportional soft font with none downloaded",
         [&](Job& j) { j.Open(); return at(j.Font(0x07)) - 1; }, "none is downloaded"},
        {"ESC : in a resident font",
         [&](Job& j) { j.Open(); return at(j.Elite()) - 2; }, "not the fixed-pitch soft font"},
        {"SI in the proportional soft font",
         [&](Job& j) { j.Open().Download({kGlyphB}).Font(0x07); return at(j.Condensed()) - 1; },
         "not the fixed-pitch soft font"},
        {"SI after ESC :",
         [&](Job& j) { j.Open().Download({kGlyphB}).Font(0x06).Elite(); return at(j.Condensed()) - 1; },
         "already set"},
        {"a NUL", [&](Job& j) { j.Open(); return at(j.Raw({0x00})) - 1; }, "control byte"},
        {"SO", [&](Job& j) { j.Open(); return at(j.Raw({0x0E})) - 1; }, "control byte"},
        {"ESC = other than NUL NUL",
         [&](Job& j) { j.Open(); return at(j.Raw({0x1B, 0x3D, 0x00, 0x01})) - 1; }, "ESC = NUL NUL"},
        {"a download header cut off",
         [&](Job& j) { j.Open().Raw({0x1B, 0x3D, 0x00, 0x00, 1, 2, 7, 0}); return at(j) - 8; },
         "cut off"},
        {"a length word shorter than the header",
         [&](Job& j) {
             // The length word counts the 7 header bytes after it, so 6 is too short. The refused
             // byte is the low byte of that word, the seventh of these 15.
             j.Open().Raw({0x1B, 0x3D, 0x00, 0x00, 1, 2, 6, 0, 5, 0, 0, 0x12, 0x34, 0x70, 0x0B});
             return at(j) - 9;
         },
         "shorter than the rest of its header"},
        {"a download longer than the stream",
         [&](Job& j) {
             // Taken before the download is added, so it is the offset of the download's ESC. The
             // length word still promises the byte removed below.
             const size_t start = j.Open().size();
             j.Download({kGlyphA});
             j.b.pop_back();
             return start;
         },
         "stream ends after"},
        {"a glyph 0 columns wide",
         [&](Job& j) {
             // Length 11 is the 7 remaining header bytes and one 4-byte record header. The refused
             // byte is the low byte of the width, the third of the record.
             j.Open().Raw({0x1B, 0x3D, 0x00, 0x00, 1, 2, 11, 0, 5, 0, 0, 0x12, 0x34, 0x70, 0x0B});
             return at(j.Raw({0x41, 0, 0, 0})) - 2;
         },
         "width of 0 columns"},
        {"a glyph 61 columns wide",
         [&](Job& j) {
             // 60 columns is the widest glyph not reached here. The offset skips Open (27), ESC =
             // NUL NUL (4), the header (11) and the record's code and zero byte (2).
             j.Open().Download({{'W', std::vector<ByteVector>(61, ByteVector(6, 0))}});
             return size_t{27 + 4 + 11 + 2};
         },
         "width of 61 columns"},
        {"a glyph cut off by the length",
         [&](Job& j) {
             // Length 17 leaves 10 bytes after the header. The record header takes 4, so 6 remain
             // for two columns that need 12, and the refusal points at the start of the record.
             j.Open().Raw({0x1B, 0x3D, 0x00, 0x00, 1, 2, 17, 0, 5, 0, 0, 0x12, 0x34, 0x70, 0x0B});
             const size_t record = j.size();
             j.Raw({0x41, 0, 2, 0, 0, 0, 0, 0, 0, 0}).Ff();
             return record;
         },
         "needs 12 bytes and the download's length leaves 6"},
        {"a record header cut off by the length",
         [&](Job& j) {
             j.Open().Raw({0x1B, 0x3D, 0x00, 0x00, 1, 2, 9, 0, 5, 0, 0, 0x12, 0x34, 0x70, 0x0B});
             return at(j.Raw({0x41, 0})) - 2;
         },
         "cut off by the download's length (2 bytes left)"},
        {"two glyphs for one code",
         [&](Job& j) {
             // The first record takes 4 + 12 = 16 bytes, so the offset is that of the second
             // record's code.
             j.Open().Download({kGlyphB, kGlyphB});
             return size_t{27 + 4 + 11 + 16};
         },
         "second glyph for code 0x42"},
        {"a character past the right margin",
         [&](Job& j) { j.Open(11, 1).Text("A"); return at(j.Text("A")) - 1; }, "right margin at 36"},
        {"condensed characters: 12 of 21 dots fill 252, a 13th does not fit",
         [&](Job& j) { j.Open(11, 7).Font(0x12).Text("AAAAAAAAAAAA"); return at(j.Text("A")) - 1; },
         "from 252 to 273"},
        {"an enlarged character past the right margin",
         [&](Job& j) { j.Open(11, 1).Enlarged(true); return at(j.Text("A")) - 1; }, "right margin"},
        {"a character cell below the page",
         [&](Job& j) { j.Open(1, 85).Feed(4, 255).Feed(4, 46); return at(j.Text("A")) - 1; },
         "from row 301 to 361"},
        {"a proportional resident character in code page 437",
         [&](Job& j) {
             // Same start as PageStart except for the code page bytes, 0x01B5 = 437. Selecting the
             // proportional font is accepted; only the character is refused.
             j.Raw({0x18, 0x1B, 0x5B, 0x54, 0x04, 0x00, 0x00, 0x00, 0x01, 0xB5}).Setup().Font(0x03);
             return at(j.Text("A")) - 1;
         },
         "code page is 437"},
        {"a glyph wider than its cell, off the page",
         [&](Job& j) {
             std::vector<ByteVector> wide(40, ByteVector(6, 0));
             // The page is 36 dots wide and so is the 10-pitch cell, so the cell fits. The ink in
             // column 39 doesn't, and it is what causes the refusal.
             wide[39] = Column({5});
             j.Open(11, 1).Download({{'W', wide}}).Font(0x06);
             return at(j.Text("W")) - 1;
         },
         "glyph dot at (39, 5) is off the 36 x 3960 page"},
    };
    // clang-format on
    for (const TextRefusal& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        const size_t offset = c.build(job);
        PrinterStreamResult r = Read(job);
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        // Checked before the stream is indexed with the offset below.
        ASSERT_LT(offset, job.size());
        EXPECT_EQ(r.errorOffset, offset) << r.error;
        EXPECT_EQ(r.errorByte, job.b[offset]);
    }
}

// The accepted side of the limits in the refusal test. A cell is 60 rows high, so a line at row
// 255 + 45 = 300 ends exactly at the 360 rows of a 1-inch page, while row 301 is refused.
TEST_F(TextTest, TheCellMayEndAtTheMarginAndThePageEnd) {
    Job job;
    job.Open(1, 1).Feed(4, 255).Feed(4, 45).Cr().Font(0x0A).Text("A").Ff();
    PrinterStreamResult r = Read(job);
    const PrintedPage& p = OnlyPage(r);
    ASSERT_EQ(p.characters.size(), 1u);
    EXPECT_EQ(p.headX360, 30);
    // 12 condensed characters of 21 dots fit in 252.
    Job seventeen;
    // The page is 7 tenths of an inch, 252 dots, and 12 * 21 fills it exactly; the refusal test
    // adds a thirteenth character.
    seventeen.Open(11, 7).Font(0x12).Text("AAAAAAAAAAAA").Ff();
    EXPECT_TRUE(Read(seventeen).ok);
}

}  // namespace
