// The soft-font index: the font list, the line and hexadecimal routines, the
// index file reader and writer, and the soft-font message box.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "softfont/index.h"
#include "softfont/message.h"
#include "tests/support/test_support.h"

namespace {

// Builds a record from plain values. The defaults correspond to the number lines that other tests
// write as 31, 00, 0190, 01B5 and 0001.
DFIRECORD MakeRecord(const char* description, const char* face, const char* file,
                     BYTE pitchFamily = 0x31, BYTE italic = 0, WORD weight = 400,
                     WORD codePage = 437, WORD fontId = 1) {
    DFIRECORD r;
    // Clearing the record matters because SameRecord compares all bytes: leftovers behind a short
    // text would make equal records look different.
    std::memset(&r, 0, sizeof r);
    // The copy stops one byte before the end of the field, so the cleared last byte remains as the
    // terminator and a longer text is cut.
    std::strncpy(r.dfiDescription, description, sizeof r.dfiDescription - 1);
    std::strncpy(r.dfiFaceName, face, sizeof r.dfiFaceName - 1);
    std::strncpy(r.dfiFileName, file, sizeof r.dfiFileName - 1);
    r.dfiPitchFamily = pitchFamily;
    r.dfiItalic = italic;
    r.dfiWeight = weight;
    r.dfiCodePage = codePage;
    r.dfiFontId = fontId;
    return r;
}

// Compares the bytes behind the terminators as well, so two records with the same texts are equal
// only if the rest of each field is also the same.
bool SameRecord(const DFIRECORD& a, const DFIRECORD& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Text lines joined with CR LF, each one ended by it.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The eight lines of a well-formed entry.
std::vector<std::string> Entry(const std::string& description, const std::string& file = "F.SFP",
                               const std::string& fontId = "0001") {
    // The order is fixed by the format: description, face, file name, then pitch, italic, weight,
    // code page and font id in hexadecimal. 0190 is weight 400 and 01B5 is code page 437.
    return {description, "Face", file, "12", "00", "0190", "01B5", fontId};
}

// Lets the tests put index files together from header, entries and fragments. Callers write
// std::vector<std::string>{...} in full, since a bare braced list cannot stand beside an operator.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every test ends with no blocks and no files left over.
class IndexTest : public DriverTest {
protected:
    // The count is taken after the base class has set up, so blocks that it may hold are not
    // charged to the test.
    void SetUp() override {
        DriverTest::SetUp();
        blocks_ = KernelLiveBlocks();
    }
    // The hook is removed because it refers to this fixture object, and drive F: is cleared here
    // too in case a failed ASSERT ended a test early. The two counts then find files left open and
    // lists not freed.
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        KernelSetDrive('F', "");
        EXPECT_EQ(KernelOpenFiles(), 0u);
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
        DriverTest::TearDown();
    }

    std::string IndexPath() const { return dir_.File("RX40J.DFI"); }
    void WriteIndex(const std::string& bytes) { WriteHostFile(IndexPath(), bytes); }

    // Reads the index of the scratch directory into list_ (created here).
    BOOL ReadIndex() {
        // Starts a new list in list_ without freeing an old one, so a list still held there must
        // be freed first or TearDown reports its block. The caller frees the new list, also when
        // reading fails.
        EXPECT_EQ(FontListInit(&list_, 4), 1);
        return ReadIndexFile(&list_, dir_.path().c_str());
    }

    // Records message boxes instead of showing them.
    struct Shown {
        HWND owner;
        // The texts are kept as strings because the hook receives plain pointers, which need not
        // stay valid after the call.
        std::string text, caption;
        UINT style;
    };
    // Returns the member itself, so a test that binds it to a reference sees the boxes shown later
    // and can clear the list between its cases.
    std::vector<Shown>& CaptureMessages() {
        SetMessageBoxHook([this](HWND owner, const char* text, const char* caption, UINT style) {
            shown_.push_back({owner, text, caption, style});
            return IDOK;
        });
        return shown_;
    }

    FONTLIST list_{};
    std::vector<Shown> shown_;
    unsigned blocks_ = 0;
};

// ------------------------------------------------------------------ list

TEST_F(IndexTest, InitAllocatesAZeroFilledLockedBlock) {
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    EXPECT_EQ(list_.magic, FONTLIST_MAGIC);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 4);
    EXPECT_EQ(list_.growth, 4);
    ASSERT_NE(list_.block, 0);
    // A record takes 94 bytes: texts of 40, 32 and 14, two single bytes and three words. Four of
    // them make a block of 376.
    EXPECT_EQ(GlobalSize(list_.block), 4u * 94);
    EXPECT_EQ(KernelLiveBlocks(), blocks_ + 1);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(list_.records);
    for (unsigned k = 0; k < 4 * 94; ++k) ASSERT_EQ(bytes[k], 0) << k;
    // The list holds the block locked: one more lock and unlock leaves it so.
    EXPECT_EQ(GlobalLock(list_.block), list_.records);
    // GlobalUnlock returns nonzero while the block is still locked, so a true result here proves
    // that the list's own lock remains after the extra one is released.
    EXPECT_TRUE(GlobalUnlock(list_.block));
    EXPECT_EQ(FontListFree(&list_), 1);
    FONTLIST zero{};
    // Freeing clears the whole structure, including the magic value, so that later calls recognise
    // the list as invalid.
    EXPECT_EQ(std::memcmp(&list_, &zero, sizeof zero), 0);
}

// Growing may move the block, so the test reads back all records after each append instead of only
// the newest one.
TEST_F(IndexTest, AppendGrowsByTheGrowthAndKeepsTheRecords) {
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    std::vector<DFIRECORD> added;
    for (int k = 0; k < 9; ++k) {
        std::string name = "FONT" + std::to_string(k) + ".SFP";
        added.push_back(MakeRecord(("Font " + std::to_string(k)).c_str(), "Face", name.c_str(),
                                   static_cast<BYTE>(k), 0, static_cast<WORD>(100 * k), 850,
                                   static_cast<WORD>(k + 1)));
        ASSERT_EQ(FontListAppend(&list_, &added.back()), 1) << k;
        EXPECT_EQ(list_.count, k + 1);
        // Full at 4 and 8: the fifth and the ninth record grow it by 4.
        EXPECT_EQ(list_.capacity, k < 4 ? 4 : k < 8 ? 8 : 12) << k;
        // The block always matches the capacity: 376 bytes for 4 records, 752 for 8 and 1128 for
        // 12.
        EXPECT_EQ(GlobalSize(list_.block), list_.capacity * 94u);
        for (int i = 0; i <= k; ++i) {
            DFIRECORD got;
            ASSERT_EQ(FontListGet(&list_, &got, static_cast<int16_t>(i)), 1);
            EXPECT_TRUE(SameRecord(got, added[i])) << "after " << k << ", record " << i;
        }
    }
    // The grown part beyond the records is zero.
    DFIRECORD zero{};
    // Nine records in a capacity of twelve leave positions 9 to 11 unused, and the new memory
    // there must have been cleared.
    for (int i = 9; i < 12; ++i) EXPECT_TRUE(SameRecord(list_.records[i], zero)) << i;
    EXPECT_EQ(KernelLiveBlocks(), blocks_ + 1);
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, RemoveMovesTheLaterRecordsDown) {
    const DFIRECORD a = MakeRecord("A", "FA", "A.SFP"), b = MakeRecord("B", "FB", "B.SFP"),
                    c = MakeRecord("C", "FC", "C.SFP");
    struct Case {
        int16_t index;
        std::vector<const DFIRECORD*> left;
    };
    const Case cases[] = {
        {0, {&b, &c}},  // two records move
        {1, {&a, &c}},
        {2, {&a, &b}},  // the last: nothing moves
    };
    // Each case builds the list again, since a removal changes the positions of the records that
    // follow.
    for (const Case& t : cases) {
        ASSERT_EQ(FontListInit(&list_, 4), 1);
        for (const DFIRECORD* r : {&a, &b, &c}) ASSERT_EQ(FontListAppend(&list_, r), 1);
        EXPECT_EQ(FontListRemove(&list_, t.index), 1) << t.index;
        ASSERT_EQ(list_.count, 2) << t.index;
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(SameRecord(list_.records[i], *t.left[i])) << t.index << " " << i;
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

TEST_F(IndexTest, InvalidListsAndIndexesAreRefused) {
    const DFIRECORD r = MakeRecord("A", "FA", "A.SFP");
    DFIRECORD out = MakeRecord("untouched", "x", "x");
    const DFIRECORD before = out;

    // A zero-filled structure has no magic value, which is how the functions tell it from a list
    // that FontListInit has prepared.
    FONTLIST never{};
    EXPECT_EQ(FontListAppend(&never, &r), 0);
    EXPECT_EQ(never.count, 0);
    EXPECT_EQ(never.records, nullptr);
    EXPECT_EQ(FontListRemove(&never, 0), 0);
    EXPECT_EQ(FontListGet(&never, &out, 0), 0);
    EXPECT_EQ(FontListFree(&never), 0);
    EXPECT_EQ(FontListAppend(nullptr, &r), 0);
    EXPECT_EQ(FontListGet(nullptr, &out, 0), 0);
    EXPECT_EQ(FontListInit(nullptr, 4), 0);

    ASSERT_EQ(FontListInit(&list_, 4), 1);
    ASSERT_EQ(FontListAppend(&list_, &r), 1);
    ASSERT_EQ(FontListAppend(&list_, &r), 1);
    // The list has two records, so 0 and 1 are valid. Index 3 lies inside the allocated capacity
    // of 4 but beyond the count, and the count is what limits access.
    for (int16_t i : {int16_t{-1}, int16_t{2}, int16_t{3}, int16_t{-32768}, int16_t{32767}}) {
        EXPECT_EQ(FontListGet(&list_, &out, i), 0) << i;
        EXPECT_EQ(FontListRemove(&list_, i), 0) << i;
    }
    // A refused FontListGet must not write to the caller's record, not even partly.
    EXPECT_TRUE(SameRecord(out, before));
    EXPECT_EQ(list_.count, 2);

    // A freed list is all zero and invalid again.
    EXPECT_EQ(FontListFree(&list_), 1);
    // The first call cleared the structure, so a second one finds no valid list and returns 0
    // instead of freeing the block twice.
    EXPECT_EQ(FontListFree(&list_), 0);
    EXPECT_EQ(FontListAppend(&list_, &r), 0);
    EXPECT_EQ(FontListGet(&list_, &out, 0), 0);
    EXPECT_EQ(list_.block, 0);
}

TEST_F(IndexTest, InitFailureLeavesTheListZeroAndInvalid) {
    // The structure starts with garbage so that the zeros found afterwards must come from
    // FontListInit itself, even on its failure path.
    std::memset(&list_, 0xAB, sizeof list_);
    KernelFailAllocation(1);
    EXPECT_EQ(FontListInit(&list_, 4), 0);
    FONTLIST zero{};
    EXPECT_EQ(std::memcmp(&list_, &zero, sizeof zero), 0);
    const DFIRECORD r = MakeRecord("A", "FA", "A.SFP");
    EXPECT_EQ(FontListAppend(&list_, &r), 0);
    EXPECT_EQ(KernelLiveBlocks(), blocks_);
}

// A failed growth has to be harmless: the old block stays valid and locked with its records, and
// the same append succeeds once memory is available.
TEST_F(IndexTest, GrowthFailureKeepsRecordsCapacityAndLockedBlock) {
    const DFIRECORD a = MakeRecord("A", "FA", "A.SFP"), b = MakeRecord("B", "FB", "B.SFP");
    ASSERT_EQ(FontListInit(&list_, 2), 1);
    ASSERT_EQ(FontListAppend(&list_, &a), 1);
    ASSERT_EQ(FontListAppend(&list_, &b), 1);
    const HGLOBAL block = list_.block;

    KernelFailAllocation(1);
    EXPECT_EQ(FontListAppend(&list_, &a), 0);
    EXPECT_EQ(list_.count, 2);
    EXPECT_EQ(list_.capacity, 2);
    // The handle must be the same as before, so the old block may not be given up until the larger
    // one is there.
    EXPECT_EQ(list_.block, block);
    EXPECT_EQ(list_.magic, FONTLIST_MAGIC);
    // Still locked by the list, and the records are where they were.
    EXPECT_EQ(GlobalLock(block), list_.records);
    EXPECT_TRUE(GlobalUnlock(block));
    EXPECT_TRUE(SameRecord(list_.records[0], a));
    EXPECT_TRUE(SameRecord(list_.records[1], b));

    // Once memory is back the same list grows.
    KernelResetMemoryFaults();
    EXPECT_EQ(FontListAppend(&list_, &a), 1);
    // The growth of this list is 2, so the capacity goes from 2 to 4 and the third record fits.
    EXPECT_EQ(list_.capacity, 4);
    EXPECT_EQ(list_.count, 3);
    EXPECT_EQ(FontListFree(&list_), 1);
    EXPECT_EQ(KernelLiveBlocks(), blocks_);
}

TEST_F(IndexTest, ListWithoutGrowthStaysFull) {
    const DFIRECORD a = MakeRecord("A", "FA", "A.SFP");
    // The growth is also the first capacity. With 0 the call succeeds but the list has no room and
    // no way to get any, so the first append is refused.
    ASSERT_EQ(FontListInit(&list_, 0), 1);
    EXPECT_EQ(FontListAppend(&list_, &a), 0);
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(list_.capacity, 0);
    EXPECT_EQ(FontListFree(&list_), 1);
}

// ------------------------------------------------------------------ hex

TEST_F(IndexTest, FormatHexGivesUppercaseDigitsWithLeadingZeros) {
    struct Case {
        WORD value;
        int n;
        const char* text;
    };
    // Two digits give the low byte only: 300 is 0x12C and comes out as 2C, and 0xABCD becomes CD.
    const Case cases[] = {
        {0x1B5, 4, "01B5"},  {400, 4, "0190"},    {850, 4, "0352"}, {0, 4, "0000"},
        {0xFFFF, 4, "FFFF"}, {0xABCD, 4, "ABCD"}, {300, 2, "2C"},   {0, 2, "00"},
        {0xFF, 2, "FF"},     {0xABCD, 2, "CD"},   {7, 2, "07"},
    };
    for (const Case& c : cases) EXPECT_STREQ(FormatHex(c.value, c.n), c.text) << c.value;
    // One static buffer, returned unchanged for another digit count.
    const char* first = FormatHex(0x12, 2);
    // Only 2 and 4 digits are supported. For other counts the function returns the same buffer
    // with its previous text, here still 12.
    for (int n : {0, 1, 3, 5, -2}) {
        EXPECT_EQ(FormatHex(0x3456, n), first) << n;
        EXPECT_STREQ(first, "12") << n;
    }
    // The four-digit result uses the same buffer, so a caller has to use or copy a result before
    // formatting the next number.
    EXPECT_EQ(FormatHex(0x3456, 4), first);
}

TEST_F(IndexTest, ParseHexReadsNDigitsOfEitherCase) {
    struct Case {
        const char* text;
        int n;
        WORD value;
    };
    // At most n digits are read and the rest is ignored: 12345 with n = 2 gives 0x12. A text that
    // ends early gives the value of the digits it has.
    const Case cases[] = {
        {"01B5", 4, 0x1B5},  {"01b5", 4, 0x1B5},  {"aBcD", 4, 0xABCD},
        {"FFFF", 4, 0xFFFF}, {"0190xyz", 4, 400}, {"12345", 2, 0x12},
        {"ff", 2, 255},      {"00", 2, 0},        {"9", 2, 9},  // stops at the end of the text
        {"", 4, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseHex(c.text, c.n), c.value) << c.text;
    // Covers all 65536 word values. Four digits must return the value unchanged, and two digits
    // its low byte.
    for (unsigned v = 0; v <= 0xFFFF; ++v) {
        ASSERT_EQ(ParseHex(FormatHex(static_cast<WORD>(v), 4), 4), v);
        ASSERT_EQ(ParseHex(FormatHex(static_cast<WORD>(v), 2), 2), v & 0xFF);
    }
}

TEST_F(IndexTest, HexNumbersAndPlainFileNames) {
    struct HexCase {
        const char* text;
        int n;
        BOOL ok;
    };
    // Exactly the first n characters count. Text behind them is accepted, while a short text, a
    // blank, a sign or the x of 0x among them is refused.
    const HexCase hex[] = {
        {"01B5", 4, 1}, {"01b5", 4, 1}, {"0190 trailing", 4, 1},
        {"12", 2, 1},   {"019", 4, 0},  {"1", 2, 0},
        {"", 2, 0},     {"G0", 2, 0},   {"0x", 2, 0},
        {"01 9", 4, 0}, {"-1", 2, 0},   {"0\t", 2, 0},
    };
    for (const HexCase& c : hex) EXPECT_EQ(IsHexNumber(c.text, c.n), c.ok) << c.text;
    EXPECT_EQ(IsHexNumber(nullptr, 2), 0);

    struct NameCase {
        const char* name;
        BOOL ok;
    };
    // Separators and colons are refused wherever they stand. Of the names made of dots, only . and
    // .. are refused, because ... is an ordinary file name.
    const NameCase names[] = {
        {"FONT.SFP", 1}, {"a", 1},       {"...", 1},         {".x", 1},         {"", 0},
        {".", 0},        {"..", 0},      {"..\\WIN.INI", 0}, {"SUB\\F.SFP", 0}, {"SUB/F.SFP", 0},
        {"/etc", 0},     {"C:F.SFP", 0}, {"F.SFP:x", 0},
    };
    for (const NameCase& c : names) EXPECT_EQ(IsPlainFileName(c.name), c.ok) << c.name;
    EXPECT_EQ(IsPlainFileName(nullptr), 0);
}

// ------------------------------------------------------------------ lines

// Every line ReadIndexLine gives for the bytes of a file, until it fails;
// the failing call must leave its buffer alone.
std::vector<std::string> ReadAllLines(const std::string& path, const std::string& bytes) {
    WriteHostFile(path, bytes);
    HFILE file = _lopen(path.c_str(), OF_READ);
    EXPECT_GT(file, 0);
    std::vector<std::string> lines;
    for (;;) {
        char out[INDEX_LINE_SIZE];
        // The buffer is filled with a marker and terminated at its last byte, so that it can be
        // compared as a string to show whether a failing call wrote to it.
        std::memset(out, '#', sizeof out);
        out[INDEX_LINE_SIZE - 1] = '\0';
        if (!ReadIndexLine(file, out)) {
            EXPECT_EQ(std::string(out), std::string(INDEX_LINE_CHARS, '#'));
            break;
        }
        lines.push_back(out);
        // Ends the loop if the reader never reports the end of the file. No case here expects more
        // than two lines.
        if (lines.size() > 10) break;
    }
    _lclose(file);
    return lines;
}

TEST_F(IndexTest, ReadIndexLineSplitsTrimsAndEnds) {
    const std::string a80(80, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A line ends at CR, whose following byte is dropped whatever it is, or after 80 characters.
    // So 80 characters and CR LF give the full line and then an empty one. In the blank split, two
    // blanks and 78 letters fill the first line, and trimming happens for each part separately.
    const Case cases[] = {
        {"CR LF", "AB\r\nCD\r\n", {"AB", "CD"}},
        {"lone CR drops the next byte", "AB\rXCD\r\n", {"AB", "CD"}},
        {"CR CR", "AB\r\rCD\r\n", {"AB", "CD"}},
        {"LF alone is text", "AB\nC\r\n", {"AB\nC"}},
        {"blanks trimmed, tabs kept", "   x  y \t  \r\n\tz\r\n", {"x  y \t", "\tz"}},
        {"all blank", "     \r\n\r\n", {"", ""}},
        {"long line split", a80 + "bcd\r\n", {a80, "bcd"}},
        {"80 characters then CR", a80 + "\r\n", {a80, ""}},
        {"blanks around a split",
         "  " + std::string(78, 'a') + "  b \r\n",
         {std::string(78, 'a'), "b"}},
        {"unterminated last line", "AB\r\nCD", {"AB"}},
        {"CR at the end of the file", "AB\r", {}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAllLines(dir_.File("lines.txt"), c.bytes), c.lines) << c.what;
}

// A read error is treated like the end of the file: the call returns 0 and the partly read line is
// not handed over, wherever in the line the error occurs.
TEST_F(IndexTest, ReadIndexLineFailsOnAReadError) {
    for (FileFault fault : {FileFault::Fail, FileFault::Short}) {
        for (unsigned call : {1u, 2u, 3u, 4u}) {
            WriteHostFile(dir_.File("lines.txt"), "AB\r\nCD\r\n");
            HFILE file = _lopen(dir_.File("lines.txt").c_str(), OF_READ);
            ASSERT_GT(file, 0);
            // The calls are counted from here, so the numbers in the loop match the bytes of the
            // file just opened.
            KernelFailFile(FileOp::Read, call, fault);
            char out[INDEX_LINE_SIZE] = "old";
            // Calls 1 to 4 are the bytes A, B, CR and LF of the first line.
            EXPECT_EQ(ReadIndexLine(file, out), 0) << call;
            EXPECT_STREQ(out, "old") << call;
            KernelResetFileFaults();
            _lclose(file);
        }
    }
}

TEST_F(IndexTest, WriteIndexLineWritesTextThenCrLf) {
    const std::string path = dir_.File("out.txt");
    HFILE file = _lcreat(path.c_str(), 0);
    ASSERT_GT(file, 0);
    EXPECT_EQ(WriteIndexLine(file, "ABCDEF"), 1);
    EXPECT_EQ(WriteIndexLine(file, ""), 1);
    // A short text write leaves out the line end.
    KernelFailFile(FileOp::Write, 1, FileFault::Short);
    EXPECT_EQ(WriteIndexLine(file, "GHIJ"), 0);
    // A failed line end is reported too.
    KernelFailFile(FileOp::Write, 2, FileFault::Fail);
    EXPECT_EQ(WriteIndexLine(file, "K"), 0);
    KernelResetFileFaults();
    _lclose(file);
    // Of GHIJ the short write stored half, GH, and its line end was not attempted. K was written
    // before its line end failed, so it follows directly.
    EXPECT_EQ(ReadHostFile(path), "ABCDEF\r\n\r\nGHK");
}

// ------------------------------------------------------------ index file

TEST_F(IndexTest, ReadsTheEntriesOfAnIndex) {
    // The second entry has blanks around its description, which are trimmed, and lowercase digits,
    // which are accepted: 02bc is weight 700 and 0352 is code page 850.
    WriteIndex(Lines({"[RX-40j]", "02", "Roman 10 cpi", "Roman", "ROMAN10.SFP", "31", "00", "0190",
                      "01B5", "0010", "  Script Italic ", "Script", "SCRIPT.SFP", "42", "01",
                      "02bc", "0352", "ffff"}));
    ASSERT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 2);
    EXPECT_TRUE(SameRecord(list_.records[0], MakeRecord("Roman 10 cpi", "Roman", "ROMAN10.SFP",
                                                        0x31, 0, 400, 437, 0x10)));
    EXPECT_TRUE(SameRecord(list_.records[1], MakeRecord("Script Italic", "Script", "SCRIPT.SFP",
                                                        0x42, 1, 700, 850, 0xFFFF)));
    EXPECT_EQ(FontListFree(&list_), 1);
}

// The reader adds to the list it is given and does not empty it first.
TEST_F(IndexTest, ReadAppendsAfterTheRecordsAlreadyListed) {
    const DFIRECORD first = MakeRecord("Kept", "Kept", "KEPT.SFP");
    WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "01"} + Entry("New")));
    // A growth of 1 leaves the list full after the kept record, so the reader has to enlarge it
    // for the entry from the file.
    ASSERT_EQ(FontListInit(&list_, 1), 1);
    ASSERT_EQ(FontListAppend(&list_, &first), 1);
    EXPECT_EQ(ReadIndexFile(&list_, dir_.path().c_str()), 1);
    ASSERT_EQ(list_.count, 2);
    EXPECT_TRUE(SameRecord(list_.records[0], first));
    EXPECT_STREQ(list_.records[1].dfiDescription, "New");
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, TheFirstLineMustBeTheHeader) {
    struct Case {
        std::string header;
        BOOL accepted;
    };
    // Trimming removes blanks on both sides before the comparison, but not a tab. What is left
    // must match exactly, including upper and lower case.
    const Case cases[] = {
        {"[RX-40j]", 1},  {"[RX-40j]   ", 1}, {"  [RX-40j]", 1}, {"[rx-40j]", 0}, {"[RX-40J]", 0},
        {"x[RX-40j]", 0}, {"[RX-40j]x", 0},   {"[RX-40j] x", 0}, {"", 0},         {"[RX-40j]\t", 0},
    };
    const DFIRECORD kept = MakeRecord("Kept", "Kept", "KEPT.SFP");
    for (const Case& c : cases) {
        WriteIndex(Lines(std::vector<std::string>{c.header, "01"} + Entry("One")));
        ASSERT_EQ(FontListInit(&list_, 4), 1);
        ASSERT_EQ(FontListAppend(&list_, &kept), 1);
        EXPECT_EQ(ReadIndexFile(&list_, dir_.path().c_str()), c.accepted) << c.header;
        // An accepted file adds its one entry to the kept record, giving 2. A refused header adds
        // nothing, although a valid count and entry follow it.
        EXPECT_EQ(list_.count, c.accepted ? 2 : 1) << c.header;
        EXPECT_TRUE(SameRecord(list_.records[0], kept));
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

TEST_F(IndexTest, MissingFileOrInvalidListReadsNothing) {
    EXPECT_EQ(ReadIndex(), 0);  // no file yet
    EXPECT_EQ(list_.count, 0);
    EXPECT_EQ(ReadIndexFile(&list_, dir_.File("nowhere").c_str()), 0);
    EXPECT_EQ(ReadIndexFile(&list_, nullptr), 0);
    // A directory name of 300 characters is too long to be joined with the index name, so the call
    // returns 0 as it does for a missing directory.
    EXPECT_EQ(ReadIndexFile(&list_, std::string(300, 'x').c_str()), 0);
    EXPECT_EQ(FontListFree(&list_), 1);

    WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "01"} + Entry("One")));
    FONTLIST never{};
    // The file is valid by now, so it is the unprepared list alone that makes this call fail.
    EXPECT_EQ(ReadIndexFile(&never, dir_.path().c_str()), 0);
    EXPECT_EQ(never.count, 0);
}

// Separates three things a caller can learn: whether all announced entries were read, how many
// records were added, and whether reading stopped with unread data still to come.
TEST_F(IndexTest, CountLineAndShortFiles) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        BOOL result;
        WORD count;
        BOOL cut;  // reading stopped before the end of the file
    };
    const std::vector<std::string> header = {"[RX-40j]"};
    const std::vector<std::string> partial = {"Three", "Face", "T.SFP", "12", "00"};
    // Entries that simply run out give result 0 but are not cut: 03 with two whole entries and a
    // fragment keeps 2. The count 0a announces ten entries, of which one exists. A missing or
    // malformed count line is marked cut.
    const Case cases[] = {
        {"count 00, later lines ignored", header + std::vector<std::string>{"00"} + Entry("x"), 1,
         0, 0},
        {"count 00 alone", header + std::vector<std::string>{"00"}, 1, 0, 0},
        {"short third entry",
         header + std::vector<std::string>{"03"} + Entry("One") + Entry("Two") + partial, 0, 2, 0},
        {"entry missing", header + std::vector<std::string>{"02"} + Entry("One"), 0, 1, 0},
        {"more entries than the count",
         header + std::vector<std::string>{"01"} + Entry("One") + Entry("Two"), 1, 1, 0},
        {"no count line", header, 0, 0, 1},
        {"count not hexadecimal", header + std::vector<std::string>{"0x"} + Entry("x"), 0, 0, 1},
        {"count of one digit", header + std::vector<std::string>{"1"} + Entry("x"), 0, 0, 1},
        {"count with text after it", header + std::vector<std::string>{"01 entry"} + Entry("x"), 1,
         1, 0},
        {"lowercase count", header + std::vector<std::string>{"0a"} + Entry("x"), 0, 1, 0},
    };
    for (const Case& c : cases) {
        WriteIndex(Lines(c.lines));
        EXPECT_EQ(FontListInit(&list_, 4), 1);
        // The start value is neither 0 nor 1, so a reader that forgot to set the flag would be
        // noticed.
        BOOL cut = -1;
        EXPECT_EQ(ReadIndexFile(&list_, dir_.path().c_str(), &cut), c.result) << c.what;
        EXPECT_EQ(list_.count, c.count) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

// A malformed entry or a read that fails before the end of the file leaves
// fonts unread: the index is marked cut, so that nobody rewrites it from
// the part that was read.
TEST_F(IndexTest, ReadingStoppedBeforeTheEndIsCut) {
    const std::vector<std::string> header = {"[RX-40j]", "03"};
    std::vector<std::string> malformed = header + Entry("One");
    // The file name of this entry leads out of the directory, which makes the whole entry invalid.
    // The valid third entry behind it stays unread, and that is what the cut flag reports.
    malformed.insert(malformed.end(),
                     {"Two", "Face", "../UP.SFP", "12", "00", "0190", "0352", "0101"});
    malformed = malformed + Entry("Three");
    WriteIndex(Lines(malformed));
    BOOL cut = -1;
    EXPECT_EQ(FontListInit(&list_, 4), 1);
    EXPECT_EQ(ReadIndexFile(&list_, dir_.path().c_str(), &cut), 0);
    EXPECT_EQ(list_.count, 1);
    EXPECT_EQ(cut, 1);
    EXPECT_EQ(FontListFree(&list_), 1);

    WriteIndex(Lines(header + Entry("One") + Entry("Two") + Entry("Three")));
    for (FileFault fault : {FileFault::Fail, FileFault::Short}) {
        EXPECT_EQ(FontListInit(&list_, 4), 1);
        // Lines are read a byte at a time: this read is inside the second
        // entry.
        const unsigned second = static_cast<unsigned>(Lines(header + Entry("One")).size()) + 5;
        // The header, the count and the first entry take 58 bytes, so the fault hits read 63, the
        // LF behind the description Two. The first entry is complete by then and is kept.
        KernelFailFile(FileOp::Read, second, fault);
        cut = -1;
        EXPECT_EQ(ReadIndexFile(&list_, dir_.path().c_str(), &cut), 0);
        KernelResetFileFaults();
        EXPECT_EQ(list_.count, 1);
        EXPECT_EQ(cut, 1);
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

TEST_F(IndexTest, LongLinesMisalignTheEntries) {
    // The 85-character description becomes two lines, so the face name is
    // read as the file name and the file name as the pitch: refused.
    WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "02"} + Entry("Good") +
                     Entry(std::string(80, 'd') + "Extra")));
    // The stray line Extra becomes the face and Face the file name, so F.SFP stands where the
    // pitch belongs. Its second character is a dot and no hexadecimal digit.
    EXPECT_EQ(ReadIndex(), 0);
    ASSERT_EQ(list_.count, 1);
    EXPECT_STREQ(list_.records[0].dfiDescription, "Good");
    EXPECT_EQ(FontListFree(&list_), 1);

    // One line short after the split, the shifted lines form an entry.
    std::vector<std::string> entry = {
        std::string(80, 'd') + "Face", "F.SFP", "12", "00", "0190", "01B5", "0001"};
    WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "01"} + entry));
    // The seven lines of the file are read as eight: 80 letters become the description and the
    // rest of that line, Face, becomes the face name. All later lines fall into place again.
    EXPECT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 1);
    // The 80 letters are then cut to the 39 that the description field can hold.
    EXPECT_TRUE(SameRecord(list_.records[0], MakeRecord(std::string(39, 'd').c_str(), "Face",
                                                        "F.SFP", 0x12, 0, 400, 437, 1)));
    EXPECT_EQ(FontListFree(&list_), 1);
}

// Text that is too long for its field does not refuse the entry. It is cut so that the terminator
// still fits, and the number lines after it are read as usual.
TEST_F(IndexTest, LongTextLinesAreCutToTheirFields) {
    const std::string description(50, 'D'), face(40, 'F'), file = "ABCDEFGHIJKLMNOP.SFP";
    WriteIndex(
        Lines({"[RX-40j]", "01", description, face, file, "12", "01", "0190", "01B5", "0042"}));
    ASSERT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 1);
    const DFIRECORD& r = list_.records[0];
    EXPECT_EQ(std::string(r.dfiDescription), description.substr(0, 39));
    EXPECT_EQ(std::string(r.dfiFaceName), face.substr(0, 31));
    // The 20 characters are cut to ABCDEFGHIJKLM, so the extension is lost. The result is still a
    // plain file name and is accepted.
    EXPECT_EQ(std::string(r.dfiFileName), file.substr(0, 13));
    EXPECT_EQ(r.dfiPitchFamily, 0x12);
    EXPECT_EQ(r.dfiItalic, 1);
    EXPECT_EQ(r.dfiWeight, 400);
    EXPECT_EQ(r.dfiCodePage, 437);
    EXPECT_EQ(r.dfiFontId, 0x42);
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, MalformedNumberLinesRefuseTheEntry) {
    struct Case {
        int line;  // 3 to 7: pitch, italic, weight, code page, font id
        std::string text;
        bool accepted;
        WORD value;
    };
    const Case cases[] = {
        {3, "1", false, 0},     {3, "G1", false, 0},       {3, "", false, 0},
        {3, "ff", true, 0xFF},  {3, "12 x", true, 0x12},   {4, "0", false, 0},
        {4, "-1", false, 0},    {5, "019", false, 0},      {5, "01 90", false, 0},
        {5, "02Bc", true, 700}, {5, "0190000", true, 400}, {6, "1B5", false, 0},
        {6, "0x1B", false, 0},  {6, "0352", true, 850},    {7, "", false, 0},
        {7, "zzzz", false, 0},  {7, "00aB", true, 0xAB},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bad = Entry("Second");
        // Replaces one line in an otherwise valid entry, so a refusal can only come from that
        // line.
        bad[c.line] = c.text;
        WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "03"} + Entry("First") + bad +
                         Entry("Third")));
        EXPECT_EQ(ReadIndex(), c.accepted ? 1 : 0) << c.line << " " << c.text;
        // A refused entry stops reading: the third is not read either.
        ASSERT_EQ(list_.count, c.accepted ? 3 : 1) << c.line << " " << c.text;
        if (c.accepted) {
            const DFIRECORD& r = list_.records[1];
            const WORD values[] = {r.dfiPitchFamily, r.dfiItalic, r.dfiWeight, r.dfiCodePage,
                                   r.dfiFontId};
            EXPECT_EQ(values[c.line - 3], c.value) << c.line << " " << c.text;
        }
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

TEST_F(IndexTest, FileNamesMustStayInTheDirectory) {
    struct Case {
        std::string name;
        bool accepted;
    };
    // The name of four blanks is empty after trimming and is refused like an empty line. Names
    // with drives, separators or parent parts are refused for DOS and host forms alike.
    const Case cases[] = {
        {"F.SFP", true},
        {"...", true},
        {"", false},
        {"    ", false},
        {".", false},
        {"..", false},
        {"..\\WIN.INI", false},
        {"FONTS\\F.SFP", false},
        {"../../etc/x", false},
        {"/etc/passwd", false},
        {"C:F.SFP", false},
        {"A:\\F.SFP", false},
    };
    for (const Case& c : cases) {
        WriteIndex(Lines(std::vector<std::string>{"[RX-40j]", "03"} + Entry("First") +
                         Entry("Second", c.name) + Entry("Third")));
        EXPECT_EQ(ReadIndex(), c.accepted ? 1 : 0) << c.name;
        EXPECT_EQ(list_.count, c.accepted ? 3 : 1) << c.name;
        // Checks the records that were kept as well, so that no name with a path part can reach
        // the list in either outcome.
        for (int i = 0; i < list_.count; ++i)
            EXPECT_TRUE(IsPlainFileName(list_.records[i].dfiFileName)) << c.name;
        EXPECT_EQ(FontListFree(&list_), 1);
    }
}

TEST_F(IndexTest, ReadsThroughADosPathWithoutRegardToCase) {
    // The directory and the index are created in other spellings than the ones asked for, so the
    // lookup must find both without regard to case, also on a host that distinguishes it.
    WriteHostFile(dir_.File("Fonts/rx40j.dfi"),
                  Lines(std::vector<std::string>{"[RX-40j]", "01"} + Entry("Dos")));
    KernelSetDrive('F', dir_.path());
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    EXPECT_EQ(ReadIndexFile(&list_, "F:\\FONTS"), 1);
    KernelSetDrive('F', "");
    ASSERT_EQ(list_.count, 1);
    EXPECT_STREQ(list_.records[0].dfiDescription, "Dos");
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, WritesExactBytes) {
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    // An existing longer file is replaced.
    WriteIndex(std::string(500, 'z'));
    // The list is empty, so the new file has 14 bytes. The 500 bytes that were there must be gone
    // completely, not just overwritten at the front.
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    EXPECT_EQ(ReadHostFile(IndexPath()), "[RX-40j]\r\n00\r\n");

    const DFIRECORD a = MakeRecord("Roman 10 cpi", "Roman", "ROMAN10.SFP", 0x31, 0, 400, 437, 0xAB);
    // An empty description still needs its own line, or all later lines of the entry would shift.
    // The values show leading zeros, as in 0F, and a word above 0x7FFF.
    const DFIRECORD b = MakeRecord("", "Script", "S.SFP", 0x0F, 1, 0xBEEF, 850, 0);
    ASSERT_EQ(FontListAppend(&list_, &a), 1);
    ASSERT_EQ(FontListAppend(&list_, &b), 1);
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    EXPECT_EQ(ReadHostFile(IndexPath()),
              "[RX-40j]\r\n02\r\n"
              "Roman 10 cpi\r\nRoman\r\nROMAN10.SFP\r\n31\r\n00\r\n0190\r\n01B5\r\n00AB\r\n"
              "\r\nScript\r\nS.SFP\r\n0F\r\n01\r\nBEEF\r\n0352\r\n0000\r\n");
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, WriteThenReadGivesTheSameRecords) {
    // The first record fills its description and face fields up to the terminator and has the
    // largest value in each number. The second shows that blanks and tabs inside a text survive.
    const DFIRECORD records[] = {
        MakeRecord(std::string(39, 'D').c_str(), std::string(31, 'F').c_str(), "ABCDEFGH.SFP", 0xFF,
                   0xFF, 0xFFFF, 0xFFFF, 0xFFFF),
        MakeRecord("With  inner\tspaces", "Face Name", "A.B", 0, 0, 0, 0, 0),
        MakeRecord("Roman", "Roman", "ROMAN.SFP", 0x31, 1, 700, 437, 0x1234),
    };
    ASSERT_EQ(FontListInit(&list_, 2), 1);
    for (const DFIRECORD& r : records) ASSERT_EQ(FontListAppend(&list_, &r), 1);
    // Blanks around a text come back trimmed.
    DFIRECORD padded = MakeRecord("  Padded  ", " Face ", "P.SFP");
    ASSERT_EQ(FontListAppend(&list_, &padded), 1);
    ASSERT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    EXPECT_EQ(FontListFree(&list_), 1);

    ASSERT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 4);
    // The comparison is byte by byte, so the reader must also leave the space behind each text
    // cleared.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameRecord(list_.records[i], records[i])) << i;
    EXPECT_TRUE(SameRecord(list_.records[3], MakeRecord("Padded", "Face", "P.SFP")));
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, WritesThroughADosPath) {
    KernelSetDrive('F', dir_.path());
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    const DFIRECORD a = MakeRecord("Dos", "Face", "D.SFP");
    ASSERT_EQ(FontListAppend(&list_, &a), 1);
    // The directory is a bare drive without a separator. The index must still be created in the
    // folder mapped to F:, where ReadIndex then finds it through the host path.
    EXPECT_EQ(WriteIndexFile(&list_, "F:", 0), 1);
    KernelSetDrive('F', "");
    EXPECT_EQ(FontListFree(&list_), 1);
    ASSERT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 1);
    EXPECT_TRUE(SameRecord(list_.records[0], a));
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, AFullTextFieldIsWrittenToItsWidthOnly) {
    DFIRECORD r = MakeRecord("", "", "");
    // Overwrites the terminator too. A writer that relied on finding one would run on into the
    // next field.
    std::memset(r.dfiDescription, 'D', sizeof r.dfiDescription);  // no NUL
    std::memset(r.dfiFaceName, 'F', sizeof r.dfiFaceName);
    std::memset(r.dfiFileName, 'N', sizeof r.dfiFileName);
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    ASSERT_EQ(FontListAppend(&list_, &r), 1);
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    EXPECT_EQ(FontListFree(&list_), 1);
    // The last byte of each field is reserved for the terminator, so 39, 31 and 13 characters are
    // written from fields of 40, 32 and 14.
    EXPECT_EQ(ReadHostFile(IndexPath()),
              Lines({"[RX-40j]", "01", std::string(39, 'D'), std::string(31, 'F'),
                     std::string(13, 'N'), "31", "00", "0190", "01B5", "0001"}));
}

TEST_F(IndexTest, MoreThan255RecordsWriteTheFirst255) {
    ASSERT_EQ(FontListInit(&list_, 16), 1);
    // The count line has two hexadecimal digits and cannot go beyond FF, so 256 records are one
    // too many.
    for (int k = 0; k < 256; ++k) {
        DFIRECORD r = MakeRecord("F", "F", "F.SFP", 0x31, 0, 400, 437, static_cast<WORD>(k));
        ASSERT_EQ(FontListAppend(&list_, &r), 1);
    }
    // Not all of the list fits in a file: reported as not written.
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 0);
    EXPECT_EQ(FontListFree(&list_), 1);
    // The header and the count, each with its line end, take 10 + 4 = 14 bytes.
    EXPECT_EQ(ReadHostFile(IndexPath()).substr(0, 14), "[RX-40j]\r\nFF\r\n");
    ASSERT_EQ(ReadIndex(), 1);
    ASSERT_EQ(list_.count, 255);
    // The font ids equal the positions, so 254 in the last record shows that the first 255 were
    // written in order and the one with id 255 was left out.
    EXPECT_EQ(list_.records[254].dfiFontId, 254);
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, AFileThatCannotBeCreatedIsReported) {
    auto& shown = CaptureMessages();
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    const std::string missing = dir_.File("no-such-dir");
    const std::string tooLong(300, 'x');
    // Covers two reasons for failing: a directory that does not exist and a path that is too long.
    // The user gets the same message for both, with the caller's window as its owner.
    for (const std::string& directory : {missing, tooLong}) {
        shown.clear();
        EXPECT_EQ(WriteIndexFile(&list_, directory.c_str(), 0x1234), 0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].owner, 0x1234);
        EXPECT_EQ(shown[0].text, "Can't save configuration");
        EXPECT_EQ(shown[0].caption, "Orvex RX-40j");
        EXPECT_EQ(shown[0].style, MB_OK);
    }
    // Saving does not create a missing directory.
    EXPECT_FALSE(HostFileExists(missing));
    EXPECT_EQ(FontListFree(&list_), 1);

    // An invalid list is not written at all: the old file stays, unreported.
    shown.clear();
    WriteIndex("old");
    // The list has been freed and is refused before the file is touched. The result is 0 as for a
    // failed save, so a caller cannot tell from it whether a message was shown.
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0x1234), 0);
    EXPECT_EQ(ReadHostFile(IndexPath()), "old");
    EXPECT_TRUE(shown.empty());
}

TEST_F(IndexTest, AFailedWriteLeavesTheOldIndexAndIsReported) {
    auto& shown = CaptureMessages();
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    const DFIRECORD a = MakeRecord("Roman", "Roman", "ROMAN.SFP"),
                    b = MakeRecord("Bold", "B", "B.SFP");
    ASSERT_EQ(FontListAppend(&list_, &a), 1);
    ASSERT_EQ(FontListAppend(&list_, &b), 1);
    ASSERT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    // Kept as the reference for all fault cases: the index on the disk has to match these bytes
    // after each failure.
    const std::string old = ReadHostFile(IndexPath());
    ASSERT_TRUE(shown.empty());

    // A third record that is never saved: whichever write fails, the index
    // on the disk is the old one, whole, and no temporary file stays.
    const DFIRECORD c = MakeRecord("Italic", "I", "I.SFP");
    ASSERT_EQ(FontListAppend(&list_, &c), 1);
    // The new file has 26 lines, each one or two writes.
    for (FileFault fault : {FileFault::Fail, FileFault::Short}) {
        // No line is empty here, so 2 + 3 * 8 = 26 lines make 52 writes. Calls 1 and 2 are the
        // header and its line end, 51 and 52 the last font id and its line end, so even the very
        // last write must succeed before the old index is replaced.
        for (unsigned call : {1u, 2u, 7u, 20u, 33u, 51u, 52u}) {
            shown.clear();
            KernelFailFile(FileOp::Write, call, fault);
            EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0x77), 0) << call;
            // Lifted at once, so that a fault cannot reach the next round.
            KernelResetFileFaults();
            EXPECT_EQ(ReadHostFile(IndexPath()), old) << call;
            EXPECT_FALSE(HostFileExists(dir_.File(INDEX_TEMP_NAME))) << call;
            ASSERT_EQ(shown.size(), 1u) << call;
            EXPECT_EQ(shown[0].owner, 0x77);
            EXPECT_EQ(shown[0].text, "Can't save configuration");
        }
    }
    // Without a fault the new list replaces the old one.
    shown.clear();
    // The list itself is unharmed by the failed attempts, and the same call now saves all three
    // records.
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0), 1);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(HostFileExists(dir_.File(INDEX_TEMP_NAME)));
    EXPECT_EQ(FontListFree(&list_), 1);
    ASSERT_EQ(ReadIndex(), 1);
    EXPECT_EQ(list_.count, 3);
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, AnIndexThatCannotBeReplacedStaysAndIsReported) {
    auto& shown = CaptureMessages();
    // The index's name is taken by a directory: the new file cannot be put
    // in its place.
    std::filesystem::create_directories(dir_.File("RX40J.DFI/keep"));
    ASSERT_EQ(FontListInit(&list_, 4), 1);
    // Writing the temporary file succeeds here and the failure comes at the last step, putting it
    // in place. The temporary file must be removed in that case as well.
    EXPECT_EQ(WriteIndexFile(&list_, dir_.path().c_str(), 0x78), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Can't save configuration");
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("RX40J.DFI/keep")));
    EXPECT_FALSE(HostFileExists(dir_.File(INDEX_TEMP_NAME)));
    EXPECT_EQ(FontListFree(&list_), 1);
}

TEST_F(IndexTest, DirectoryFileNameJoinsOnlyPlainNamesThatFit) {
    // The size sets the limit for the cases below: C:\FONTS takes 8 characters and the separator
    // one, which leaves 6 for the name and one for the terminator.
    char out[16];
    EXPECT_EQ(DirectoryFileName("C:\\FONTS", "A.SFP", out, sizeof out), 1);
    EXPECT_STREQ(out, "C:\\FONTS\\A.SFP");
    // Exactly the buffer, terminator included.
    EXPECT_EQ(DirectoryFileName("C:\\FONTS", "ABCDEF", out, sizeof out), 1);
    EXPECT_STREQ(out, "C:\\FONTS\\ABCDEF");
    // ABCDEFG is a valid name but one character too long, since the result would need 17 bytes.
    // The others are refused as names, whatever the size.
    for (const char* name :
         {"ABCDEFG", "..\\A", "A/B", "C:A", "..", "", static_cast<const char*>(nullptr)}) {
        // The old text makes visible that a refused call empties the buffer, so a caller that
        // ignores the result does not go on with an earlier path.
        std::strcpy(out, "junk");
        EXPECT_EQ(DirectoryFileName("C:\\FONTS", name, out, sizeof out), 0)
            << (name ? name : "null");
        EXPECT_STREQ(out, "");
    }
}

// ---------------------------------------------------------------- message

TEST_F(IndexTest, ShowMessageUsesTheModulesStrings) {
    auto& shown = CaptureMessages();
    struct Case {
        UINT id;
        const char* text;
    };
    // The expected texts come from the string resources of the module. For an id without a string
    // the text is empty, but owner, caption and style are the same as for the others.
    const Case cases[] = {
        {IDS_CANT_CREATE_DIRECTORY, "Can't create directory"},
        {IDS_CANT_START_DIALOG, "Unable to start dialog"},
        {IDS_CANT_SAVE_CONFIGURATION, "Can't save configuration"},
        {999, ""},  // no such string: the box still comes up
    };
    for (const Case& c : cases) {
        shown.clear();
        // The function takes no text from its caller, just the owner window and the id, so a
        // change of wording belongs in the resources.
        ShowMessage(0x42, c.id);
        ASSERT_EQ(shown.size(), 1u) << c.id;
        EXPECT_EQ(shown[0].owner, 0x42);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].caption, "Orvex RX-40j");
        EXPECT_EQ(shown[0].style, MB_OK);
    }
}

}  // namespace
