// rx40j print with text: files laid out in a printer font and read back by
// the printer emulator, character by character at the positions the font's
// widths give; soft fonts generated here, downloaded once a job; text in
// GDI's fonts on a landscape page; the fonts offered; the test page.
#include <sys/stat.h>

#include <map>
#include <ostream>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "emulator/printer_stream.h"
#include "host/page_player.h"
#include "host/print_font.h"
#include "host/settings_flags.h"
#include "host/test_page.h"
#include "tests/host/program.h"
#include "tests/host/soft_font_files.h"

namespace {

// The device rx40j print opens for a set of flags, as the test sees it.
struct Layout {
    // These defaults are what a test sees when the device could not be opened; Open has reported
    // the failure by then.
    int dpi = 360;
    int width = 0, height = 0;  // printable area, dots
    int topMargin = 0, leftMargin = 0, headStartRow = 0;
};

// An expected character: its printer code and where it prints.
struct Expected {
    uint8_t code;
    // The horizontal position is in 1/360 inch at either resolution, while the row counts dots of
    // the job's own resolution. At 180 dpi a Courier 10 character still advances 36 here, but a
    // line is 35 rows high.
    int64_t x360, row;
};

// Each layout test works in two ways at once: it opens the driver in this process to learn the
// page's measures, and runs the program to print. The emulator's reading of the output is then
// compared with positions computed from those measures.
class TextPrint : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running with entry points that were
        // not resolved.
        ASSERT_TRUE(ResolveEntryPoints(TestModule(), &driver_));
    }

    // Has to describe the same settings as Flags. This one configures the driver opened in the
    // test, the other the program, and if they drift apart the expected positions no longer fit
    // the printed page.
    static ENVIRONMENT Settings(bool landscape, int dpi, bool highSpeed = false) {
        SettingsFlags flags;
        flags.paperRow = 0;  // Letter
        flags.landscape = landscape;
        flags.density = static_cast<int16_t>(dpi);
        flags.highSpeed = highSpeed;
        ENVIRONMENT e;
        BuildSettingsEnvironment(TestModule(), flags, &e);
        return e;
    }
    // Starts with a blank so that it can be appended directly to other arguments.
    static std::string Flags(bool landscape, int dpi, bool highSpeed = false) {
        return std::string(" --paper Letter") + (landscape ? " --landscape" : "") + " --density " +
               std::to_string(dpi) + (highSpeed ? " --high-speed" : "");
    }

    // The device context lives just for this call; the measures are copied out before it closes.
    Layout Open(const ENVIRONMENT& settings) {
        DeviceContext dc(driver_, "TP:", settings, true);
        EXPECT_TRUE(dc.ok()) << dc.error();
        Layout l;
        // A function that returns a value cannot use ASSERT, so after the reported failure it
        // hands back the defaults, with a printable area of zero.
        if (!dc.ok()) return l;
        const PDEVICE& d = *dc.device();
        l.dpi = dc.info().dpLogPixelsX;
        l.width = dc.info().dpHorzRes;
        l.height = dc.info().dpVertRes;
        l.topMargin = d.pdTopMargin;
        l.leftMargin = d.pdLeftMargin;
        l.headStartRow = d.pdHeadStartRow;
        return l;
    }

    // Runs rx40j print with arguments (the output is out.prn) and reads the
    // job back.
    PrinterStreamResult Print(const std::string& arguments, const Layout& l,
                              std::shared_ptr<const SoftFont> held = nullptr) {
        std::string err;
        EXPECT_EQ(
            RunProgram(dir_, "print " + arguments + " -o " + dir_.File("out.prn"), nullptr, &err),
            0)
            << arguments << ": " << err;
        // The emulator has to be told the resolution and the head's start row to place what it
        // reads. A held font stands for a printer that still has the download of an earlier job.
        PrinterStreamOptions options;
        options.dpi = l.dpi;
        options.headStartRow = l.headStartRow;
        options.heldFont = std::move(held);
        PrinterStreamResult r = ReadPrinterStream(ReadHostFile(dir_.File("out.prn")), options);
        // A failed reading is reported but still returned, so callers check the number of pages
        // before they index them.
        EXPECT_TRUE(r.ok) << arguments << ": " << r.error;
        return r;
    }

    // The characters of a text of fixed-pitch lines, line i at the top of
    // the printable area plus i line heights, each character one pitch on.
    static std::vector<Expected> Line(const std::string& codes, int line, int pitch360,
                                      const Layout& l, int lineHeight) {
        std::vector<Expected> out;
        for (size_t i = 0; i < codes.size(); ++i)
            out.push_back({static_cast<uint8_t>(codes[i]), static_cast<int64_t>(i) * pitch360,
                           l.topMargin + int64_t{line} * lineHeight});
        return out;
    }

    static void ExpectCharacters(const PrintedPage& page, const std::vector<Expected>& expected,
                                 const std::string& label) {
        // Different lengths end the comparison here, since the loop indexes both lists with one
        // counter. The ASSERT leaves this helper and not the test that called it.
        ASSERT_EQ(page.characters.size(), expected.size()) << label;
        for (size_t i = 0; i < expected.size(); ++i) {
            const PrintedChar& c = page.characters[i];
            EXPECT_EQ(c.code, expected[i].code) << label << " character " << i;
            EXPECT_EQ(c.x360, expected[i].x360) << label << " character " << i;
            EXPECT_EQ(c.row, expected[i].row) << label << " character " << i;
            // Stops at the first mismatch, as one shifted character usually shifts all that
            // follow. HasFailure also counts earlier failures in the same test, after which just
            // one character is compared.
            if (testing::Test::HasFailure()) return;
        }
    }

    // Font selections on a page beyond those of the page start, which a
    // blank page (a text of one empty line) shows.
    int ExtraSelections(const PrintedPage& page, const Layout& l) {
        // The blank page is printed on the first call and its count kept for the rest of the test.
        // It is measured at that call's resolution, so one test should stay with one resolution.
        if (blankSelections_ < 0) {
            WriteHostFile(dir_.File("blank.txt"), "\n");
            std::string err;
            EXPECT_EQ(RunProgram(dir_,
                                 "print " + dir_.File("blank.txt") + " -o " +
                                     dir_.File("blank.prn") + Flags(false, l.dpi),
                                 nullptr, &err),
                      0)
                << err;
            PrinterStreamResult blank = ReadPrinterStream(ReadHostFile(dir_.File("blank.prn")));
            // The callers expect exactly 1, so -1 makes them fail when the blank page itself could
            // not be read.
            if (!blank.ok || blank.pages.size() != 1 || !blank.pages[0].characters.empty())
                return -1;
            blankSelections_ = blank.pages[0].counts.fontSelect;
        }
        return page.counts.fontSelect - blankSelections_;
    }

    DriverEntryPoints driver_;
    // Negative means not measured yet; a real count is zero or more.
    int blankSelections_ = -1;
};

constexpr int kLineHeight360 = 70;  // cell and external leading of the device fonts

TEST_F(TextPrint, ThreePagesOfTextEveryCharacterWhereTheLayoutPutIt) {
    const Layout l = Open(Settings(false, 360));
    // The last line needs its cell of 60 dots but not the 10 of leading below it. A height of 690
    // would hold (690 - 60) / 70 + 1 = 10 lines, where 690 / 70 gives 9.
    const int perPage = (l.height - 60) / kLineHeight360 + 1;
    // Two full pages and five more lines, so the third page is partly filled.
    const int lines = 2 * perPage + 5;
    // UTF-8 in: an umlaut, the euro sign and a character the code page
    // lacks; the printer codes are those of its code page 850, the euro
    // sign spelt out.
    std::string text = "Umlaut \xC3\xA4, euro \xE2\x82\xAC, snowman \xE2\x98\x83\r\n";
    std::vector<std::string> printed = {"Umlaut \x84, euro EUR, snowman ?"};
    for (int i = 1; i < lines; ++i) {
        // The index in printed is the line's number in the document, counted from 0, which the
        // page loop below relies on.
        printed.push_back("Line " + std::to_string(i) + " of the document, in twelve pitch");
        text += printed.back() + "\n";
    }
    WriteHostFile(dir_.File("doc.txt"), text);
    PrinterStreamResult r =
        Print(dir_.File("doc.txt") + Flags(false, 360) + " --font \"Courier 12\"", l);
    ASSERT_EQ(r.pages.size(), 3u);
    for (int p = 0; p < 3; ++p) {
        std::vector<Expected> expected;
        // Page p holds the lines from p * perPage on, numbered again from 0 on the page. The pitch
        // of 30 is 360 / 12.
        for (int i = p * perPage; i < std::min(lines, (p + 1) * perPage); ++i)
            for (const Expected& e : Line(printed[i], i - p * perPage, 30, l, kLineHeight360))
                expected.push_back(e);
        ExpectCharacters(r.pages[p], expected, "page " + std::to_string(p + 1));
        // One selection per page shows that the font is chosen again after the page start but not
        // for each line.
        EXPECT_EQ(ExtraSelections(r.pages[p], l), 1) << "page " << p + 1;
        for (const PrintedChar& c : r.pages[p].characters) ASSERT_EQ(c.pitch, 12);
    }

    // The same characters from a Latin-1 file.
    WriteHostFile(dir_.File("latin1.txt"), "Umlaut \xE4\n");
    // E4 followed by a newline is not valid UTF-8, so the file has to be read as single bytes. No
    // font is named here, and the expected pitch of 36 is that of Courier 10.
    r = Print(dir_.File("latin1.txt") + Flags(false, 360), l);
    ASSERT_EQ(r.pages.size(), 1u);
    ExpectCharacters(r.pages[0], Line("Umlaut \x84", 0, 36, l, kLineHeight360), "Latin-1");
}

TEST_F(TextPrint, TabsFormFeedsAndWrappingAtThePrintableWidth) {
    for (int dpi : {360, 180}) {
        const Layout l = Open(Settings(false, dpi));
        const int lineHeight = dpi == 360 ? 70 : 35;
        // Ten characters to the inch make a column 36 dots wide at 360 dpi and 18 at 180.
        const int columns = l.width / (dpi / 10);  // Courier 10
        // Words wrapped greedily at the last blank that fits.
        std::vector<std::string> words;
        std::string paragraph;
        for (int i = 0; i < 40; ++i) {
            // The lengths run from 2 to 12 letters. Steps of 5 modulo 11 reach each length once in
            // eleven words, so line ends fall at varied places.
            words.push_back(std::string("abcdefghijklmnop").substr(0, 2 + (i * 5) % 11));
            paragraph += (i ? " " : "") + words.back();
        }
        std::vector<std::string> wrapped(1);
        // The expected wrapping is worked out here independently of the program. The 1 is the
        // blank between two words; a blank at which a line breaks appears on neither line.
        for (const std::string& w : words) {
            if (wrapped.back().empty())
                wrapped.back() = w;
            else if (wrapped.back().size() + 1 + w.size() <= static_cast<size_t>(columns))
                wrapped.back() += " " + w;
            else
                wrapped.push_back(w);
        }
        // Makes sure the paragraph really wraps on this paper; with a single line the test would
        // prove nothing about wrapping.
        ASSERT_GE(wrapped.size(), 3u);
        // A word without blanks, longer than two lines, has to be cut at the width: two full lines
        // and a rest of five characters.
        const std::string huge(2 * columns + 5, 'x');
        WriteHostFile(dir_.File("tabs.txt"),
                      "a\tb\tc\n12345678\tx\n" + paragraph + "\n\fafter the form feed\n" + huge);

        PrinterStreamResult r = Print(dir_.File("tabs.txt") + Flags(false, dpi), l);
        ASSERT_EQ(r.pages.size(), 2u) << dpi;
        // Tab stops lie every eight columns. After one letter a tab is worth seven blanks, but
        // 12345678 already ends on a stop, so its tab goes on to the next with eight.
        std::vector<std::string> first = {"a       b       c", "12345678        x"};
        first.insert(first.end(), wrapped.begin(), wrapped.end());
        // The form feed comes right after a newline, and the text behind it starts at the top of
        // page two with no empty line before it.
        const std::vector<std::string> second = {"after the form feed", huge.substr(0, columns),
                                                 huge.substr(columns, columns),
                                                 huge.substr(2 * columns)};
        for (int p = 0; p < 2; ++p) {
            std::vector<Expected> expected;
            const auto& lines = p == 0 ? first : second;
            // The pitch stays 36 at both resolutions because x is in 1/360 inch; the line height
            // passed in follows the dots.
            for (size_t i = 0; i < lines.size(); ++i)
                for (const Expected& e : Line(lines[i], static_cast<int>(i), 36, l, lineHeight))
                    expected.push_back(e);
            ExpectCharacters(r.pages[p], expected,
                             std::to_string(dpi) + " dpi page " + std::to_string(p + 1));
        }
    }
}

TEST_F(TextPrint, TextAndImagesEachByTheirContent) {
    const Layout l = Open(Settings(false, 360));
    WriteHostFile(dir_.File("one.txt"), "first\n");
    // A plain bitmap of two dots, the first black and the second white, so exactly one dot of ink
    // is expected.
    WriteHostFile(dir_.File("dot.pbm"), "P1 2 1\n1 0\n");
    // The name has no extension, so the content has to decide that this is text. The form feed at
    // its end must not bring a fourth page.
    WriteHostFile(dir_.File("two"), "second\f");
    PrinterStreamResult r = Print(dir_.File("one.txt") + " " + dir_.File("dot.pbm") + " " +
                                      dir_.File("two") + Flags(false, 360),
                                  l);
    ASSERT_EQ(r.pages.size(), 3u);
    ExpectCharacters(r.pages[0], Line("first", 0, 36, l, kLineHeight360), "text before");
    // Text in a printer font travels as character codes, so the raster of this page stays empty.
    EXPECT_TRUE(r.pages[0].dots.Blank());
    EXPECT_TRUE(r.pages[1].characters.empty());
    EXPECT_EQ(r.pages[1].dots.InkCount(), 1);
    // The image sits in the corner of the printable area: column 0 and the first row below the top
    // margin.
    EXPECT_TRUE(r.pages[1].dots.Dot(0, l.topMargin));
    ExpectCharacters(r.pages[2], Line("second", 0, 36, l, kLineHeight360), "text after");
}

TEST_F(TextPrint, SoftFontDownloadedOnceAJobAndNotWhenThePrinterHoldsIt) {
    const std::string fonts = dir_.File("fonts");
    SoftFontFiles::Write(fonts);
    const Layout l = Open(Settings(false, 360));
    const int perPage = (l.height - 60) / kLineHeight360 + 1;
    const int lines = 2 * perPage + 3;
    std::string text;
    std::vector<std::string> printed;
    for (int i = 0; i < lines; ++i) {
        // Wide and narrow letters stand next to each other, so a wrong width shows as a shift of
        // the characters after it.
        printed.push_back("Soft line " + std::to_string(i) + " Wide and narrow: WMmi!|");
        text += printed.back() + "\n";
    }
    WriteHostFile(dir_.File("soft.txt"), text);
    // A port with settings kept for it, where the driver notes the font the
    // printer holds after each job.
    std::string out, err;
    ASSERT_EQ(RunProgram(dir_, "config --port P:", nullptr, &err), 0) << err;
    // Runs config and takes the number after the name dxLoadedFont, which is 12 characters long;
    // stoi skips the blanks before the number. -1 means that the output has no such entry.
    auto loadedFontOfPort = [&] {
        EXPECT_EQ(RunProgram(dir_, "config --port P:", &out, &err), 0) << err;
        size_t at = out.find("dxLoadedFont");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 12));
    };
    const std::string args = dir_.File("soft.txt") + Flags(false, 360) + " --port P: --font-dir " +
                             fonts + " --soft-font 0101 --font \"Testface PS\"";

    // Checks one job of three pages: the position of each character, that it came from the soft
    // font, and how often the font was sent.
    auto check = [&](const PrinterStreamResult& r, int downloads, const std::string& label) {
        ASSERT_EQ(r.pages.size(), 3u) << label;
        // A download may come before the first page or within one, so both places are added up and
        // the total is compared at the end.
        int sent = r.outsidePages.download;
        for (int p = 0; p < 3; ++p) {
            sent += r.pages[p].counts.download;
            std::vector<Expected> expected;
            for (int i = p * perPage; i < std::min(lines, (p + 1) * perPage); ++i) {
                // In a proportional font a position is the sum of the widths before it on the
                // line, so it is built up character by character.
                int64_t x = 0;
                for (char c : printed[i]) {
                    expected.push_back(
                        {static_cast<uint8_t>(c), x, l.topMargin + int64_t{i - p * perPage} * 70});
                    // A blank has no glyph and advances as the resident blank.
                    x += c == ' ' ? ResidentProportionalWidth(' ') : SoftFontFiles::Width(c);
                }
            }
            ExpectCharacters(r.pages[p], expected, label + " page " + std::to_string(p + 1));
            for (const PrintedChar& c : r.pages[p].characters) {
                ASSERT_TRUE(c.soft) << label;
                // Each character other than the blank has to find its glyph in the downloaded
                // font.
                ASSERT_EQ(c.glyph, c.code != ' ') << label;
            }
            EXPECT_EQ(ExtraSelections(r.pages[p], l), 1) << label << " page " << p + 1;
        }
        // One download has to serve the three pages; one per page would give 3 here.
        EXPECT_EQ(sent, downloads) << label;
    };

    PrinterStreamResult first = Print(args, l);
    check(first, 1, "first job");
    // The font left in the emulator is used below and passed on as the one the next job finds in
    // the printer.
    ASSERT_TRUE(first.finalState.softFont);
    EXPECT_EQ(first.finalState.softFont->glyphs.size(), 93u);
    EXPECT_EQ(loadedFontOfPort(), SoftFontFiles::kId);
    // The printer still holds it: told so, the next job sends none.
    check(Print(args + " --font-loaded", l, first.finalState.softFont), 0, "font loaded");
    // A job on its own sends it again, though the port's settings say the
    // printer holds it.
    EXPECT_EQ(loadedFontOfPort(), SoftFontFiles::kId);
    // No held font is passed, so the emulator starts empty, and a job that left the download out
    // would have no glyphs to print.
    check(Print(args, l), 1, "job on its own");
    ASSERT_EQ(
        RunProgram(dir_, "print --list-fonts --font-dir " + fonts + " --soft-font 101", &out, &err),
        0)
        << err;
    EXPECT_NE(out.find("\"Testface PS\"  variable pitch"), std::string::npos) << out;
}

// A face name in the font index reaches the terminal escaped, never as the
// control sequence it holds.
TEST_F(TextPrint, FontListShowsControlBytesEscaped) {
    const std::string fonts = dir_.File("fonts");
    SoftFontFiles::Write(fonts);
    std::string index = SoftFontFiles::Index();
    // The face name in the index is replaced by one that holds the terminal sequence for clearing
    // the screen.
    index.replace(index.find(SoftFontFiles::kFace), std::string(SoftFontFiles::kFace).size(),
                  "Te\x1b[2Jst");
    WriteHostFile(fonts + "/RX40J.DFI", index);
    std::string out, err;
    ASSERT_EQ(
        RunProgram(dir_, "print --list-fonts --font-dir " + fonts + " --soft-font 101", &out, &err),
        0)
        << err;
    // No raw escape byte may be in the output; the next check wants the same byte spelt out as
    // \x1b.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_NE(out.find("Te\\x1b[2Jst"), std::string::npos) << out;
}

// A soft font whose data file is missing or is no soft font is not sent;
// the program says so once, naming the file and why, and exits 1.
TEST_F(TextPrint, ASoftFontNotSentIsReportedOnceAndFailsTheJob) {
    const std::string fonts = dir_.File("fonts");
    SoftFontFiles::Write(fonts);
    WriteHostFile(dir_.File("soft.txt"), "Soft line one\nSoft line two\n");
    const std::string file = fonts + "/" + SoftFontFiles::kFile;
    const std::string args = "print " + dir_.File("soft.txt") + " -o " + dir_.File("out.prn") +
                             " --font-dir " + fonts + " --soft-font 0101 --font \"Testface PS\"";
    std::string err;
    // The same command first succeeds with the font file intact, so the failures below come from
    // the changed file alone.
    ASSERT_EQ(RunProgram(dir_, args, nullptr, &err), 0) << err;
    struct Case {
        const char* name;
        std::optional<std::string> data;  // none: the file is missing
        const char* why;
    };
    // The malformed data has zero bytes in it, so its length of 11 is given explicitly; without it
    // the string would end at the first zero.
    const Case cases[] = {
        {"missing", std::nullopt, "No such file or directory"},
        {"malformed", std::string("\x01\x02\xFF\xFF\0\0\0\0\0\0\0", 11),
         "it is not a soft font the printer takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case puts the file into its own state, either written anew or removed, and does not
        // depend on the case before.
        if (c.data)
            WriteHostFile(file, *c.data);
        else
            std::remove(file.c_str());
        EXPECT_EQ(RunProgram(dir_, args, nullptr, &err), 1);
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        // The first and the last place of the path are the same when it occurs once. The check
        // above rules out that both are npos.
        EXPECT_EQ(err.find(file), err.rfind(file)) << "warned more than once: " << err;
    }
}

// A font directory given as a host path is that folder, whatever DOS drive
// the working folder makes current.
TEST_F(TextPrint, AHostFontDirectoryDoesNotDependOnTheWorkingFolder) {
    const std::string fonts = dir_.File("fonts");
    SoftFontFiles::Write(fonts);
    // The working folder lies below the one given as D:, while the font directory lies outside it,
    // so a path resolved against the current drive would miss the fonts.
    const std::string work = dir_.File("d/work");
    std::filesystem::create_directories(work);
    // The command is put together here because it has to change the folder before the program
    // starts.
    const std::string command = "cd '" + work + "' && RX40J_DRIVES='D=" + dir_.File("d") + "' " +
                                RX40J_PROGRAM + " print --list-fonts --font-dir '" + fonts +
                                "' --soft-font 101 >'" + dir_.File("listing") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadHostFile(dir_.File("listing"));
    EXPECT_NE(ReadHostFile(dir_.File("listing")).find("\"Testface PS\""), std::string::npos)
        << ReadHostFile(dir_.File("listing"));
}

TEST_F(TextPrint, ListsTheFontsOfferedForTheSettings) {
    std::string out, err;
    // The whole listing is compared, so its wording is fixed too. The widths are the resolution
    // divided by the pitch: 180 / 12 is 15, and 180 / 17 is rounded up to 11.
    ASSERT_EQ(RunProgram(dir_, "print --list-fonts" + Flags(false, 180), &out, &err), 0) << err;
    EXPECT_EQ(
        out,
        "Fonts the driver offers for these settings (180 dpi):\n"
        "  \"Courier 10\"   fixed pitch, width 18 dots, height 30 + 5, weight 400\n"
        "  \"Courier 12\"   fixed pitch, width 15 dots, height 30 + 5, weight 400\n"
        "  \"Courier 17\"   fixed pitch, width 11 dots, height 30 + 5, weight 400\n"
        "  \"Courier  5\"   fixed pitch, width 36 dots, height 30 + 5, weight 400\n"
        "  \"Courier PS\"   variable pitch, average width 21 dots, height 30 + 5, weight 400\n");
    // In high speed Courier 10 is the one font left, with its width and height in dots twice those
    // at 180 dpi.
    ASSERT_EQ(RunProgram(dir_, "print --list-fonts" + Flags(false, 360, true), &out, &err), 0)
        << err;
    EXPECT_EQ(out,
              "Fonts the driver offers for these settings (360 dpi):\n"
              "  \"Courier 10\"   fixed pitch, width 36 dots, height 60 + 10, weight 400\n");
    ASSERT_EQ(RunProgram(dir_, "print --list-fonts" + Flags(true, 360), &out, &err), 0) << err;
    EXPECT_NE(out.find("No device fonts"), std::string::npos) << out;
    // The names the list gives are the ones --font takes; others are refused.
    WriteHostFile(dir_.File("a.txt"), "a\n");
    // The list spells this name Courier, two blanks, 5. The lower-case form with one blank is
    // accepted, so neither case nor the number of blanks has to match.
    EXPECT_EQ(RunProgram(dir_,
                         "print " + dir_.File("a.txt") + " -o " + dir_.File("x.prn") +
                             " --font \"courier 5\"",
                         nullptr, &err),
              0)
        << err;
    // Courier 12 exists for other settings but not in high speed. The refusal names the font that
    // is offered, exits with 2 and leaves no output file.
    EXPECT_EQ(RunProgram(dir_,
                         "print " + dir_.File("a.txt") + " -o " + dir_.File("y.prn") +
                             Flags(false, 360, true) + " --font \"Courier 12\"",
                         nullptr, &err),
              2);
    EXPECT_NE(err.find("\"Courier 10\""), std::string::npos) << err;
    EXPECT_FALSE(HostFileExists(dir_.File("y.prn")));
}

TEST_F(TextPrint, LandscapeTextIsDrawnIntoTheRasterInGdisFont) {
    for (int dpi : {360, 180}) {
        const ENVIRONMENT settings = Settings(true, dpi);
        const Layout l = Open(settings);
        // The font GDI gives for the name, as the program asks for it.
        DeviceContext dc(driver_, "TP:", settings);
        ASSERT_TRUE(dc.ok());
        std::string error;
        // The test asks GDI for the same font in its own process, so the sizes used below are
        // measured and not written down as numbers.
        auto font = PrintFont::Realize(dc, LogFontForName("Courier 10", dpi, dpi), &error);
        ASSERT_TRUE(font) << error;
        // Landscape has no device fonts, so the text has to be drawn as dots; the rest of the test
        // depends on that.
        ASSERT_FALSE(font->device());
        // The empty line in the middle has to take up a line's height without leaving ink.
        const std::vector<std::string> lines = {"Landscape text in GDI's own font", "",
                                                "third line, short"};
        WriteHostFile(dir_.File("land.txt"), lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
        PrinterStreamResult r = Print(dir_.File("land.txt") + Flags(true, dpi), l);
        ASSERT_EQ(r.pages.size(), 1u);
        const PrintedPage& page = r.pages[0];
        EXPECT_TRUE(page.characters.empty());
        // Page (x, y) lies on the paper at column y, row leftMargin + width - 1 - x.
        int64_t inBoxes = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Down the page is across the paper, so the line's y serves as a column when ink is
            // counted.
            const int y = static_cast<int>(i) * font->lineHeight();
            const int extent = font->Extent(lines[i]);
            // A line covers x from 0 to extent - 1, which on the paper is the last extent rows of
            // the printable width. The box is therefore one cell wide and extent high.
            const int64_t ink =
                page.dots.InkCount(y, l.leftMargin + l.width - extent, font->cellHeight(), extent);
            if (lines[i].empty())
                EXPECT_EQ(ink, 0) << dpi << " line " << i;
            else
                EXPECT_GT(ink, extent) << dpi << " line " << i;
            inBoxes += ink;
        }
        // The ink in the boxes has to add up to the ink of the page, so nothing was drawn beside
        // the lines.
        EXPECT_EQ(page.dots.InkCount(), inBoxes) << dpi << ": ink outside the lines";
    }
}

TEST_F(TextPrint, TypographicCharactersPrintAsTheirNearestInTheCodePage) {
    const Layout l = Open(Settings(false, 360));
    // Quotes, dashes, the ellipsis, the euro sign and a minus sign, in UTF-8
    // and in the Windows code page's bytes.
    WriteHostFile(dir_.File("utf8.txt"),
                  "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x98s\xE2\x80\x99 a\xE2\x80\x93"
                  "b\xE2\x80\x94"
                  "c \xE2\x80\xA6 5\xE2\x82\xAC \xE2\x88\x92"
                  "1\n");
    // The literal is split where the next letter, b or c, would otherwise be read as part of the
    // hexadecimal escape. This code page has no minus sign of its own, so a plain hyphen stands
    // there.
    WriteHostFile(dir_.File("cp1252.txt"),
                  "\x93quoted\x94 \x91s\x92 a\x96"
                  "b\x97"
                  "c \x85 5\x80 -1\n");
    // Both encodings have to give the same print. The ellipsis and the euro sign become three
    // characters each, which moves the rest of the line.
    for (const char* file : {"utf8.txt", "cp1252.txt"}) {
        PrinterStreamResult r = Print(dir_.File(file) + Flags(false, 360), l);
        ASSERT_EQ(r.pages.size(), 1u) << file;
        ExpectCharacters(r.pages[0],
                         Line("\"quoted\" 's' a-b-c ... 5EUR -1", 0, 36, l, kLineHeight360), file);
    }
}

TEST_F(TextPrint, HeaderLinesPerPageAndLineSpacing) {
    const Layout l = Open(Settings(false, 360));
    std::string text;
    for (int i = 1; i <= 25; ++i) text += "line " + std::to_string(i) + "\n";
    WriteHostFile(dir_.File("lines.txt"), text);
    // Gathers the characters by row. The map sorts the rows from top to bottom, and within a row
    // the characters keep the order in which they were printed.
    auto rows = [](const PrintedPage& page) {
        std::map<int64_t, std::string> lines;
        for (const PrintedChar& c : page.characters) lines[c.row] += static_cast<char>(c.code);
        return lines;
    };
    // Ten lines a page, spread over the printable height.
    PrinterStreamResult r =
        Print(dir_.File("lines.txt") + Flags(false, 360) + " --lines-per-page 10", l);
    ASSERT_EQ(r.pages.size(), 3u);
    // Ten lines have nine gaps, and the last line still needs its cell of 60 dots. Rounding down
    // keeps that line inside the printable height.
    const int spacing = (l.height - 60) / 9;
    for (int p = 0; p < 3; ++p) {
        auto lines = rows(r.pages[p]);
        // 25 lines at ten a page make pages of 10, 10 and 5.
        ASSERT_EQ(lines.size(), p < 2 ? 10u : 5u) << p;
        int i = 0;
        for (const auto& [row, line] : lines) {
            EXPECT_EQ(row, l.topMargin + int64_t{i} * spacing) << p;
            EXPECT_EQ(line, "line " + std::to_string(p * 10 + i + 1)) << p;
            ++i;
        }
    }
    // Three lines to the inch.
    r = Print(dir_.File("lines.txt") + Flags(false, 360) + " --lpi 3", l);
    ASSERT_EQ(r.pages.size(), 1u);
    auto lines = rows(r.pages[0]);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines.begin()->first, l.topMargin);
    // Three lines to the inch are 360 / 3 = 120 dots apart. The 25 lines need 24 * 120 + 60 = 2940
    // dots and so fit on one page.
    EXPECT_EQ(std::next(lines.begin())->first, l.topMargin + 120);
    // A header on each page: the name, the date and the page of how many,
    // the text two lines below it.
    r = Print(dir_.File("lines.txt") + Flags(false, 360) + " --header --lines-per-page 20", l);
    ASSERT_EQ(r.pages.size(), 2u);
    for (int p = 0; p < 2; ++p) {
        auto page = rows(r.pages[p]);
        ASSERT_GE(page.size(), 2u);
        const std::string header = page.begin()->second;
        EXPECT_EQ(header.rfind(dir_.File("lines.txt"), 0), 0u) << header;
        const std::string of = "page " + std::to_string(p + 1) + " of 2";
        EXPECT_EQ(header.substr(header.size() - of.size()), of) << header;
        EXPECT_NE(header.find("20"), std::string::npos) << header;  // the year
        // The header and the gap below it take two line places, so 20 lines of text make 22 places
        // and 21 gaps.
        const int spacing20 = (l.height - 60) / 21;
        EXPECT_EQ(std::next(page.begin())->first, l.topMargin + 2 * spacing20);
        EXPECT_EQ(std::next(page.begin())->second, "line " + std::to_string(p * 20 + 1));
    }
}

TEST_F(TextPrint, LandscapeTakesTheFontsSizeAndPitchAndRefusesOthers) {
    const ENVIRONMENT settings = Settings(true, 360);
    const Layout l = Open(settings);
    WriteHostFile(dir_.File("wide.txt"), std::string(40, 'M') + "\n");
    // The ink of the line reaches as far as GDI's font of the name's pitch sets it.
    DeviceContext dc(driver_, "TP:", settings);
    ASSERT_TRUE(dc.ok());
    // The names cover another case of the letters, a narrower pitch and the variable-pitch font,
    // which in landscape stand for GDI fonts of that size and pitch.
    for (const char* name : {"Courier 10", "courier 17", "Courier PS"}) {
        std::string error;
        auto font = PrintFont::Realize(dc, LogFontForName(name, 360, 360), &error);
        ASSERT_TRUE(font) << error;
        PrinterStreamResult r =
            Print(dir_.File("wide.txt") + Flags(true, 360) + " --font \"" + name + "\"", l);
        ASSERT_EQ(r.pages.size(), 1u);
        const int extent = font->Extent(std::string(40, 'M'));
        const int64_t ink = r.pages[0].dots.InkCount();
        EXPECT_GT(ink, 0) << name;
        // The box is as long as the font's own measure of the 40 letters. All ink has to lie in
        // it, so a font set wider than the one asked for would fail.
        EXPECT_EQ(r.pages[0].dots.InkCount(0, l.leftMargin + l.width - extent, font->cellHeight(),
                                           extent),
                  ink)
            << name;
    }
    std::string err;
    // A name that no orientation offers is refused before anything is written, with exit status 2.
    EXPECT_EQ(RunProgram(dir_,
                         "print " + dir_.File("wide.txt") + Flags(true, 360) +
                             " --font \"Helvetica 12\" -o " + dir_.File("none.prn"),
                         nullptr, &err),
              2);
    EXPECT_NE(err.find("in either orientation"), std::string::npos) << err;
    EXPECT_FALSE(HostFileExists(dir_.File("none.prn")));
}

TEST_F(TextPrint, UnreadableOrUnprintableInputExitsTwoAndWritesNothing) {
    WriteHostFile(dir_.File("ok.txt"), "fine\n");
    // The old content is a marker: if a refused command opened the output file for writing, the
    // text would be gone.
    WriteHostFile(dir_.File("out.prn"), "older");
    mkdir(dir_.File("a-directory").c_str(), 0755);
    SoftFontFiles::Write(dir_.File("fonts"));
    const std::string ok = dir_.File("ok.txt");
    // The first two cases put a good file before the bad one, so the program has to check all its
    // inputs before it starts the output. The others are unknown fonts, a malformed font number
    // and options that do not go together.
    const std::string cases[] = {
        ok + " " + dir_.File("a-directory"),
        ok + " " + dir_.File("missing.txt"),
        ok + " --font \"Courier 11\"",
        ok + " --font-dir " + dir_.File("fonts") + " --soft-font 0202",
        ok + " --soft-font 12345",
        ok + " --font-loaded",
        "--test-page " + ok,
        "--list-fonts " + ok,
    };
    for (const std::string& args : cases) {
        std::string err;
        // Status 2 stands for a command that was refused; a job that ran but lost its soft font
        // ends with 1 in the test further up.
        EXPECT_EQ(RunProgram(dir_, "print " + args + " -o " + dir_.File("out.prn"), nullptr, &err),
                  2)
            << args;
        EXPECT_FALSE(err.empty()) << args;
        EXPECT_EQ(ReadHostFile(dir_.File("out.prn")), "older") << args;
    }
}

// One combination of settings for the test page; the list at the end of the file chooses which are
// run.
struct TestPageMode {
    bool landscape;
    int dpi;
    bool highSpeed;
    bool softFont;
};

// GoogleTest finds this function by the type's namespace and uses it to print the parameter in
// failure messages, where it would otherwise show raw bytes.
void PrintTo(const TestPageMode& m, std::ostream* os) {
    *os << (m.landscape ? "landscape " : "portrait ") << m.dpi << (m.highSpeed ? " high-speed" : "")
        << (m.softFont ? " soft font" : "");
}

// Joins the printing helpers of TextPrint with a parameter, so the test below runs once for each
// mode.
class TestPage : public TextPrint, public testing::WithParamInterface<TestPageMode> {};

TEST_P(TestPage, PrintsAndReadsBack) {
    const TestPageMode m = GetParam();
    const Layout l = Open(Settings(m.landscape, m.dpi, m.highSpeed));
    std::string args = "--test-page" + Flags(m.landscape, m.dpi, m.highSpeed);
    if (m.softFont) {
        SoftFontFiles::Write(dir_.File("fonts"));
        args += " --font-dir " + dir_.File("fonts") + " --soft-font 0101";
    }
    PrinterStreamResult r = Print(args, l);
    ASSERT_EQ(r.pages.size(), 1u);
    const PrintedPage& page = r.pages[0];
    // The frame: ink along all four edges of the printable area.
    const int top = m.landscape ? l.leftMargin : l.topMargin;
    // In landscape the page lies turned on the paper: its height runs across and its width runs
    // down, starting at the left margin. The edges are therefore checked in paper coordinates.
    const int across = m.landscape ? l.height : l.width, along = m.landscape ? l.width : l.height;
    // A count as large as the edge is long means a line without gaps.
    EXPECT_EQ(page.dots.InkCount(0, top, across, 1), across);
    EXPECT_EQ(page.dots.InkCount(0, top + along - 1, across, 1), across);
    EXPECT_EQ(page.dots.InkCount(0, top, 1, along), along);
    EXPECT_EQ(page.dots.InkCount(across - 1, top, 1, along), along);
    // Landscape text is raster, so there are no characters to examine and the checks below apply
    // to portrait.
    if (m.landscape) {
        EXPECT_TRUE(page.characters.empty());
        return;
    }

    // The printed lines, by row.
    std::map<int64_t, std::vector<const PrintedChar*>> rows;
    // The rows keep pointers into the page's character list, which stays unchanged until the test
    // ends.
    for (const PrintedChar& c : page.characters) rows[c.row].push_back(&c);
    auto text = [](const std::vector<const PrintedChar*>& chars) {
        std::string s;
        for (const PrintedChar* c : chars) s += static_cast<char>(c->code);
        return s;
    };
    std::vector<std::string> fontLines;
    bool bold = false, enlarged = false, soft = false;
    for (const auto& [row, chars] : rows) {
        // The font names compared are ten characters long, so a sample line is cut to that;
        // Testface PS therefore appears as Testface P.
        const std::string s = text(chars);
        if (s.rfind("Courier", 0) == 0 || s.rfind("Testface", 0) == 0)
            fontLines.push_back(s.substr(0, 10));
        for (const PrintedChar* c : chars) {
            // Either of the two ways in which the printer can make text darker counts as bold.
            bold |= c->emphasized || c->doubleStrike;
            enlarged |= c->enlarged;
            soft |= c->soft;
        }
    }
    std::vector<std::string> offered = {"Courier 10"};
    if (!m.highSpeed)
        offered = {"Courier 10", "Courier 12", "Courier 17", "Courier  5", "Courier PS"};
    // In high speed a soft font given on the command line is not offered, so no sample of it is
    // expected even though the flags name it.
    if (m.softFont && !m.highSpeed) offered.push_back("Testface P");
    EXPECT_EQ(fontLines, offered);
    EXPECT_TRUE(bold);
    EXPECT_EQ(enlarged, !m.highSpeed);
    EXPECT_EQ(soft, m.softFont && !m.highSpeed);

    // The paragraph's lines but the last end at the text area's right edge.
    const std::string paragraph = kTestPageParagraph;
    // The edge is in dots and the characters in 1/360 inch, so it is multiplied by 1 at 360 dpi
    // and by 2 at 180.
    const int64_t right360 = int64_t{l.width - TestPageMargin(l.dpi)} * (360 / l.dpi);
    std::vector<int64_t> ends;
    for (const auto& [row, chars] : rows) {
        const std::string s = text(chars);
        // A printed line belongs to the paragraph if its text occurs there. The length limit keeps
        // out short lines that might match by chance. Its end is the last character's position
        // plus its advance, turned from subdots into 1/360 inch.
        if (s.size() > 20 && paragraph.find(s) != std::string::npos)
            ends.push_back(chars.back()->x360 + chars.back()->advanceSub / kSubdots);
    }
    // At least three lines are needed so that there are justified ones to check before the last.
    ASSERT_GE(ends.size(), 3u);
    // Justified lines have to meet the edge exactly, so the rounding of the blanks may not add up
    // to an error at the end of the line.
    for (size_t i = 0; i + 1 < ends.size(); ++i) EXPECT_EQ(ends[i], right360) << "line " << i;
    // The last line is left at its natural width and stops short of the edge.
    EXPECT_LT(ends.back(), right360);
}

INSTANTIATE_TEST_SUITE_P(Modes, TestPage,
                         testing::Values(TestPageMode{false, 360, false, true},
                                         TestPageMode{false, 180, false, false},
                                         TestPageMode{false, 360, true, true},
                                         TestPageMode{true, 180, false, false},
                                         TestPageMode{true, 360, false, true}),
                         [](const auto& info) {
                             // GoogleTest allows just letters, digits and underscores in these
                             // names and wants them unique, so the parts are joined without
                             // blanks, as in Portrait360HighSpeedSoftFont.
                             const TestPageMode& m = info.param;
                             return std::string(m.landscape ? "Landscape" : "Portrait") +
                                    std::to_string(m.dpi) + (m.highSpeed ? "HighSpeed" : "") +
                                    (m.softFont ? "SoftFont" : "");
                         });

}  // namespace
