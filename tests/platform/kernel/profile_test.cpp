// Profile strings: reading WIN.INI and private files, and writes that keep
// every byte outside the changed line.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Holds bare names, subdirectories included but not what lies inside them. Directory order is
// unspecified, so a set lets a test compare the whole listing with ==, which also exposes a
// leftover temporary file.
std::set<std::string> Entries(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A null def is passed on as it is. The returned count must equal the length up to the first NUL,
// so a key listing, which has NULs inside it, cannot go through here. Values of 256 characters or
// more would come back cut.
std::string GetString(LPCSTR section, LPCSTR key, LPCSTR def = "") {
    char buffer[256];
    int16_t n = GetProfileString(section, key, def, buffer, sizeof buffer);
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(buffer)));
    return buffer;
}

// Drops a CR only where an LF follows it. A CR at the end of the text or before another CR stays:
// "a\r\r\nb" becomes "a\r\nb".
std::string ToLf(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out.push_back(s[i]);
    return out;
}

// What a read gives back for a written text: surrounding blanks go.
std::string Trimmed(const char* text) {
    // text must not be null, as std::string cannot be built from it; WritesKeepEveryOtherByte
    // tests for that first. For " v " the first and last non-blank are both at 1, so 1 - 1 + 1 = 1
    // character is kept. A text of blanks alone gives "".
    std::string s(text);
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Runs f with the size of the files this process writes limited to limit
// bytes (writes past it fail as on a full disk), and returns its result.
template <class F>
auto WithFileSizeLimit(rlim_t limit, F f) {
    // The default action of SIGXFSZ ends the process. It is therefore ignored before the limit
    // drops and until the limit is back up, and the write fails with EFBIG instead. Only the soft
    // limit changes, because a lowered hard limit could not be raised again without privilege. The
    // limit binds the whole process, so f should do little more than the write being tried, and it
    // must return a value.
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = limit;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    auto result = f();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    return result;
}

// File permission checks go by the effective user, not the real one, and root passes them whatever
// the mode bits say.
bool RunningAsRoot() { return geteuid() == 0; }

using ProfileTest = DriverTest;

// ------------------------------------------------------------------ reads

TEST_F(ProfileTest, MissingFileAndDirectoryReadAsEmpty) {
    // Neither the file nor its parent directories exist. Reads must answer with the default and
    // must not create any part of the path, which the last check of this test looks for.
    ScopedEnv env("RX40J_WININI", dir_.File("no/such/dir/win.ini").c_str());
    EXPECT_EQ(GetProfileInt("intl", "iMeasure", 1), 1);
    EXPECT_EQ(GetProfileInt("intl", "iMeasure", -7), -7);
    EXPECT_EQ(GetString("intl", "sCountry", "none"), "none");
    EXPECT_EQ(GetString("intl", "sCountry", nullptr), "");
    EXPECT_EQ(GetPrivateProfileInt("s", "k", 42, "RX40J.INI"), 42);
    char buffer[8];
    // Filled with X so that a terminator found later must have been written by the call and was
    // not there already.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "dflt", buffer, sizeof buffer,
                                      dir_.File("none/p.ini").c_str()),
              4);
    EXPECT_STREQ(buffer, "dflt");
    std::memset(buffer, 'X', sizeof buffer);
    // A null key asks for the list of keys. The default plays no part then: an empty list is two
    // NULs and a count of 0.
    EXPECT_EQ(GetProfileString("s", nullptr, "dflt", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
    EXPECT_FALSE(HostFileExists(dir_.File("no")));
}

TEST_F(ProfileTest, NamesIgnoreCaseAndBlanks) {
    // The lines cover blanks around keys, '=' and section names, a tab as a blank, text behind a
    // ']', a header with no ']' and a key placed before any header.
    WriteWinIni(
        "orphan=before any section\r\n"
        "[Orvex RX-40j]\r\n"
        "  Width =  210  \r\n"
        "HEIGHT\t=\t297\r\n"
        ";Unit=0\r\n"
        "  ; FontPath=C:\\X\r\n"
        "Select=\r\n"
        "  [  Intl  ]  ; trailing text\r\n"
        "iMeasure=0\r\n"
        "[windows\r\n"
        "device=RX\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // "<absent>" is the default passed in, so it tells a missing key from one that is present with
    // an empty value. The last row shows that a section name must match whole: "Orvex" does not
    // find "Orvex RX-40j".
    const Case cases[] = {
        {"Orvex RX-40j", "Width", "210"},
        {"orvex rx-40J", "WIDTH", "210"},
        {"  ORVEX RX-40J ", " width\t", "210"},
        {"Orvex RX-40j", "height", "297"},
        {"Orvex RX-40j", "Unit", "<absent>"},      // commented out
        {"Orvex RX-40j", "FontPath", "<absent>"},  // indented comment
        {"Orvex RX-40j", "Select", ""},            // present and empty
        {"Orvex RX-40j", "iMeasure", "<absent>"},  // belongs to the next section
        {"intl", "IMEASURE", "0"},
        {"windows", "device", "RX"},  // header without ']'
        {"", "orphan", "<absent>"},   // lines before any section
        {"Orvex", "Width", "<absent>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(GetString(c.section, c.key, "<absent>"), c.expected);
    }
    EXPECT_EQ(GetProfileInt("ORVEX RX-40J", "width", 0), 210);
    EXPECT_EQ(GetProfileInt("Orvex RX-40j", "Select", 5), 0);  // present but empty
    EXPECT_EQ(GetProfileInt("Orvex RX-40j", "Unit", 5), 5);
}

TEST_F(ProfileTest, FirstSectionAndFirstKeyWin) {
    // Once the first [a] is found the second is not consulted, so j=4 there stays invisible.
    // Writing j therefore adds a line to the first section, behind its last key k=2, and writing K
    // changes k=1 while leaving the duplicate k=2 and the key's spelling alone.
    WriteWinIni("[a]\nk=1\nk=2\n[A]\nk=3\nj=4\n");
    EXPECT_EQ(GetString("a", "k"), "1");
    EXPECT_EQ(GetString("a", "j", "absent"), "absent");
    ASSERT_TRUE(WriteProfileString("A", "K", "9"));
    ASSERT_TRUE(WriteProfileString("a", "j", "5"));
    EXPECT_EQ(WinIni(), "[a]\nk=9\nk=2\nj=5\n[A]\nk=3\nj=4\n");
}

TEST_F(ProfileTest, IntegerValues) {
    struct Case {
        const char* value;
        int16_t expected;
    };
    // Leading digits are read up to the first other character, and a sign is such a character, so
    // "-5" gives 0. The number is kept modulo 65536 and taken as signed 16 bits: 70000 - 65536 =
    // 4464, and 123456789 leaves 52501, which is -13035.
    const Case cases[] = {
        {"123", 123},     {"0", 0},          {"007", 7},
        {"  42", 42},     {"\t9", 9},        {"42abc", 42},
        {"12 34", 12},    {"abc", 0},        {"", 0},
        {"0x10", 0},      {"+5", 0},         {"-5", 0},
        {"32767", 32767}, {"32768", -32768}, {"65535", -1},
        {"65536", 0},     {"70000", 4464},   {"123456789", -13035},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("value \"") + c.value + "\"");
        // Each value is read from a CRLF file without blanks at the '=' and, below, from an LF
        // file with them; both must give the same number. The default 77 is no row's expected
        // value, so a 0 shows that the key was found.
        WriteWinIni(std::string("[s]\r\nk=") + c.value + "\r\n");
        EXPECT_EQ(GetProfileInt("s", "k", 77), c.expected);
        WriteHostFile(dir_.File("P.INI"), std::string("[s]\nk = ") + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileInt("s", "k", 77, "P.INI"), c.expected);
    }
    // The default is handed back as given when the key or the whole section is missing, and unlike
    // a value in the file it may be negative.
    EXPECT_EQ(GetProfileInt("s", "other", 77), 77);
    EXPECT_EQ(GetProfileInt("t", "k", -3), -3);
}

TEST_F(ProfileTest, StringsAreCutToTheBuffer) {
    WriteWinIni("[s]\r\nk=abcdef\r\n");
    struct Case {
        const char* key;
        int16_t size;
        const char* expected;
    };
    // The size includes the terminating NUL: size 6 has room for "abcde", and "abcdef" needs 7.
    // The default "dddd" is cut by the same rule, so size 3 leaves "dd". The count returned is
    // that of the characters copied, not of the full value.
    const Case cases[] = {
        {"k", 1, ""},        {"k", 2, "a"},     {"k", 6, "abcde"},   {"k", 7, "abcdef"},
        {"k", 20, "abcdef"}, {"none", 3, "dd"}, {"none", 5, "dddd"}, {"none", 6, "dddd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        char buffer[32];
        std::memset(buffer, 'X', sizeof buffer);
        int16_t n = GetProfileString("s", c.key, "dddd", buffer, c.size);
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.expected)));
        EXPECT_STREQ(buffer, c.expected);
        // Checks from the stated size to the end of the real 32 bytes. Bytes between the
        // terminator and the stated size are left unchecked.
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 'X') << "byte " << i << " written past the buffer";
    }
}

TEST_F(ProfileTest, NoBufferNoCopy) {
    WriteWinIni("[s]\r\nk=abc\r\n");
    // With a size of zero or less not even a terminator may be stored, so all four X must survive.
    // A null buffer gives 0 even when the size claims room.
    char buffer[4] = {'X', 'X', 'X', 'X'};
    EXPECT_EQ(GetProfileString("s", "k", "", buffer, 0), 0);
    EXPECT_EQ(GetProfileString("s", "k", "", buffer, -5), 0);
    EXPECT_EQ(GetProfileString("s", nullptr, "", buffer, 0), 0);
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, -1, "P.INI"), 0);
    EXPECT_EQ(std::string(buffer, 4), "XXXX");
    EXPECT_EQ(GetProfileString("s", "k", "", nullptr, 10), 0);
    EXPECT_EQ(GetProfileString("s", nullptr, "", nullptr, 10), 0);
}

TEST_F(ProfileTest, NullKeyListsTheKeysOfTheSection) {
    WriteWinIni(
        "[other]\r\nx=1\r\n"
        "[Fonts]\r\n"
        "  Width = 1\r\n"
        "; Commented=1\r\n"
        "not a key line\r\n"
        "\r\n"
        "height=2\r\n"
        "Unit=\r\n"
        "[more]\r\ny=3\r\n");
    // The length is spelled out because the text has NULs inside and would otherwise end after
    // "Width". It is 6 + 7 + 5 bytes for the three names with their NULs, plus one NUL that closes
    // the list.
    const std::string all("Width\0height\0Unit\0\0", 19);
    struct Case {
        int16_t size;
        std::string expected;  // the bytes written
        int16_t count;
    };
    // A list that fits counts each name's NUL but not the closing one: 18 of 19 bytes. A cut list
    // keeps size - 2 bytes, ends in two NULs and counts neither: size 18 keeps "Width", "height"
    // and "Uni", 6 + 7 + 3 = 16. Size 2 leaves room for the two NULs alone, and size 1 for a
    // single one.
    const Case cases[] = {
        {40, all, 18},
        {19, all, 18},                                        // exact fit
        {18, std::string("Width\0height\0Uni\0\0", 18), 16},  // last name cut
        {14, std::string("Width\0height\0\0", 14), 12},
        {3, std::string("W\0\0", 3), 1},
        {2, std::string("\0\0", 2), 0},
        {1, std::string("\0", 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        char buffer[48];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(GetProfileString("fonts", nullptr, "default", buffer, c.size), c.count);
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 'X') << "byte " << i << " written past the buffer";
    }
    char buffer[8];
    std::memset(buffer, 'X', sizeof buffer);
    // A missing section lists as empty; "default" is not copied, just as for a missing file.
    EXPECT_EQ(GetProfileString("absent", nullptr, "default", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

// ----------------------------------------------------------------- writes

// A WIN.INI as users keep it: comments, blank lines, odd spacing and case,
// a last line without its line ending.
const char kWinIni[] =
    "; WIN.INI of the test machine\r\n"
    "\r\n"
    "[windows]\r\n"
    "load=\r\n"
    "Beep = yes \r\n"
    "   NullPort=None\r\n"
    "\r\n"
    "[Orvex RX-40j]\r\n"
    "  Width =   210\r\n"
    "Height=297\r\n"
    "; FontPath=C:\\FONTS\r\n"
    "Unit=1\r\n"
    "\r\n"
    "; international settings\r\n"
    "  [ intl ]  \r\n"
    "iMeasure=0\r\n"
    "sCountry=Deutschland\r\n"
    "\r\n"
    "[ports]\r\n"
    "LPT1:=\r\n"
    "[Last]\r\n"
    "a=1";

// A null text deletes the key, and a null key deletes the whole section. An empty from means the
// write must leave the file byte for byte as it was. Otherwise from has to occur in the file, and
// its first occurrence is the one replaced.
struct WriteCase {
    const char* name;
    const char* section;
    const char* key;
    const char* text;
    const char* from;  // text of kWinIni replaced...
    const char* to;    // ...by this
};

// An existing line keeps everything up to its value, while the old value and the blanks behind it
// go. A new key goes behind the section's last key line, ahead of any blank lines and comments
// that follow. Deleting a section likewise stops after its last key, so "; international settings"
// survives the removal of the section above it. Names are trimmed but the text is not: " k " with
// " v " is stored as "k= v ".
const WriteCase kWrites[] = {
    {"replace keeps key spelling and spacing", "orvex rx-40J", "WIDTH", "170",
     "  Width =   210\r\n", "  Width =   170\r\n"},
    {"replace drops the old value's blanks", "Windows", "beep", "no", "Beep = yes \r\n",
     "Beep = no\r\n"},
    {"replace with empty text", "Orvex RX-40j", "Height", "", "Height=297\r\n", "Height=\r\n"},
    {"replace an indented key", "windows", "nullport", "LPT9:", "   NullPort=None\r\n",
     "   NullPort=LPT9:\r\n"},
    {"replace an empty value", "windows", "load", "clock.exe", "load=\r\n", "load=clock.exe\r\n"},
    {"new key after the last key, not after the comment", "Orvex RX-40j", "FontPath", "C:\\FONTS",
     "Unit=1\r\n", "Unit=1\r\nFontPath=C:\\FONTS\r\n"},
    {"new key in a section followed directly by the next", "PORTS", " COM1: ", "9600,n,8,1",
     "LPT1:=\r\n", "LPT1:=\r\nCOM1:=9600,n,8,1\r\n"},
    {"new key in a blank-spaced header", "intl", "sLanguage", "deu", "sCountry=Deutschland\r\n",
     "sCountry=Deutschland\r\nsLanguage=deu\r\n"},
    {"new key after the unterminated last line", "last", "b", "2", "a=1", "a=1\r\nb=2\r\n"},
    {"replace the unterminated last line", "LAST", "A", "99", "a=1", "a=99"},
    {"delete a key", "intl", "SCOUNTRY", nullptr, "sCountry=Deutschland\r\n", ""},
    {"delete the unterminated last key", "Last", "a", nullptr, "[Last]\r\na=1", "[Last]\r\n"},
    {"delete a section, keeping the comment before the next one", "orvex rx-40j", nullptr, nullptr,
     "[Orvex RX-40j]\r\n  Width =   210\r\nHeight=297\r\n; FontPath=C:\\FONTS\r\nUnit=1\r\n", ""},
    {"delete a section with a blank-spaced header", "Intl", nullptr, nullptr,
     "  [ intl ]  \r\niMeasure=0\r\nsCountry=Deutschland\r\n", ""},
    {"delete the last section", "last", nullptr, nullptr, "[Last]\r\na=1", ""},
    {"new section after the unterminated last line", "New Section", "Key", "Value", "a=1",
     "a=1\r\n[New Section]\r\nKey=Value\r\n"},
    {"new section, names trimmed", "  Added ", " k ", " v ", "a=1", "a=1\r\n[Added]\r\nk= v \r\n"},
    {"delete an absent key", "intl", "none", nullptr, "", ""},
    {"delete an absent key of an absent section", "none", "none", nullptr, "", ""},
    {"delete an absent section", "none", nullptr, nullptr, "", ""},
    {"same value again", "intl", "imeasure", "0", "", ""},
};

// A from that is missing from base is reported and base comes back unchanged; calling replace with
// npos would throw instead.
std::string Expected(const std::string& base, const WriteCase& c) {
    std::string expected = base;
    if (*c.from != '\0') {
        size_t at = expected.find(c.from);
        EXPECT_NE(at, std::string::npos) << c.from;
        if (at != std::string::npos) expected.replace(at, std::strlen(c.from), c.to);
    }
    return expected;
}

TEST_F(ProfileTest, WritesKeepEveryOtherByte) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.name);
        // The file is put back before each row, so no row depends on what an earlier one wrote.
        WriteWinIni(kWinIni);
        EXPECT_EQ(WriteProfileString(c.section, c.key, c.text), TRUE);
        EXPECT_EQ(WinIni(), Expected(kWinIni, c));
        // A null key would ask for a listing instead of a value, so section deletions are judged
        // by the file's bytes alone. For the rest the text is read back without its outer blanks,
        // and a deleted key has to give the default.
        if (c.key != nullptr) {
            EXPECT_EQ(GetString(c.section, c.key, "<absent>"),
                      c.text ? Trimmed(c.text) : "<absent>");
        }
    }
}

TEST_F(ProfileTest, LfFilesStayLf) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.name);
        // The same rows are reused with the file, from and to all turned to LF. A CRLF slipped in
        // by a write would then differ from the expected text.
        std::string base = ToLf(kWinIni);
        WriteHostFile(dir_.File("lf.ini"), base);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.text, "lf.ini"), TRUE);
        WriteCase lf = c;
        std::string from = ToLf(c.from), to = ToLf(c.to);
        // lf only borrows these pointers, so from and to must stay alive and unchanged until
        // Expected has run.
        lf.from = from.c_str();
        lf.to = to.c_str();
        EXPECT_EQ(ReadHostFile(dir_.File("lf.ini")), Expected(base, lf));
    }
}

// A last line without its LF that ends in a CR: the CR is its line ending,
// never part of a value or a section's name, and a key written after it
// keeps that line as it was.
TEST_F(ProfileTest, ALoneCrEndsTheLastLine) {
    // In the spare CR rows the value is "1\r" and the second CR is the line ending. Ended with LF
    // after a single CR, the line would read back as "1", its own CR taken for half of a CRLF.
    // Completing the second CR to CRLF keeps the value.
    const struct {
        const char* name;
        const char* file;
        const char* section;
        const char* written;  // the file after B=2 is written into section
        const char* a;        // [s] A, before the write and after it
    } cases[] = {
        {"value", "[s]\r\nA=1\r", "s", "[s]\r\nA=1\r\nB=2\r\n", "1"},
        {"section header", "[s]\r", "s", "[s]\r\nB=2\r\n", "<absent>"},
        {"new section", "[s]\r\nA=1\r", "t", "[s]\r\nA=1\r\n[t]\r\nB=2\r\n", "1"},
        // In a file of LF endings a last line whose own text ends in a CR
        // (it had two) keeps it: it is ended with CRLF, not LF.
        {"spare CR, new key", "[s]\nA=1\r\r", "s", "[s]\nA=1\r\r\nB=2\n", "1\r"},
        {"spare CR, new section", "[s]\nA=1\r\r", "t", "[s]\nA=1\r\r\n[t]\nB=2\n", "1\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWinIni(c.file);
        // A is read before the write and again after it, and both must give the same value. This
        // catches a write that changes the meaning of the line it was placed behind, even if the
        // bytes look plausible.
        EXPECT_EQ(GetString("s", "A", "<absent>"), c.a);
        EXPECT_EQ(WriteProfileString(c.section, "B", "2"), TRUE);
        EXPECT_EQ(WinIni(), c.written);
        EXPECT_EQ(GetString(c.section, "B", "<absent>"), "2");
        EXPECT_EQ(GetString("s", "A", "<absent>"), c.a);
    }
}

TEST_F(ProfileTest, NewLinesFollowTheFirstLine) {
    struct Case {
        const char* before;
        const char* after;
    };
    // Lines already there are not converted; the chosen ending applies to what the write adds. In
    // the third row x=1 and y=2 keep their LF while k=v gets CRLF, because the header line ended
    // that way. With no ending to go by, CRLF is used.
    const Case cases[] = {
        {"", "[s]\r\nk=v\r\n"},                             // brand-new content
        {"[s]", "[s]\r\nk=v\r\n"},                          // no line ending yet
        {"[s]\r\nx=1\ny=2\n", "[s]\r\nx=1\ny=2\nk=v\r\n"},  // the first line decides
        {"[s]\nx=1\r\n", "[s]\nx=1\r\nk=v\n"},
        {"; c\n", "; c\n[s]\nk=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        WriteWinIni(c.before);
        EXPECT_TRUE(WriteProfileString("s", "k", "v"));
        EXPECT_EQ(WinIni(), c.after);
    }
}

TEST_F(ProfileTest, WriteCreatesMissingFileAndDirectories) {
    // None of a, b and c exists yet, so the first write has to make all three before the file. The
    // two later writes extend that file, and a new section follows the previous one without a
    // blank line between them.
    std::string path = dir_.File("a/b/c/win.ini");
    ScopedEnv env("RX40J_WININI", path.c_str());
    ASSERT_TRUE(WriteProfileString("Orvex RX-40j", "Width", "210"));
    ASSERT_TRUE(WriteProfileString("Orvex RX-40j", "Height", "297"));
    ASSERT_TRUE(WriteProfileString("intl", "iMeasure", "0"));
    EXPECT_EQ(ReadHostFile(path),
              "[Orvex RX-40j]\r\nWidth=210\r\nHeight=297\r\n[intl]\r\niMeasure=0\r\n");
    EXPECT_EQ(GetProfileInt("orvex rx-40j", "height", 0), 297);

    std::string priv = dir_.File("x/y/rx40j.ini");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", priv.c_str()));
    EXPECT_EQ(ReadHostFile(priv), "[s]\r\nk=v\r\n");

    // Deleting from a missing file succeeds and creates nothing.
    std::string none = dir_.File("none/win.ini");
    // Success here means that the key or section is absent afterwards, which already holds.
    EXPECT_TRUE(WritePrivateProfileString("s", "k", nullptr, none.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("s", nullptr, nullptr, none.c_str()));
    EXPECT_FALSE(HostFileExists(dir_.File("none")));
}

TEST_F(ProfileTest, NoTemporaryFilesRemain) {
    WriteWinIni(kWinIni);
    // The rows run one after another on the same file without a reset, so their from and to texts
    // no longer apply. What counts is that each write succeeds and that the two profiles are the
    // only entries left.
    for (const WriteCase& c : kWrites) ASSERT_TRUE(WriteProfileString(c.section, c.key, c.text));
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", "RX40J.INI"));
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"win.ini", "RX40J.INI"}));
}

TEST_F(ProfileTest, PermissionsAndLinksAreKept) {
    WriteWinIni("[s]\r\nk=1\r\n");
    // A write that swaps in a new file would give it a fresh mode, so 0640 has to be carried over.
    // The mask 07777 below removes the file type bits from st_mode before the comparison.
    ASSERT_EQ(chmod(WinIniPath().c_str(), 0640), 0);
    ASSERT_TRUE(WriteProfileString("s", "k", "2"));
    struct stat info;
    ASSERT_EQ(stat(WinIniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // WIN.INI as a link to a file elsewhere: the file changes, the link stays.
    std::string real = dir_.File("real/profile.ini");
    WriteHostFile(real, "[s]\nk=1\n");
    std::string link = dir_.File("link.ini");
    // A relative link target is resolved from the link's own directory, not from the working
    // directory. Replacing the file under the link's name would turn the link into a plain file,
    // so the write has to work on the target, and the target's directory must hold no leftovers
    // either.
    fs::create_symlink("real/profile.ini", link);
    ScopedEnv env("RX40J_WININI", link.c_str());
    ASSERT_TRUE(WriteProfileString("s", "k", "3"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadHostFile(real), "[s]\nk=3\n");
    EXPECT_EQ(Entries(dir_.File("real")), std::set<std::string>{"profile.ini"});
    EXPECT_EQ(GetProfileInt("s", "k", 0), 3);
}

TEST_F(ProfileTest, FailedWritesLeaveTheFileAlone) {
    const std::string original = "[s]\r\nk=1\r\n";

    // A file where a directory of the path should be.
    WriteHostFile(dir_.File("plain"), original);
    // "plain" is a file, so the missing directories below it cannot be made. Both depths must fail
    // without touching it.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", dir_.File("plain/win.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", dir_.File("plain/sub/win.ini").c_str()));
    EXPECT_EQ(ReadHostFile(dir_.File("plain")), original);

    // A directory where the file should be.
    fs::create_directories(dir_.File("adir"));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", dir_.File("adir").c_str()));
    EXPECT_TRUE(fs::is_directory(dir_.File("adir")));

    // Writes that would break the file's structure, and names with no file.
    WriteWinIni(original);
    struct Case {
        const char* section;
        const char* key;
        const char* text;
    };
    // Each row would change how the file reads back. A line break in the text or the section name
    // starts another line, '=' in a key moves the split, a key starting with '[' or ';' becomes a
    // header or a comment, and ']' ends a section name early. A null section is refused too when
    // there is a text to write.
    const Case refused[] = {
        {nullptr, "k", "2"}, {nullptr, nullptr, "2"}, {"s", "k", "2\r\n[x]"}, {"s", "k", "a\nb"},
        {"s", "a=b", "2"},   {"s", "[x]", "2"},       {"s", ";c", "2"},       {"s", "", "2"},
        {"s", "  ", "2"},    {"s]", "k", "2"},        {"s\n", "k", "2"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" +
                     (c.key ? c.key : "(null)"));
        EXPECT_FALSE(WriteProfileString(c.section, c.key, c.text));
        // The bare name "win.ini" leads to the same file as WriteProfileString, so both calls are
        // held to the same rules on the same bytes.
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.text, "win.ini"));
        EXPECT_EQ(WinIni(), original);
    }
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", ""));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", nullptr));
    // Nothing new may appear in the directory, neither a file made for a refused name nor a
    // temporary one.
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"plain", "adir", "win.ini"}));
}

TEST_F(ProfileTest, ReadOnlyFileOrDirectoryIsNotWritten) {
    if (RunningAsRoot()) GTEST_SKIP() << "permissions do not bind root";
    const std::string original = "[s]\r\nk=1\r\n";

    WriteWinIni(original);
    // The directory is still writable, so putting a new file in this one's place would succeed on
    // Linux. The refusal has to come from the mode of the file itself.
    ASSERT_EQ(chmod(WinIniPath().c_str(), 0444), 0);
    EXPECT_FALSE(WriteProfileString("s", "k", "2"));
    EXPECT_EQ(WinIni(), original);
    ASSERT_EQ(chmod(WinIniPath().c_str(), 0644), 0);

    std::string locked = dir_.File("locked");
    WriteHostFile(locked + "/win.ini", original);
    // Now the reverse: the file may be written but no entry can be added to or replaced in its
    // directory. Changing, adding and deleting must all fail, while reading still works.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    ScopedEnv env("RX40J_WININI", (locked + "/win.ini").c_str());
    EXPECT_FALSE(WriteProfileString("s", "k", "2"));
    EXPECT_FALSE(WriteProfileString("s", "new", "2"));
    EXPECT_FALSE(WriteProfileString("s", nullptr, nullptr));
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", "OTHER.INI"));  // cannot be created
    EXPECT_EQ(GetProfileInt("s", "k", 0), 1);
    // Removing win.ini from this directory later needs write permission on the directory.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadHostFile(locked + "/win.ini"), original);
    EXPECT_EQ(Entries(locked), std::set<std::string>{"win.ini"});
}

TEST_F(ProfileTest, WriteThatFailsMidwayLeavesNoTrace) {
    // A file size limit makes the write of the new content fail after the
    // temporary file exists, as a full disk would.
    const std::string original = "[s]\r\nk=1\r\n";
    WriteWinIni(original);
    // The original is 10 bytes, so the limit is 18, while the new content would be 5 + 68 = 73.
    // The write can therefore start but cannot finish, and the half-written file must be removed
    // without the original having been touched.
    BOOL result = WithFileSizeLimit(original.size() + 8, [] {
        return WriteProfileString("s", "k", std::string(64, 'v').c_str());
    });
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(WinIni(), original);
    EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"win.ini"});
}

// ------------------------------------------------------------- file names

TEST_F(ProfileTest, PrivateBareNameLivesBesideWinIni) {
    // Both files get the same section and key with different values, so a mix-up of the two would
    // show in either direction.
    WriteWinIni("[s]\r\nk=winini\r\n");
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "private", "RX40J.INI"));
    EXPECT_EQ(ReadHostFile(dir_.File("RX40J.INI")), "[s]\r\nk=private\r\n");
    EXPECT_EQ(WinIni(), "[s]\r\nk=winini\r\n");

    char buffer[32];
    EXPECT_EQ(GetPrivateProfileString("S", "K", "", buffer, sizeof buffer, "RX40J.INI"), 7);
    EXPECT_STREQ(buffer, "private");
    EXPECT_EQ(GetString("s", "k"), "winini");

    // An existing file is found whatever the case of the name, as on DOS.
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, "rx40j.ini"), 7);
    // A name that differs from the existing file in case alone must change that file; the listing
    // below would show a second one.
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "again", "Rx40j.Ini"));
    EXPECT_EQ(ReadHostFile(dir_.File("RX40J.INI")), "[s]\r\nk=again\r\n");
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"win.ini", "RX40J.INI"}));

    // A name with a directory is a path of its own.
    ASSERT_TRUE(WritePrivateProfileString("s", "k", "host", dir_.File("sub/p.ini").c_str()));
    EXPECT_EQ(ReadHostFile(dir_.File("sub/p.ini")), "[s]\r\nk=host\r\n");
    // Turns the host path into a DOS path on C:, which must lead back to the file just written.
    // This relies on C: standing for the host's root directory.
    std::string dos = "C:" + dir_.File("sub/p.ini");
    for (char& ch : dos)
        if (ch == '/') ch = '\\';
    EXPECT_EQ(GetPrivateProfileString("s", "k", "", buffer, sizeof buffer, dos.c_str()), 4);
    EXPECT_STREQ(buffer, "host");
}

TEST_F(ProfileTest, WinIniLocationFollowsTheEnvironment) {
    std::string xdg = dir_.File("xdg");
    std::string home = dir_.File("home");
    // Sets HOME and the configuration directory to scratch paths for the whole test, so that the
    // writes below cannot reach a user's real profile.
    ScopedEnv keepXdg("XDG_CONFIG_HOME", xdg.c_str());
    ScopedEnv keepHome("HOME", home.c_str());
    struct Case {
        const char* winIni;  // null: unset
        const char* xdgConfig;
        std::string expected;
    };
    // RX40J_WININI comes first, then XDG_CONFIG_HOME, then .config below HOME. An empty variable
    // counts as unset for the first two. The path is worked out without looking at the disk:
    // /some/where need not exist.
    const Case cases[] = {
        {"/some/where/WIN.INI", xdg.c_str(), "/some/where/WIN.INI"},
        {nullptr, xdg.c_str(), xdg + "/rx40j/win.ini"},
        {"", xdg.c_str(), xdg + "/rx40j/win.ini"},
        {nullptr, "", home + "/.config/rx40j/win.ini"},
        {nullptr, nullptr, home + "/.config/rx40j/win.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv winIni("RX40J_WININI", c.winIni);
        ScopedEnv config("XDG_CONFIG_HOME", c.xdgConfig);
        EXPECT_EQ(KernelWinIniPath(), c.expected);
    }

    // Looked up on every call: the same calls reach different files.
    {
        ScopedEnv winIni("RX40J_WININI", nullptr);
        ASSERT_TRUE(WriteProfileString("s", "k", "xdg"));
        ASSERT_TRUE(WritePrivateProfileString("s", "k", "beside", "RX40J.INI"));
        EXPECT_EQ(ReadHostFile(xdg + "/rx40j/win.ini"), "[s]\r\nk=xdg\r\n");
        EXPECT_EQ(ReadHostFile(xdg + "/rx40j/RX40J.INI"), "[s]\r\nk=beside\r\n");
        // With this variable gone as well, the identical WriteProfileString call must move on to
        // the file below HOME. A path remembered from the call before would write to the xdg file
        // again.
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ASSERT_TRUE(WriteProfileString("s", "k", "home"));
        EXPECT_EQ(ReadHostFile(home + "/.config/rx40j/win.ini"), "[s]\r\nk=home\r\n");
        EXPECT_EQ(GetString("s", "k"), "home");
    }
    // With the block's overrides gone the fixture's path applies again. No file exists there,
    // which shows that none of the writes above went astray.
    EXPECT_EQ(GetString("s", "k", "fixture"), "fixture");
    EXPECT_FALSE(HostFileExists(WinIniPath()));
}

// Inside an operation the writes wait in the cache: reads see them, the
// file does not, until the operation ends or the file is flushed; then all
// of them arrive in one replacement.
TEST_F(ProfileTest, OperationsHoldWritesUntilTheyEnd) {
    KernelProfileFailure(nullptr, nullptr);  // what earlier tests left
    const std::string original = "[s]\r\nk=1\r\n";
    WriteWinIni(original);
    const std::string priv = dir_.File("p.ini");
    // From here until KernelEndProfileOperation a successful write means accepted, not stored. The
    // reads below must already show the new values while the files on disk are unchanged or still
    // missing.
    KernelBeginProfileOperation();
    ASSERT_TRUE(WriteProfileString("s", "k", "2"));
    ASSERT_TRUE(WriteProfileString("s", "j", "3"));
    ASSERT_TRUE(WritePrivateProfileString("t", "a", "b", priv.c_str()));
    EXPECT_EQ(GetProfileInt("s", "k", 0), 2);
    EXPECT_EQ(GetString("s", "j"), "3");
    char keys[32];
    // The listing comes from the held state too: "k", NUL, "j", NUL make 4, with the closing NUL
    // not counted.
    EXPECT_EQ(GetProfileString("s", nullptr, "", keys, sizeof keys), 4);
    EXPECT_EQ(WinIni(), original);
    EXPECT_FALSE(HostFileExists(priv));
    // A flush of one file writes that file only.
    EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, priv.c_str()));
    EXPECT_EQ(ReadHostFile(priv), "[t]\r\na=b\r\n");
    EXPECT_EQ(WinIni(), original);
    // Writes what is still held, here WIN.INI alone, since p.ini was flushed before. The result
    // tells whether that write-back succeeded.
    EXPECT_TRUE(KernelEndProfileOperation());
    EXPECT_EQ(WinIni(), "[s]\r\nk=2\r\nj=3\r\n");
    EXPECT_FALSE(KernelProfileFailure(nullptr, nullptr));
    EXPECT_EQ(Entries(dir_.path()), (std::set<std::string>{"win.ini", "p.ini"}));
}

// A write-back that fails leaves the file as it was, loses the whole
// operation's writes to it, and is reported with the path and the reason.
TEST_F(ProfileTest, AFailedWriteBackIsReportedAndWritesNothing) {
    // Clears any failure still recorded, so that the one read below belongs to this test.
    KernelProfileFailure(nullptr, nullptr);
    const std::string original = "[s]\r\nk=1\r\n";
    WriteWinIni(original);
    KernelBeginProfileOperation();
    ASSERT_TRUE(WriteProfileString("s", "k", "2"));
    ASSERT_TRUE(WriteProfileString("s", "long", std::string(64, 'v').c_str()));
    // The limit covers just the end of the operation, because that is where the file gets written;
    // the two writes above succeeded in the cache. The new content would be 81 bytes against a
    // limit of 18. The short change to k is lost with the long one, as the file is replaced whole
    // or not at all.
    bool ended = WithFileSizeLimit(original.size() + 8, [] { return KernelEndProfileOperation(); });
    EXPECT_FALSE(ended);
    EXPECT_EQ(WinIni(), original);
    EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"win.ini"});
    std::string path;
    int error = 0;
    ASSERT_TRUE(KernelProfileFailure(&path, &error));
    EXPECT_EQ(path, WinIniPath());
    EXPECT_EQ(error, EFBIG);
    EXPECT_FALSE(KernelProfileFailure(&path, &error));  // reported once
    // The next operation starts clean.
    EXPECT_TRUE(WriteProfileString("s", "k", "5"));
    EXPECT_EQ(WinIni(), "[s]\r\nk=5\r\n");

    // A profile that cannot be read takes no write at all.
    const std::string loop = dir_.File("loop.ini");
    // A link that points to itself can be created, but opening it fails with ELOOP. Treating that
    // like a missing file would mean starting from empty content, so the write has to be refused
    // and the reason recorded.
    ASSERT_EQ(symlink("loop.ini", loop.c_str()), 0);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "1", loop.c_str()));
    ASSERT_TRUE(KernelProfileFailure(&path, &error));
    EXPECT_EQ(path, loop);
    EXPECT_EQ(error, ELOOP);
}

// Processes saving at once: every save's keys land together and none of
// another save's keys is lost.
TEST_F(ProfileTest, ConcurrentSavesNeitherMixNorLoseKeys) {
    WriteWinIni("[s]\r\n");
    constexpr int kProcesses = 4;
    constexpr int kRounds = 40;
    // Four processes make 40 saves each to one file. The value, such as "2.17", names the process
    // and the round, so any key shows which save it came from.
    EXPECT_TRUE(RunInChildren(kProcesses, [&](int p) {
        bool ok = true;
        for (int round = 0; round < kRounds; ++round) {
            std::string value = std::to_string(p) + "." + std::to_string(round);
            KernelBeginProfileOperation();
            for (const char* key : {"a", "b", "c", "d"})
                ok = WriteProfileString("s", key, value.c_str()) && ok;
            // Each process also keeps a key of its own.
            ok = WriteProfileString("s", ("own" + std::to_string(p)).c_str(), value.c_str()) && ok;
            ok = KernelEndProfileOperation() && ok;
        }
        return ok;
    }));
    // Which process saved last is left open. The shared keys a to d merely have to agree, since
    // different values would mean that two saves were mixed.
    const std::string a = GetString("s", "a");
    for (const char* key : {"b", "c", "d"}) EXPECT_EQ(GetString("s", key), a) << key;
    // Each of these keys has a single writer, so it must end at that process's last round, for
    // example "3.39". A save that wrote back an outdated copy of the file could return another
    // process's key to an older value or drop it, so held writes must be applied to the file's
    // current content.
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(GetString("s", ("own" + std::to_string(p)).c_str()),
                  std::to_string(p) + "." + std::to_string(kRounds - 1));
    EXPECT_EQ(Entries(dir_.path()), std::set<std::string>{"win.ini"});
}

}  // namespace
