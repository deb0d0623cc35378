// Soft-font download on an enabled device with an open page: the data file
// of a catalogue row sent behind the download command, glyphs left out by
// the code page's glyph-present table, refusals of files that cannot be
// opened, read or trusted, and the downloads the text queue asks for.
#include <cstring>
#include <string>
#include <vector>

#include "fonts/catalogue.h"
#include "fonts/devfont.h"
#include "output/download.h"
#include "output/text_queue.h"
#include "platform/kernel/kernel.h"
#include "tests/output/device_fixture.h"

namespace {

const std::string kDownload = Bytes({0x1B, 0x3D, 0x00, 0x00});

struct Glyph {
    int code;
    int width;         // the width byte
    int columns = -1;  // columns of data in the file; -1: as the width says
};

std::string Record(const Glyph& g) {
    const int columns = g.columns >= 0 ? g.columns : g.width;
    std::string bytes = Bytes({g.code, 0x5A, g.width, 0x77});
    for (int i = 0; i < 6 * columns; ++i) bytes.push_back(static_cast<char>(g.code + i));
    return bytes;
}

std::string Records(const std::vector<Glyph>& glyphs) {
    std::string s;
    for (const Glyph& g : glyphs) s += Record(g);
    return s;
}

// A data file of the glyphs; the length word counts them unless given.
std::string DataFile(const std::vector<Glyph>& glyphs, int length = -1) {
    const std::string records = Records(glyphs);
    const unsigned counted =
        length >= 0 ? static_cast<unsigned>(length) : static_cast<unsigned>(7 + records.size());
    return Bytes({0xA1, 0xA2}) + Word(counted) + Bytes({0x11, 0x22, 0x33, 0x44, 0x55, 0x6F, 0x77}) +
           records;
}

// The header as the download sends it.
std::string SentHeader(unsigned length) {
    return Bytes({0xA1, 0xA2}) + Word(length) + Bytes({0x11, 0x00, 0x00, 0x12, 0x34, 0x60, 0x77});
}

class DownloadTest : public DeviceOutputTest {
protected:
    void SetUp() override {
        DeviceOutputTest::SetUp();
        Enable();
        OpenJobAndPage();
        std::strncpy(pd_.pdFontPath, dir_.path().c_str(), sizeof pd_.pdFontPath - 1);
        pd_.pdLoadedFont = 0;
        ASSERT_EQ(FontCount, RESIDENT_FONTS);
        blocks_ = KernelLiveBlocks();
    }

    void TearDown() override {
        EXPECT_EQ(KernelOpenFiles(), 0u);
        DeviceOutputTest::TearDown();
    }

    void AddRow(WORD id, const char* file, BYTE codePage = FE_CP850) {
        ASSERT_LT(FontCount, FONT_CATALOGUE_SIZE);
        FONTENTRY row{};
        row.fePitch = 2;
        row.feFamily = 0x20;
        row.feCodePage = codePage;
        row.feWeight = 400;
        row.feGroup = FE_GROUP_SOFT;
        row.feAvail = FE_INSTALLED;
        row.feSoftFont = id;
        std::strcpy(row.feFaceName, "Script");
        std::strncpy(row.feFileName, file, sizeof row.feFileName - 1);
        FontCatalogue[FontCount++] = row;
    }

    void WriteFont(const std::string& name, const std::string& bytes) {
        WriteHostFile(dir_.File(name), bytes);
    }

    // Downloads and returns what reached the printer; the working block is
    // always released.
    std::string Download(uint16_t id) {
        DownloadSoftFont(&pd_, id);
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
        EXPECT_EQ(KernelOpenFiles(), 0u);
        return Sent();
    }

    unsigned blocks_ = 0;
};

TEST_F(DownloadTest, GlyphsWithoutAFlagAreLeftOut) {
    // Three glyphs ten columns wide, of which 0x20 has no glyph-present flag.
    const std::vector<Glyph> glyphs = {{0x41, 10}, {0x20, 10}, {0x42, 10}};
    const std::string file = DataFile(glyphs);
    ASSERT_EQ(file.substr(2, 2), Word(199));
    WriteFont("SCRIPT.SFP", file);
    AddRow(7, "SCRIPT.SFP");
    const std::string sent = Download(7);
    EXPECT_EQ(sent.size(), 143u);
    EXPECT_EQ(Hex(sent), Hex(kDownload + SentHeader(135) + Record(glyphs[0]) + Record(glyphs[2])));
    EXPECT_EQ(pd_.pdLoadedFont, 7);
}

TEST_F(DownloadTest, AllOrNoGlyphsPresent) {
    struct Case {
        const char* name;
        std::vector<Glyph> glyphs;
        std::vector<Glyph> kept;
    };
    const Case cases[] = {
        // The widest glyph fills the working block exactly.
        {"all present", {{0x41, 1}, {0x42, 60}, {0x7E, 7}}, {{0x41, 1}, {0x42, 60}, {0x7E, 7}}},
        {"none present", {{0x20, 3}, {0x7F, 2}, {0x00, 60}, {0xFF, 1}}, {}},
        {"no glyphs at all", {}, {}},
    };
    WORD id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(id) + ".SFP";
        WriteFont(name, DataFile(c.glyphs));
        AddRow(id, name.c_str());
        const std::string kept = Records(c.kept);
        EXPECT_EQ(Hex(Download(id)), Hex(kDownload + SentHeader(7 + kept.size()) + kept));
        EXPECT_EQ(pd_.pdLoadedFont, id);
        ++id;
    }
}

TEST_F(DownloadTest, CodePageFlagChoosesTheTable) {
    // 0x60 has a glyph in code page 437 only, 0xE4 in code page 850 only.
    const std::vector<Glyph> glyphs = {{0x60, 2}, {0xE4, 3}};
    WriteFont("CP.SFP", DataFile(glyphs));
    struct Case {
        BYTE flag;
        Glyph kept;
    };
    const Case cases[] = {{0, glyphs[0]}, {1, glyphs[1]}, {2, glyphs[1]}, {0xFF, glyphs[1]}};
    WORD id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(+c.flag);
        AddRow(id, "CP.SFP", c.flag);
        EXPECT_EQ(Hex(Download(id)),
                  Hex(kDownload + SentHeader(7 + Record(c.kept).size()) + Record(c.kept)));
        ++id;
    }
}

TEST_F(DownloadTest, LowerOfTwoRowsWithTheIdentifier) {
    WriteFont("FIRST.SFP", DataFile({{0x41, 1}}));
    WriteFont("SECOND.SFP", DataFile({{0x42, 2}}));
    AddRow(3, "OTHER.SFP");
    AddRow(5, "FIRST.SFP");
    AddRow(5, "SECOND.SFP");
    EXPECT_EQ(Hex(Download(5)), Hex(kDownload + SentHeader(7 + 10) + Record({0x41, 1})));
}

TEST_F(DownloadTest, FontThatCannotBeSentCountsAsLoaded) {
    // An outside file the escaping names would reach.
    WriteHostFile(dir_.File("OUTSIDE.SFP"), DataFile({{0x41, 1}}));
    mkdir(dir_.File("fonts").c_str(), 0700);
    std::strncpy(pd_.pdFontPath, dir_.File("fonts").c_str(), sizeof pd_.pdFontPath - 1);
    const char* names[] = {"MISSING.SFP",   "..", "..\\OUTSIDE.SFP", "../OUTSIDE.SFP",
                           "C:OUTSIDE.SFP", ""};
    WORD id = 40;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        AddRow(id, name);
        pd_.pdLoadedFont = 1;
        EXPECT_EQ(Hex(Download(id)), "");
        EXPECT_EQ(pd_.pdLoadedFont, id);
        ++id;
    }
    // Without a font directory there is nothing to open either.
    WriteFont("ROOTLESS.SFP", DataFile({{0x41, 1}}));
    AddRow(50, "ROOTLESS.SFP");
    pd_.pdFontPath[0] = '\0';
    EXPECT_EQ(Hex(Download(50)), "");
    EXPECT_EQ(pd_.pdLoadedFont, 50);
}

TEST_F(DownloadTest, NothingSentAndNotMarkedWithoutRowOrBlock) {
    WriteFont("F.SFP", DataFile({{0x41, 1}}));
    AddRow(6, "F.SFP");
    pd_.pdLoadedFont = 2;
    EXPECT_EQ(Download(9), "");  // no such row
    EXPECT_EQ(Download(0), "");  // no soft font at all
    KernelFailAllocation(1);
    EXPECT_EQ(Download(6), "");
    EXPECT_EQ(pd_.pdLoadedFont, 2);
    // The next attempt finds the block.
    EXPECT_EQ(Download(6).size(), 4u + 11 + 10);
    EXPECT_EQ(pd_.pdLoadedFont, 6);
}

TEST_F(DownloadTest, MalformedFilesAreNeverSent) {
    const std::vector<Glyph> two = {{0x41, 10}, {0x42, 10}};
    const std::string records = Records(two);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header cut short", DataFile({}).substr(0, 10)},
        {"length word below the header's 7", DataFile({}, 6)},
        {"length word past the file's end", DataFile(two, 7 + 3 * 64)},
        {"file ends inside a glyph", DataFile(two).substr(0, 11 + 64 + 30)},
        {"length word ends inside a record header", DataFile(two, 7 + 64 + 2) + "pad"},
        {"length word ends inside column data", DataFile(two, 7 + 64 + 30)},
        {"glyph 61 columns wide", DataFile({{0x41, 10}, {0x42, 61}})},
        {"glyph 255 columns wide", DataFile({{0x43, 255}})},
        // Laid out as the width loader reads it, 36 columns.
        {"width byte 0", DataFile({{0x41, 10}, {0x42, 0, 36}})},
        {"width byte 0 without columns", DataFile({{0x41, 0, 0}, {0x42, 10}})},
        {"length word 0xFFFF", DataFile(two, 0xFFFF)},
    };
    WORD id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = std::to_string(id) + ".SFP";
        WriteFont(name, c.file);
        AddRow(id, name.c_str());
        EXPECT_EQ(Hex(Download(id)), "");
        // Like a file that cannot be opened: not tried again.
        EXPECT_EQ(pd_.pdLoadedFont, id);
        ++id;
    }
}

TEST_F(DownloadTest, BytesAfterTheCountedLengthAreIgnored) {
    const std::vector<Glyph> glyphs = {{0x41, 2}};
    WriteFont("TAIL.SFP", DataFile(glyphs) + std::string(500, '\x42'));
    AddRow(8, "TAIL.SFP");
    EXPECT_EQ(Hex(Download(8)), Hex(kDownload + SentHeader(7 + 16) + Record(glyphs[0])));
}

TEST_F(DownloadTest, ReadFailures) {
    // Reads: 1 header, 2-4 record headers while counting; 5 header again,
    // then a record header and its columns for each glyph while sending.
    const std::vector<Glyph> glyphs = {{0x41, 10}, {0x42, 10}, {0x43, 10}};
    const std::string records = Records(glyphs);
    WriteFont("READ.SFP", DataFile(glyphs));
    AddRow(4, "READ.SFP");
    struct Case {
        const char* name;
        unsigned read;
        FileFault fault;
        size_t good;  // bytes that come from the file before zeros
    };
    const Case cases[] = {
        {"header while counting", 1, FileFault::Fail, 0},
        {"record while counting", 3, FileFault::Short, 0},
        {"header while sending", 5, FileFault::Fail, 0},
        {"first columns", 7, FileFault::Fail, 4},
        {"second record header", 8, FileFault::Short, 64},
        {"last columns", 11, FileFault::Short, 128 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pd_.pdLoadedFont = 9;
        KernelResetFileFaults();
        KernelFailFile(FileOp::Read, c.read, c.fault);
        const std::string sent = Download(4);
        if (c.read <= 5) {
            // Nothing went out: the next run in the font tries again.
            EXPECT_EQ(Hex(sent), "");
            EXPECT_EQ(pd_.pdLoadedFont, 9);
        } else {
            // The printer still gets every byte the header promised, as zeros
            // from the failure on, and the font it holds is not known.
            EXPECT_EQ(Hex(sent), Hex(kDownload + SentHeader(199) + records.substr(0, c.good) +
                                     Zeros(records.size() - c.good)));
            EXPECT_EQ(pd_.pdLoadedFont, 0);
        }
    }
    KernelResetFileFaults();
    EXPECT_EQ(Hex(Download(4)), Hex(kDownload + SentHeader(199) + records));
    EXPECT_EQ(pd_.pdLoadedFont, 4);
}

TEST_F(DownloadTest, WidthZeroIsReadAsWideByTheWidthLoaderAndNotSent) {
    WriteFont("ZERO.SFP", DataFile({{0x41, 0, 36}, {0x58, 20}}));
    AddRow(11, "ZERO.SFP");
    LoadSoftFontWidths(pd_.pdFontPath, "ZERO.SFP", 11);
    EXPECT_EQ(WidthSlots[WS_SOFTFONT].wsWidths[0x41], 36);
    EXPECT_EQ(WidthSlots[WS_SOFTFONT].wsWidths[0x58], 20);
    EXPECT_EQ(Download(11), "");
    EXPECT_EQ(pd_.pdLoadedFont, 11);
}

// ------------------------------------------------------ through the text queue

class DownloadByTextTest : public DownloadTest {
protected:
    DEVFONT Font(int command, int softFont) {
        DEVFONT font;
        std::memset(&font, 0, sizeof font);
        font.extra.fxCommand = static_cast<BYTE>(command);
        font.extra.fxPitch = command == 12 ? 1 : 0;
        font.extra.fxSoftFont = static_cast<WORD>(softFont);
        return font;
    }
    void Run(const char* text, const DEVFONT& font) {
        ASSERT_EQ(QueueTextRun(&pd_, reinterpret_cast<const BYTE*>(text),
                               static_cast<int16_t>(std::strlen(text)), 0, 0, 0, 0, &font),
                  0);
        EmitQueuedText(&pd_, 48);
        pd_.pdTextUsed = 0;
    }
};

TEST_F(DownloadByTextTest, RunsDownloadTheirFontOnlyWhenItChanges) {
    const std::vector<Glyph> glyphs = {{0x41, 1}};
    WriteFont("SEVEN.SFP", DataFile(glyphs));
    AddRow(7, "SEVEN.SFP");
    AddRow(8, "EIGHT.SFP");                                        // not there yet
    const std::string selectSoft = Bytes({0x1B, 0x49, 0x07});      // entry 21
    const std::string selectResident = Bytes({0x1B, 0x49, 0x02});  // entry 12
    const std::string download = kDownload + SentHeader(7 + 10) + Record(glyphs[0]);

    // A resident run never downloads, whatever the printer holds.
    pd_.pdLoadedFont = 9;
    Run("r", Font(12, 0));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + selectResident + "r"));
    EXPECT_EQ(pd_.pdLoadedFont, 9);

    // The first run in soft font 7 sends it after the head move and before
    // the font selection; the next one does not.
    Run("A", Font(21, 7));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + download + selectSoft + "A"));
    EXPECT_EQ(pd_.pdLoadedFont, 7);
    Run("AA", Font(21, 7));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + "AA"));

    // Font 8's file is missing: nothing is sent, and once marked it is not
    // looked for again, even when the file has appeared meanwhile.
    Run("B", Font(21, 8));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + "B"));
    EXPECT_EQ(pd_.pdLoadedFont, 8);
    WriteFont("EIGHT.SFP", DataFile(glyphs));
    Run("B", Font(21, 8));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + "B"));

    // Back to font 7: downloaded again.
    Run("A", Font(21, 7));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + download + "A"));
}

}  // namespace

namespace {

// Every way a font misses the printer is noted in pdFlags for the program;
// a font sent whole notes nothing, and the band flags stay as they were.
TEST_F(DownloadTest, AFontNotSentIsNotedForTheProgram) {
    WriteFont("GOOD.SFP", DataFile({{0x41, 2}}));
    WriteFont("BAD.SFP", DataFile({{0x41, 61}}));
    AddRow(1, "GOOD.SFP");
    AddRow(2, "MISSING.SFP");
    AddRow(3, "BAD.SFP");
    struct Case {
        const char* name;
        WORD id;
        bool failAllocation;
        bool noted;
    };
    const Case cases[] = {
        {"sent whole", 1, false, false},    {"missing file", 2, false, true},
        {"malformed file", 3, false, true}, {"no working block", 1, true, true},
        {"no such row", 9, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pd_.pdFlags = PDF_TEXT;
        pd_.pdLoadedFont = 0;
        if (c.failAllocation) KernelFailAllocation(1);
        Download(c.id);
        KernelResetMemoryFaults();
        EXPECT_EQ((pd_.pdFlags & PDF_FONT_NOT_SENT) != 0, c.noted);
        EXPECT_NE(pd_.pdFlags & PDF_TEXT, 0);
    }
}

}  // namespace
