// The font catalogue and its tables: resident rows, pitches, translation,
// glyph-present and width tables, record templates, and the loaders of the
// soft-font rows and of a soft font's widths.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/environment.h"
#include "fonts/catalogue.h"
#include "platform/kernel/kernel.h"
#include "tests/support/bytes.h"
#include "tests/support/test_support.h"

namespace {

// ------------------------------------------------------------- test files

struct IndexEntry {
    // The numeric fields hold the hexadecimal text that goes into the index, so a test can also
    // store digits that do not parse. An entry left at its defaults becomes a catalogue row with
    // pitch 2, family 0x20, weight 400 and id 1.
    std::string face = "Roman";
    std::string file = "ROMAN.SFP";
    // The high digit is the family and the low digit the pitch: "31" ends up as feFamily 0x30 with
    // fePitch 1, "30" as family 0x30 with pitch 0.
    std::string pitchFamily = "22";
    std::string italic = "00";
    // Hexadecimal as well: 0x0190 is 400, and the 02BC used further down is 700.
    std::string weight = "0190";
    std::string codePage = "0352";  // 850
    std::string fontId = "0001";
    std::string description = "Roman PS";
};

// The count is passed as text and not derived from the entries, so a test can promise more entries
// than follow, or give a count that is not a number.
std::string IndexText(const std::vector<IndexEntry>& entries, const std::string& count,
                      const std::string& header = "[RX-40j]") {
    std::string text = header + "\r\n" + count + "\r\n";
    // Each entry takes eight lines. The description goes first although it is the last member, so
    // the order of this list, not that of the struct, is the file format.
    for (const IndexEntry& e : entries)
        for (const std::string* line : {&e.description, &e.face, &e.file, &e.pitchFamily, &e.italic,
                                        &e.weight, &e.codePage, &e.fontId})
            text += *line + "\r\n";
    return text;
}

// Two hexadecimal digits, not decimal: 25 entries give "19".
std::string IndexText(const std::vector<IndexEntry>& entries) {
    return IndexText(entries, HexDigits(static_cast<unsigned>(entries.size()), 2));
}

// One glyph record of a data file. columns is the number of columns whose
// data is written; by default the width (36 for a width byte of 0).
struct Glyph {
    // The member order matters because the tests build glyphs by position: {0x42, 20, 19} is code
    // 0x42 with a width byte of 20 but data for 19 columns.
    BYTE code;
    BYTE width;
    int columns = -1;
};

// A record is a four-byte header followed by six bytes per column, so width 10 gives 4 + 60 = 64
// bytes. Setting columns apart from the width makes a record whose data does not match its header.
std::string GlyphBytes(const Glyph& g) {
    int columns = g.columns >= 0 ? g.columns : (g.width == 0 ? 36 : g.width);
    // The braces build the string from a list of characters, which keeps the zero bytes. A string
    // literal without a length would end at the first of them.
    std::string bytes{static_cast<char>(g.code), '\0', static_cast<char>(g.width), '\0'};
    // Parentheses are needed here, since braces would make a two-character string of the count and
    // the filler.
    bytes += std::string(static_cast<size_t>(6 * columns), '\x5A');
    return bytes;
}

// A data file of the glyphs; the length word counts them unless given.
std::string DataFile(const std::vector<Glyph>& glyphs, int length = -1) {
    // The file is two zero bytes, the length word, seven more header bytes and then the records.
    // The length word counts the seven bytes and the records but not the four bytes before them:
    // widths 10 and 20 give 7 + 64 + 124 = 195 in a file of 199 bytes.
    std::string records;
    for (const Glyph& g : glyphs) records += GlyphBytes(g);
    unsigned counted =
        length >= 0 ? static_cast<unsigned>(length) : static_cast<unsigned>(7 + records.size());
    // The explicit size 2 keeps the two zero bytes, which would otherwise end the literal at once
    // and shift the length word to the front.
    return std::string("\x00\x00", 2) + Word(counted) + std::string(7, '\x01') + records;
}

// ------------------------------------------------------------------ fixture

class CatalogueTest : public DriverTest {
protected:
    // The baseline is taken after the base class has set up, so blocks that it allocates are not
    // charged to the test.
    void SetUp() override {
        DriverTest::SetUp();
        blocks_ = KernelLiveBlocks();
    }
    // These checks run after each test of the fixture, also one that an ASSERT ended early: a
    // loader must have closed its files and released its blocks on its error paths too. They come
    // before the base class tears down its own state.
    void TearDown() override {
        KernelSetDrive('F', "");
        EXPECT_EQ(KernelOpenFiles(), 0u);
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
        DriverTest::TearDown();
    }

    // Zeroing the structure first leaves the last byte of the path as a terminator, because
    // strncpy copies at most one byte less than the field. A longer path is cut without notice.
    // The default selection 1 matches the default id of an IndexEntry.
    ENVIRONMENT Environment(const std::string& fontPath, int16_t selectFont = 1) const {
        ENVIRONMENT env;
        std::memset(&env, 0, sizeof env);
        std::strncpy(env.dxFontPath, fontPath.c_str(), sizeof env.dxFontPath - 1);
        env.dxSelectFont = selectFont;
        return env;
    }

    void WriteIndex(const std::string& text) { WriteHostFile(dir_.File("RX40J.DFI"), text); }

    // Loads the catalogue from the scratch directory's index file.
    void Load(int16_t selectFont = 1) {
        ENVIRONMENT env = Environment(dir_.path(), selectFont);
        LoadSoftFontCatalogue(&env);
    }

    // The directory and the name go in separately because the loader joins them itself. The id is
    // what LoadedWidthFont shows after a load that went through.
    void LoadWidths(const std::string& name, WORD fontId) {
        LoadSoftFontWidths(dir_.path().c_str(), name.c_str(), fontId);
    }

    // Compares the whole slot byte for byte, so a change to a width, an average or a maximum shows
    // without naming the fields.
    static bool SameSlot(const WIDTHSLOT& a, const WIDTHSLOT& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    unsigned blocks_ = 0;
};

// ------------------------------------------------------------------ tables

TEST_F(CatalogueTest, ResidentRowsAndPitchTable) {
    // The unary plus, used on fields throughout, promotes a byte to int, so that a failure prints
    // a number and not a character.
    const FONTENTRY& fixed = FontCatalogue[0];
    EXPECT_EQ(+fixed.fePitch, 1);
    EXPECT_EQ(+fixed.feFamily, 0x30);
    EXPECT_EQ(+fixed.feItalic, 0);
    EXPECT_EQ(+fixed.feCodePage, 1);
    EXPECT_EQ(+fixed.feWeight, 400);
    EXPECT_EQ(+fixed.feGroup, 0);
    EXPECT_EQ(+fixed.feReserved, 0);
    // Resident rows carry 1 here. Rows from the index carry 2, or 4 when their id is the selected
    // one.
    EXPECT_EQ(+fixed.feAvail, 1);
    EXPECT_EQ(+fixed.feSoftFont, 0);
    EXPECT_STREQ(fixed.feFaceName, "Courier");
    EXPECT_STREQ(fixed.feFileName, "");
    const FONTENTRY& proportional = FontCatalogue[1];
    EXPECT_EQ(+proportional.fePitch, 2);
    EXPECT_EQ(+proportional.feFamily, 0x20);
    EXPECT_EQ(+proportional.feCodePage, 1);
    EXPECT_EQ(+proportional.feWeight, 400);
    EXPECT_EQ(+proportional.feAvail, 1);
    EXPECT_STREQ(proportional.feFaceName, "Courier");
    EXPECT_STREQ(proportional.feFileName, "");

    // One expected row per pitch: the suffix, then the widths and the corrections at 360 and 180
    // dots per inch.
    struct Row {
        const char* suffix;
        WORD w360, w180, c360, c180;
    };
    // The widths are the density divided by the pitch, rounded to the nearest dot: 360 / 17 = 21.2
    // is held as 21 and 180 / 17 = 10.6 as 11. The proportional row has no fixed width and holds
    // zeros. Every suffix is three characters long, which the limit on base names relies on.
    const Row rows[PITCH_COUNT] = {{" PS", 0, 0, 0, 0},
                                   {" 10", 36, 18, 0, 0},
                                   {" 12", 30, 15, 0, 0},
                                   {" 17", 21, 11, 0, 47},
                                   {"  5", 72, 36, 0, 0}};
    for (int p = 0; p < PITCH_COUNT; ++p) {
        SCOPED_TRACE(p);
        EXPECT_STREQ(PitchTable[p].ptSuffix, rows[p].suffix);
        EXPECT_EQ(+PitchTable[p].ptWidth360, rows[p].w360);
        EXPECT_EQ(+PitchTable[p].ptWidth180, rows[p].w180);
        EXPECT_EQ(+PitchTable[p].ptCorrection360, rows[p].c360);
        EXPECT_EQ(+PitchTable[p].ptCorrection180, rows[p].c180);
    }
    // A full face name is the base name with the suffix appended. Pitch 5 has two blanks because
    // its suffix is padded to the common length.
    EXPECT_EQ(std::string(FontCatalogue[0].feFaceName) + PitchTable[4].ptSuffix, "Courier  5");
}

TEST_F(CatalogueTest, TranslationTablesShareTheLowCodes) {
    // With 256 entries each, a table can be indexed by any byte without a range check.
    static_assert(sizeof AnsiTo437 == 256 && sizeof AnsiTo850 == 256);
    for (int c = 0; c < 0xA0; ++c) {
        SCOPED_TRACE(c);
        // The order of the tests settles the ranges: controls become a blank, 0x20 to 0x7E stay as
        // they are, the two curly single quotes become an apostrophe, and what is left, such as
        // 0x7F or 0x80, becomes an underscore.
        BYTE expected = c < 0x20                 ? 0x20
                        : c <= 0x7E              ? static_cast<BYTE>(c)
                        : c == 0x91 || c == 0x92 ? 0x27
                                                 : 0x5F;
        EXPECT_EQ(AnsiTo437[c], expected);
        EXPECT_EQ(AnsiTo850[c], expected);
    }
    // Spot values.
    EXPECT_EQ(AnsiTo437[0x09], 0x20);
    EXPECT_EQ(AnsiTo850[0x09], 0x20);
    EXPECT_EQ(AnsiTo437[0x80], 0x5F);
    EXPECT_EQ(AnsiTo850[0x80], 0x5F);
    // Both code pages have e-acute at the same place, so the tables agree here.
    EXPECT_EQ(AnsiTo437[0xE9], 0x82);
    EXPECT_EQ(AnsiTo850[0xE9], 0x82);
    // Code page 437 has no capital A with grave accent, so the plain letter A stands in, while 850
    // has the character itself at 0xB7.
    EXPECT_EQ(AnsiTo437[0xC0], 0x41);
    EXPECT_EQ(AnsiTo850[0xC0], 0xB7);
}

TEST_F(CatalogueTest, TranslationTablesMatchThePrintedRows) {
    struct Row {
        const ByteTable* table;
        int first;
        BYTE codes[16];
    };
    // Each row lists the entries of 16 consecutive ANSI codes from first on. In the 437 row
    // starting at 0xD0, codes[2] belongs to 0xD2, an accented capital O, and is the plain letter
    // 0x4F.
    const Row rows[] = {
        {&AnsiTo437,
         0xA0,
         {0x20, 0xAD, 0x9B, 0x9C, 0x2A, 0x9D, 0x7C, 0x15, 0x22, 0x63, 0xA6, 0xAE, 0xAA, 0x2D, 0x72,
          0x5F}},
        {&AnsiTo437,
         0xD0,
         {0x44, 0xA5, 0x4F, 0x4F, 0x4F, 0x4F, 0x99, 0x5F, 0x4F, 0x55, 0x55, 0x55, 0x9A, 0x59, 0x5F,
          0xE1}},
        {&AnsiTo437,
         0xF0,
         {0xEB, 0xA4, 0x95, 0xA2, 0x93, 0x6F, 0x94, 0x5F, 0x6F, 0x97, 0xA3, 0x96, 0x81, 0x79, 0x5F,
          0x98}},
        {&AnsiTo850,
         0xB0,
         {0xF8, 0xF1, 0xFD, 0xFC, 0x27, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3,
          0xA8}},
        {&AnsiTo850,
         0xC0,
         {0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7,
          0xD8}},
        {&AnsiTo850,
         0xF0,
         {0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE8,
          0x98}},
    };
    for (const Row& row : rows)
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(row.first + k);
            EXPECT_EQ((*row.table)[row.first + k], row.codes[k]);
        }
    // The E_ rows differ only where 437 has no a-tilde.
    for (int c = 0xE0; c <= 0xEF; ++c) {
        if (c != 0xE3) {
            EXPECT_EQ(AnsiTo437[c], AnsiTo850[c]) << c;
        }
    }
    // The plain letter a replaces a-tilde in 437; code page 850 has the accented letter at 0xC6.
    EXPECT_EQ(AnsiTo437[0xE3], 0x61);
    EXPECT_EQ(AnsiTo850[0xE3], 0xC6);
}

TEST_F(CatalogueTest, GlyphPresentTables) {
    // Adding up the entries counts the glyphs only if each entry is 0 or 1, so the lambda checks
    // that on the way.
    auto count = [](const ByteTable& t) {
        int n = 0;
        for (BYTE b : t) {
            EXPECT_LE(b, 1);
            n += b;
        }
        return n;
    };
    // The total catches a stray or lost entry that the spot checks below do not touch. 144 fits
    // the runs 0x21-0x7E, 0x80-0x9D, 0xA0-0xA3, 0xA6-0xA8 and 0xAB-0xAF, which are 94 + 30 + 4 + 3
    // + 5 = 136 codes, plus the eight single codes from 0xB8 on.
    EXPECT_EQ(count(GlyphPresent437), 144);
    EXPECT_EQ(count(GlyphPresent850), 133);
    // Ends of ranges and the gaps between them.
    for (int c : {0x21, 0x7E, 0x80, 0x9D, 0xA0, 0xA3, 0xA6, 0xA8, 0xAB, 0xAF, 0xB8, 0xE1, 0xE6,
                  0xEB, 0xF1, 0xF8, 0xFA, 0xFD})
        EXPECT_EQ(GlyphPresent437[c], 1) << c;
    // The blank 0x20 counts as absent, as do the codes just outside the runs, so a run that is one
    // code too long fails here.
    for (int c :
         {0x00, 0x20, 0x7F, 0x9E, 0x9F, 0xA4, 0xA5, 0xA9, 0xAA, 0xB0, 0xB7, 0xB9, 0xE0, 0xFE, 0xFF})
        EXPECT_EQ(GlyphPresent437[c], 0) << c;
    // The 850 table has gaps of a single code, such as 0x60 between 0x5F and 0x61, or 0x8D between
    // 0x8C and 0x8E, so both neighbours of such a gap are checked.
    for (int c :
         {0x21, 0x5F, 0x61, 0x7E, 0x80, 0x8C, 0x8E, 0x8F, 0x91, 0x94, 0x96, 0x9B, 0x9D, 0x9F,
          0xA0, 0xA4, 0xA5, 0xC6, 0xC7, 0xD1, 0xD3, 0xD8, 0xE1, 0xE4, 0xE5, 0xE7, 0xE8})
        EXPECT_EQ(GlyphPresent850[c], 1) << c;
    for (int c : {0x20, 0x60, 0x7F, 0x8D, 0x90, 0x95, 0x9C, 0x9E, 0xA1, 0xA3, 0xA6, 0xC5,
                  0xC8, 0xD0, 0xD2, 0xD4, 0xD7, 0xE0, 0xE2, 0xE3, 0xE6, 0xE9, 0xFF})
        EXPECT_EQ(GlyphPresent850[c], 0) << c;
}

TEST_F(CatalogueTest, WidthSlots) {
    const WIDTHSLOT& cp437 = WidthSlots[0];
    const WIDTHSLOT& cp850 = WidthSlots[1];
    // Printed rows 4_ and D_ of the code-page 850 slot.
    const BYTE row4[16] = {30, 42, 42, 42, 42, 36, 36, 42, 42, 24, 30, 42, 36, 42, 42, 42};
    const BYTE rowD[16] = {36, 42, 36, 36, 36, 18, 24, 24, 24, 30, 30, 30, 30, 30, 24, 30};
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(+cp850.wsWidths[0x40 + k], row4[k]) << k;
        EXPECT_EQ(+cp850.wsWidths[0xD0 + k], rowD[k]) << k;
    }
    EXPECT_EQ(+cp850.wsWidths[0x00], 30);
    EXPECT_EQ(+cp850.wsWidths[0x26], 36);
    EXPECT_EQ(+cp850.wsWidths[0x27], 18);
    // This is the width of the letter X, the same 42 that the slot gives as its average. The
    // soft-font tests below depend on that link.
    EXPECT_EQ(+cp850.wsWidths[0x58], 42);
    EXPECT_EQ(+cp850.wsWidths[0x69], 18);
    EXPECT_EQ(+cp850.wsWidths[0xFF], 30);

    // The code-page 437 slot differs exactly at the listed codes.
    struct CodeWidth {
        int code;
        BYTE width;
    };
    // These are the 437 widths at the codes where the slots may differ. For 0xD1 it is 30, against
    // 42 in the 850 row above.
    const CodeWidth differences[] = {
        {0x9D, 30}, {0x9E, 42}, {0xB5, 30}, {0xB6, 30}, {0xB7, 30}, {0xC7, 30},
        {0xD0, 30}, {0xD1, 30}, {0xD2, 30}, {0xD3, 30}, {0xD4, 30}, {0xD5, 30},
        {0xD6, 30}, {0xD7, 30}, {0xD8, 30}, {0xDE, 30}, {0xE0, 30}, {0xE2, 36},
        {0xE3, 36}, {0xE4, 42}, {0xE5, 36}, {0xE7, 30}, {0xEB, 30}, {0xEC, 30},
    };
    // Marks the listed codes, so that the loop below can demand equal widths at all the others.
    std::vector<bool> listed(256, false);
    for (const CodeWidth& d : differences) {
        listed[d.code] = true;
        EXPECT_EQ(+cp437.wsWidths[d.code], d.width) << d.code;
    }
    int differing = 0;
    for (int c = 0; c < 256; ++c) {
        if (cp437.wsWidths[c] != cp850.wsWidths[c]) ++differing;
        if (!listed[c]) {
            EXPECT_EQ(+cp437.wsWidths[c], cp850.wsWidths[c]) << c;
        }
    }
    // Some listed codes happen to hold the same width in both.
    EXPECT_GT(differing, 0);

    // The average and the maximum at 180 dots per inch are half of those at 360: 42 becomes 21.
    for (int s = 0; s < WIDTH_SLOTS; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(+WidthSlots[s].wsAvg360, 42);
        EXPECT_EQ(+WidthSlots[s].wsAvg180, 21);
        EXPECT_EQ(+WidthSlots[s].wsMax360, 42);
        EXPECT_EQ(+WidthSlots[s].wsMax180, 21);
    }
}

TEST_F(CatalogueTest, StructureTemplates) {
    struct Density {
        int16_t res, height, ascent, descent, leading;
    };
    // Both densities describe the same 12-point size: 60 dots at 360 per inch and 30 at 180 are
    // each a sixth of an inch. Halving the ascent 45 gives 22.5, held as 23, and the descent is
    // then 7 and not 8 so that the two still add up to 30.
    const Density densities[2] = {{360, 60, 45, 15, 10}, {180, 30, 23, 7, 5}};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(d);
        const Density& x = densities[d];
        // Index 0 is the 360 density and index 1 the 180 one in all four template arrays.
        const LOGFONT& lf = LogFontTemplate[d];
        EXPECT_EQ(+lf.lfHeight, x.height);
        EXPECT_EQ(+lf.lfWidth, 0);
        EXPECT_EQ(+lf.lfEscapement, 0);
        EXPECT_EQ(+lf.lfUnderline, 0);
        EXPECT_EQ(+lf.lfCharSet, ANSI_CHARSET);
        EXPECT_EQ(+lf.lfOutPrecision, 2);
        EXPECT_EQ(+lf.lfClipPrecision, 1);
        EXPECT_EQ(+lf.lfQuality, 0);
        EXPECT_STREQ(lf.lfFaceName, "");

        const TEXTMETRIC& tm = TextMetricTemplate[d];
        EXPECT_EQ(+tm.tmHeight, x.height);
        EXPECT_EQ(+tm.tmAscent, x.ascent);
        EXPECT_EQ(+tm.tmDescent, x.descent);
        // Rounding the ascent and the descent apart from each other could break this sum, so it is
        // checked besides the single values.
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, +tm.tmHeight);
        EXPECT_EQ(+tm.tmInternalLeading, 0);
        EXPECT_EQ(+tm.tmExternalLeading, x.leading);
        EXPECT_EQ(+tm.tmFirstChar, 0x20);
        EXPECT_EQ(+tm.tmLastChar, 0xFF);
        EXPECT_EQ(+tm.tmDefaultChar, 0);
        EXPECT_EQ(+tm.tmBreakChar, 0);
        EXPECT_EQ(+tm.tmCharSet, 0);
        EXPECT_EQ(+tm.tmOverhang, 0);
        EXPECT_EQ(+tm.tmDigitizedAspectX, x.res);
        EXPECT_EQ(+tm.tmDigitizedAspectY, x.res);

        const TEXTXFORM& tx = TextXFormTemplate[d];
        EXPECT_EQ(+tx.txfHeight, x.height);
        EXPECT_EQ(+tx.txfUnderline, 0);
        EXPECT_EQ(+tx.txfStrikeOut, 0);
        EXPECT_EQ(+tx.txfOutPrecision, 2);
        EXPECT_EQ(+tx.txfClipPrecision, 1);
        EXPECT_EQ(+tx.txfAccelerator, 0x0001);
        EXPECT_EQ(+tx.txfOverhang, 0);

        const FONTINFO& fi = FontInfoTemplate[d].fi;
        EXPECT_EQ(+fi.dfType, 0x0084);
        EXPECT_EQ(+fi.dfPoints, 12);
        EXPECT_EQ(+fi.dfVertRes, x.res);
        EXPECT_EQ(+fi.dfHorizRes, x.res);
        EXPECT_EQ(+fi.dfAscent, x.ascent);
        EXPECT_EQ(+fi.dfInternalLeading, 0);
        EXPECT_EQ(+fi.dfExternalLeading, x.leading);
        EXPECT_EQ(+fi.dfPixHeight, x.height);
        EXPECT_EQ(+fi.dfPixWidth, 0);
        EXPECT_EQ(+fi.dfCharSet, 0);
        EXPECT_EQ(+fi.dfFirstChar, 0x20);
        EXPECT_EQ(+fi.dfLastChar, 0xFF);
        EXPECT_EQ(+fi.dfDefaultChar, 0);
        EXPECT_EQ(+fi.dfBreakChar, 0);
        EXPECT_EQ(+fi.dfWidthBytes, 0);
        EXPECT_EQ(+fi.dfDevice, 0u);
        EXPECT_EQ(+fi.dfFace, 0u);
        EXPECT_EQ(+fi.dfBitsPointer, 0u);
        EXPECT_EQ(+fi.dfBitsOffset, 0u);
        EXPECT_EQ(+fi.dfFlags, 0u);
        EXPECT_EQ(+fi.dfColorPointer, 0u);
        for (BYTE b : FontInfoTemplate[d].fiReserved) EXPECT_EQ(b, 0);
    }
}

// -------------------------------------------------------------- catalogue

TEST_F(CatalogueTest, OnlyResidentRowsWithoutAUsableIndex) {
    // Each case spoils one condition for reading the index and expects the two resident rows
    // alone.
    struct Case {
        const char* what;
        std::string index;  // empty: no index file
        bool withPath;
    };
    const Case cases[] = {
        {"no font directory", IndexText({IndexEntry{}}), false},
        {"no index file", "", true},
        {"header in another case", IndexText({IndexEntry{}}, "01", "[rx-40j]"), true},
        {"header with more text", IndexText({IndexEntry{}}, "01", "[RX-40j] x"), true},
        {"count 00", IndexText({IndexEntry{}}, "00"), true},
        {"count not hexadecimal", IndexText({IndexEntry{}}, "G1"), true},
        {"count line missing", "[RX-40j]\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The index of the case before must go, or the case without a file would find it.
        std::remove(dir_.File("RX40J.DFI").c_str());
        if (!c.index.empty()) WriteIndex(c.index);
        ResetDriverGlobals();
        // In the first case a well-formed index lies in the scratch directory, so the missing path
        // alone must account for the result.
        ENVIRONMENT env = Environment(c.withPath ? dir_.path() : "");
        LoadSoftFontCatalogue(&env);
        EXPECT_EQ(FontCount, 2);
        EXPECT_EQ(KernelOpenFiles(), 0u);
    }
}

TEST_F(CatalogueTest, EntriesBecomeSoftFontRowsInFileOrder) {
    // This entry carries the id that Load(7) selects, and its numbers are hexadecimal: 0x02BC is
    // weight 700 and 0x01B5 is code page 437.
    IndexEntry fixed;
    fixed.face = "Gothic";
    fixed.file = "GOTHIC.SFP";
    fixed.pitchFamily = "31";
    fixed.italic = "01";
    fixed.weight = "02BC";
    fixed.codePage = "01B5";  // 437
    fixed.fontId = "0007";
    IndexEntry proportional;  // 0x22, 850, id 1
    // Pitch digit 0 and code page 860, which is neither of the two supported ones, show how
    // unusual values are stored. The id ABCD has its top bit set and must come back unsigned.
    IndexEntry pitchZero;
    pitchZero.face = "Script";
    pitchZero.file = "SCRIPT.SFP";
    pitchZero.pitchFamily = "30";
    pitchZero.codePage = "035C";  // 860
    pitchZero.fontId = "ABCD";
    WriteIndex(IndexText({fixed, proportional, pitchZero}));
    Load(7);

    // Two resident rows and three entries. ASSERT ends the test here on a wrong count, before rows
    // that were not filled are looked at.
    ASSERT_EQ(FontCount, 5);
    const FONTENTRY& a = FontCatalogue[2];
    EXPECT_EQ(+a.fePitch, 1);
    EXPECT_EQ(+a.feFamily, 0x30);
    EXPECT_EQ(+a.feItalic, 1);
    // 437 is stored as 0 and 850 as 1, the same numbers that index the width slots.
    EXPECT_EQ(+a.feCodePage, 0);
    EXPECT_EQ(+a.feWeight, 700);
    EXPECT_EQ(+a.feGroup, 2);
    EXPECT_EQ(+a.feReserved, 0);
    EXPECT_EQ(+a.feAvail, 4);
    EXPECT_EQ(+a.feSoftFont, 7);
    EXPECT_STREQ(a.feFaceName, "Gothic");
    EXPECT_STREQ(a.feFileName, "GOTHIC.SFP");

    const FONTENTRY& b = FontCatalogue[3];
    EXPECT_EQ(+b.fePitch, 2);
    EXPECT_EQ(+b.feFamily, 0x20);
    EXPECT_EQ(+b.feItalic, 0);
    EXPECT_EQ(+b.feCodePage, 1);
    EXPECT_EQ(+b.feWeight, 400);
    EXPECT_EQ(+b.feAvail, 2);
    EXPECT_EQ(+b.feSoftFont, 1);
    EXPECT_STREQ(b.feFaceName, "Roman");

    const FONTENTRY& c = FontCatalogue[4];
    EXPECT_EQ(+c.fePitch, 0);
    EXPECT_EQ(+c.feFamily, 0x30);
    // 860 is stored like 850: a code page other than 437 falls to 1 here.
    EXPECT_EQ(+c.feCodePage, 1);
    EXPECT_EQ(+c.feSoftFont, 0xABCD);
    EXPECT_EQ(+c.feAvail, 2);
    EXPECT_STREQ(c.feFileName, "SCRIPT.SFP");

    // The resident rows stay as they were.
    EXPECT_STREQ(FontCatalogue[0].feFaceName, "Courier");
    EXPECT_EQ(+FontCatalogue[0].feAvail, 1);
    EXPECT_EQ(+FontCatalogue[1].fePitch, 2);
}

TEST_F(CatalogueTest, EveryEntryWithTheSelectedIdIsOffered) {
    // The two entries with the same id stand on either side of another one, so a search that
    // stopped at the first match would miss the last row.
    IndexEntry first, second, other;
    first.fontId = second.fontId = "0012";
    other.fontId = "0013";
    WriteIndex(IndexText({first, other, second}));
    // The ids in the index are hexadecimal, so "0012" matches 0x12, which is 18.
    Load(0x12);
    ASSERT_EQ(FontCount, 5);
    EXPECT_EQ(+FontCatalogue[2].feAvail, 4);
    EXPECT_EQ(+FontCatalogue[3].feAvail, 2);
    EXPECT_EQ(+FontCatalogue[4].feAvail, 4);

    // No selection offers none.
    Load(0);
    ASSERT_EQ(FontCount, 5);
    // No entry has the id 0, so all three rows keep the plain 2 of an unselected soft font.
    for (int r = 2; r < 5; ++r) EXPECT_EQ(+FontCatalogue[r].feAvail, 2) << r;
}

TEST_F(CatalogueTest, AnEntryCutShortOrMalformedEndsTheRows) {
    IndexEntry a, b, bad;
    a.fontId = "0001";
    b.fontId = "0002";
    // The X makes the weight unreadable while the other fields stay valid, so this one number must
    // end the rows.
    bad.weight = "01X0";
    struct Case {
        const char* what;
        std::string index;
        WORD rows;
    };
    // The count says three while two entries follow. The case that cuts six characters removes the
    // last id line, four digits and the line end, which leaves one complete entry.
    std::string full = IndexText({a, b}, "03");
    const Case cases[] = {
        // The count promises a third entry that is not there.
        {"count above the entries", full, 4},
        // The second entry loses its last line.
        {"entry cut short", full.substr(0, full.size() - 6), 3},
        {"non-hexadecimal number", IndexText({a, bad, b}), 3},
        {"file name leaving the directory", IndexText({a, IndexEntry{.file = "..\\X.SFP"}, b}), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteIndex(c.index);
        Load();
        // The rows include the two resident ones, so 3 means one entry was kept. In the last two
        // cases a valid entry follows the bad one and is still not taken up.
        EXPECT_EQ(FontCount, c.rows);
        EXPECT_EQ(+FontCatalogue[2].feSoftFont, 1);
        EXPECT_EQ(KernelOpenFiles(), 0u);
    }
}

TEST_F(CatalogueTest, EntriesBeyondTheRoomAreIgnored) {
    std::vector<IndexEntry> entries(25);
    for (size_t k = 0; k < entries.size(); ++k) {
        // Ids run from 0001 to 0019 hexadecimal, one above the index of the entry, so a row can be
        // traced back to its entry.
        entries[k].fontId = "00" + HexDigits(static_cast<unsigned>(k + 1), 2);
        entries[k].face = "Face" + std::to_string(k);
    }
    WriteIndex(IndexText(entries));
    Load();
    ASSERT_EQ(FontCount, FONT_CATALOGUE_SIZE);
    for (int r = 2; r < FONT_CATALOGUE_SIZE; ++r) {
        // Row r holds entry r - 2, whose id is r - 1: row 2 has id 1 and the name Face0. The first
        // entries fill the room and the later ones are dropped.
        EXPECT_EQ(+FontCatalogue[r].feSoftFont, r - 1) << r;
        EXPECT_EQ(std::string(FontCatalogue[r].feFaceName), "Face" + std::to_string(r - 2)) << r;
    }
}

TEST_F(CatalogueTest, LongNamesAreCutToTheirFields) {
    IndexEntry e;
    // The 40 characters are cut twice: to 31 by the reader and then to 28 in the row.
    e.face = std::string(40, 'F');          // the index reader keeps 31
    e.file = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // and 13 of these
    WriteIndex(IndexText({e}));
    Load();
    ASSERT_EQ(FontCount, 3);
    // The base name leaves room for a pitch suffix in 31 characters.
    EXPECT_EQ(std::string(FontCatalogue[2].feFaceName), std::string(28, 'F'));
    EXPECT_EQ(std::string(FontCatalogue[2].feFileName), "ABCDEFGHIJKLM");
    std::string full = std::string(FontCatalogue[2].feFaceName) + PitchTable[4].ptSuffix;
    // 28 characters and a three-character suffix make exactly 31, which with the terminator fills
    // a Windows face name of 32 bytes.
    EXPECT_LE(full.size(), 31u);
}

TEST_F(CatalogueTest, EachLoadReplacesTheSoftFontRows) {
    // Three rows first and then one, so rows left over from the longer load would show in the
    // count.
    WriteIndex(IndexText({IndexEntry{}, IndexEntry{}, IndexEntry{}}));
    Load();
    ASSERT_EQ(FontCount, 5);
    WriteIndex(IndexText({IndexEntry{.face = "Other"}}));
    Load();
    ASSERT_EQ(FontCount, 3);
    EXPECT_STREQ(FontCatalogue[2].feFaceName, "Other");
    // No directory: back to the resident rows, the old rows cleared.
    ENVIRONMENT env = Environment("");
    LoadSoftFontCatalogue(&env);
    EXPECT_EQ(FontCount, 2);
    // The count alone would hide old data behind the end of the table, so the row itself is
    // checked for being empty.
    EXPECT_STREQ(FontCatalogue[2].feFaceName, "");
    // A null environment is accepted and treated like one without a font directory.
    LoadSoftFontCatalogue(nullptr);
    EXPECT_EQ(FontCount, 2);
}

TEST_F(CatalogueTest, FontPathAsDosPathOrWithoutTerminator) {
    WriteHostFile(dir_.File("FONTS/RX40J.DFI"), IndexText({IndexEntry{}}));
    // Drive F is mapped to the scratch directory, so F:\FONTS leads to the index written above.
    // TearDown resets the drive.
    KernelSetDrive('F', dir_.path());
    ENVIRONMENT env = Environment("F:\\FONTS");
    LoadSoftFontCatalogue(&env);
    EXPECT_EQ(FontCount, 3);

    // A path field filled to its end is read no further than the field.
    std::memset(env.dxFontPath, 'x', sizeof env.dxFontPath);
    LoadSoftFontCatalogue(&env);
    EXPECT_EQ(FontCount, 2);
}

TEST_F(CatalogueTest, ReadFaultEndsTheCatalogue) {
    IndexEntry a, b;
    b.fontId = "0002";
    WriteIndex(IndexText({a, b}));
    // The index is read in small pieces; a failure part way keeps what was
    // complete before it.
    WORD previous = 2;
    // Each round fails one read later than the last. The loop ends once the failing read lies
    // beyond what both entries need, and the limit of 400 keeps it finite if that does not happen.
    for (unsigned n = 1; n < 400 && previous < 4; ++n) {
        SCOPED_TRACE(n);
        // Clears the fault of the round before, so that each round has a single failing read.
        KernelResetFileFaults();
        KernelFailFile(FileOp::Read, n, FileFault::Fail);
        Load();
        // A later failure never keeps fewer rows than an earlier one.
        EXPECT_GE(FontCount, previous);
        EXPECT_LE(FontCount, 4);
        EXPECT_EQ(KernelOpenFiles(), 0u);
        previous = FontCount;
    }
    // Shows that the loop ended because all four rows were loaded and not because it ran into its
    // limit.
    EXPECT_EQ(previous, 4);
    KernelResetFileFaults();
    Load();
    EXPECT_EQ(FontCount, 4);
}

// ------------------------------------------------------------------ widths

TEST_F(CatalogueTest, WidthsOfADataFile) {
    WriteHostFile(dir_.File("A.SFP"), DataFile({{0x41, 20}, {0x58, 48}, {0x9D, 12}}));
    // The file has a glyph for X (0x58) of width 48, so the average becomes 48 and its 180 value
    // 24. The maximum is 48 as well, being the largest of 20, 48 and 12.
    LoadWidths("A.SFP", 9);
    const WIDTHSLOT& s = WidthSlots[WS_SOFTFONT];
    EXPECT_EQ(LoadedWidthFont, 9);
    EXPECT_EQ(+s.wsWidths[0x41], 20);
    EXPECT_EQ(+s.wsWidths[0x58], 48);
    EXPECT_EQ(+s.wsWidths[0x9D], 12);
    EXPECT_EQ(+s.wsAvg360, 48);
    EXPECT_EQ(+s.wsAvg180, 24);
    EXPECT_EQ(+s.wsMax360, 48);
    EXPECT_EQ(+s.wsMax180, 24);
    // Every other code keeps the code-page 850 width (0x9E differs in 437).
    for (int c = 0; c < 256; ++c) {
        if (c != 0x41 && c != 0x58 && c != 0x9D) {
            EXPECT_EQ(+s.wsWidths[c], WidthSlots[FE_CP850].wsWidths[c]) << c;
        }
    }
}

TEST_F(CatalogueTest, AverageAndMaximumComeFromTheFile) {
    // No glyph for X: the code-page 850 width of X; the maximum counts only
    // the glyphs read, not the wider characters kept from the slot.
    WriteHostFile(dir_.File("B.SFP"), DataFile({{0x30, 20}, {0x31, 50}, {0x32, 7}}));
    LoadWidths("B.SFP", 3);
    // A reference, not a copy, so the checks after the second load below see the new values.
    const WIDTHSLOT& s = WidthSlots[WS_SOFTFONT];
    EXPECT_EQ(+s.wsAvg360, 42);
    EXPECT_EQ(+s.wsAvg180, 21);
    // 50 is the widest glyph in the file, and halving it gives 25. The average stays at 42 because
    // X was not replaced.
    EXPECT_EQ(+s.wsMax360, 50);
    EXPECT_EQ(+s.wsMax180, 25);

    // The next font starts again from the code-page 850 widths.
    WriteHostFile(dir_.File("C.SFP"), DataFile({{0x32, 60}}));
    LoadWidths("C.SFP", 4);
    EXPECT_EQ(LoadedWidthFont, 4);
    // The first file set this code to 50. Finding the code-page 850 width again shows that nothing
    // carries over from one font to the next.
    EXPECT_EQ(+s.wsWidths[0x31], WidthSlots[FE_CP850].wsWidths[0x31]);
    EXPECT_EQ(+s.wsWidths[0x32], 60);
    EXPECT_EQ(+s.wsMax360, 60);
    EXPECT_EQ(+s.wsMax180, 30);
}

TEST_F(CatalogueTest, WidthByteZeroCountsAs36Columns) {
    // The record of width 0 carries 216 bytes of columns; the next record
    // is found after them.
    WriteHostFile(dir_.File("Z.SFP"), DataFile({{0x41, 0}, {0x58, 10}}));
    LoadWidths("Z.SFP", 5);
    const WIDTHSLOT& s = WidthSlots[WS_SOFTFONT];
    // Width 0 stands for 36 columns, and 36 * 6 = 216 bytes follow the header. Taken literally,
    // the loader would look for the next header inside the column data and miss the glyph for X.
    EXPECT_EQ(+s.wsWidths[0x41], 36);
    EXPECT_EQ(+s.wsWidths[0x58], 10);
    // The maximum counts the converted width 36, not the zero byte.
    EXPECT_EQ(+s.wsMax360, 36);
}

TEST_F(CatalogueTest, NothingChangesWhenTheFileCannotBeHad) {
    WriteHostFile(dir_.File("OLD.SFP"), DataFile({{0x41, 11}}));
    LoadWidths("OLD.SFP", 2);
    // A copy, because the slot itself is what the failed loads might change.
    const WIDTHSLOT before = WidthSlots[WS_SOFTFONT];
    // Its width of 22 differs from the 11 already loaded, so a load that went through by mistake
    // would show in the slot.
    WriteHostFile(dir_.File("NEW.SFP"), DataFile({{0x41, 22}}));

    struct Case {
        const char* what;
        std::string directory, name;
        bool failAllocation;
    };
    // The paddings below subtract the length of this path from 352 and 351 as unsigned numbers, so
    // it must not be longer than 351 characters.
    const std::string dir = dir_.path();
    const Case cases[] = {
        {"missing file", dir, "NONE.SFP", false},
        {"no memory for the path", dir, "NEW.SFP", true},
        {"path longer than the block", dir + std::string(400, '/'), "NEW.SFP", false},
        {"path one byte too long", dir + std::string(352 - dir.size(), '/'), "NEW.SFP", false},
        {"name with a directory", dir, "..\\NEW.SFP", false},
        {"name with a slash", dir, "x/NEW.SFP", false},
        {"empty name", dir, "", false},
        {"parent directory", dir, "..", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KernelResetMemoryFaults();
        // Armed after the reset and just before the call, so the first allocation the loader makes
        // is the one that fails.
        if (c.failAllocation) KernelFailAllocation(1);
        LoadSoftFontWidths(c.directory.c_str(), c.name.c_str(), 8);
        // The id passed is 8, so a 2 here shows that the old font still counts as the loaded one.
        EXPECT_EQ(LoadedWidthFont, 2);
        EXPECT_TRUE(SameSlot(WidthSlots[WS_SOFTFONT], before));
    }
    KernelResetMemoryFaults();
    LoadSoftFontWidths(nullptr, "NEW.SFP", 8);
    LoadSoftFontWidths(dir.c_str(), nullptr, 8);
    EXPECT_EQ(LoadedWidthFont, 2);

    // A path that just fits the block is used; the next call tries again.
    std::string padded = dir + std::string(351 - dir.size(), '/');
    // Path, separator, name and terminator take 351 + 1 + 7 + 1 = 360 bytes, the size of the
    // block. The case above with 352 characters needs 361 and is refused.
    ASSERT_EQ(padded.size() + 1 + 7 + 1, 360u);
    LoadSoftFontWidths(padded.c_str(), "NEW.SFP", 8);
    EXPECT_EQ(LoadedWidthFont, 8);
    EXPECT_EQ(+WidthSlots[WS_SOFTFONT].wsWidths[0x41], 22);
}

TEST_F(CatalogueTest, MalformedDataFilesStopAtTheFirstBadRecord) {
    // The first record takes 4 + 60 = 64 bytes, so a length word of 7 + 64 = 71 ends exactly
    // behind it. Adding 50 ends inside the 124 bytes of the second record, and adding 3 ends
    // inside its four-byte header.
    const std::string one = GlyphBytes({0x41, 10});
    struct Case {
        const char* what;
        std::string bytes;
        BYTE widthA, widthB;  // widths of 0x41 and 0x42 afterwards
        BYTE max;
    };
    // The widths that must remain when a record is not accepted.
    const BYTE keptA = WidthSlots[FE_CP850].wsWidths[0x41];
    const BYTE keptB = WidthSlots[FE_CP850].wsWidths[0x42];
    const Case cases[] = {
        {"well formed", DataFile({{0x41, 10}, {0x42, 20}}), 10, 20, 20},
        {"length past the end of the file", DataFile({{0x41, 10}, {0x42, 20}}, 0xFFFF), 10, 20, 20},
        {"length covering the first record only",
         DataFile({{0x41, 10}, {0x42, 20}}, static_cast<int>(7 + one.size())), 10, keptB, 10},
        {"length ending inside the second record",
         DataFile({{0x41, 10}, {0x42, 20}}, static_cast<int>(7 + one.size() + 50)), 10, keptB, 10},
        {"length ending inside a record header",
         DataFile({{0x41, 10}, {0x42, 20}}, static_cast<int>(7 + one.size() + 3)), 10, keptB, 10},
        {"length smaller than the header", DataFile({{0x41, 10}}, 3), keptA, keptB, 0},
        {"length zero", DataFile({{0x41, 10}}, 0), keptA, keptB, 0},
        {"second record's columns cut short", DataFile({{0x41, 10}, {0x42, 20, 19}}, 0xFFFF), 10,
         keptB, 10},
        {"second record's header cut short",
         DataFile({{0x41, 10}}, 0xFFFF) + std::string("\x42\x00", 2), 10, keptB, 10},
        {"glyph wider than 60 columns", DataFile({{0x41, 10}, {0x42, 61}, {0x43, 5}}), 10, keptB,
         10},
        {"file shorter than its header", std::string("\x00\x00\x20\x00\x01", 5), keptA, keptB, 0},
        {"empty file", "", keptA, keptB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset, the id 6 and the widths of the case before would still be in place
        // and could hide a load that did nothing.
        ResetDriverGlobals();
        WriteHostFile(dir_.File("BAD.SFP"), c.bytes);
        LoadWidths("BAD.SFP", 6);
        const WIDTHSLOT& s = WidthSlots[WS_SOFTFONT];
        // What was read stands and the font counts as loaded.
        EXPECT_EQ(LoadedWidthFont, 6);
        EXPECT_EQ(+s.wsWidths[0x41], c.widthA);
        EXPECT_EQ(+s.wsWidths[0x42], c.widthB);
        // Guards the case with the 61-column glyph: a valid glyph for 0x43 follows it and must not
        // be read once the bad record has ended the loading.
        EXPECT_EQ(+s.wsWidths[0x43], WidthSlots[FE_CP850].wsWidths[0x43]);
        // A maximum of 0 means that no record was accepted, since the widths kept from code page
        // 850 do not count towards it.
        EXPECT_EQ(+s.wsMax360, c.max);
        EXPECT_EQ(+s.wsMax180, c.max >> 1);
        // None of the files has a glyph for X, so the average stays at the code-page 850 width of
        // X.
        EXPECT_EQ(+s.wsAvg360, 42);
        EXPECT_EQ(KernelOpenFiles(), 0u);
    }
}

TEST_F(CatalogueTest, ReadFaultsKeepWhatWasRead) {
    WriteHostFile(dir_.File("F.SFP"), DataFile({{0x41, 10}, {0x42, 20}}));
    // Read 1 is the file header, read 2 the first record's header.
    struct Case {
        unsigned read;
        FileFault fault;
        BYTE max;
    };
    // A failure or a short read of the file header, or a short record header, leaves no glyph and
    // a maximum of 0. By the third read the first glyph is already counted with its width of 10,
    // while the second, with 20, is not.
    const Case cases[] = {{1, FileFault::Fail, 0},
                          {1, FileFault::Short, 0},
                          {2, FileFault::Short, 0},
                          {3, FileFault::Fail, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        // The old fault is cleared before the new one is set, so each case has one fault, at the
        // read it names.
        KernelResetFileFaults();
        KernelFailFile(FileOp::Read, c.read, c.fault);
        ResetDriverGlobals();
        LoadWidths("F.SFP", 6);
        // Even when the very first read fails, the font counts as loaded, unlike a file that
        // cannot be opened, which leaves the earlier id in place.
        EXPECT_EQ(LoadedWidthFont, 6);
        EXPECT_EQ(+WidthSlots[WS_SOFTFONT].wsMax360, c.max);
    }
}

}  // namespace
