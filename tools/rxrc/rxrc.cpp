// Resource compiler for the driver module.
//
//   rxrc map DEF OUT        linker version script exporting the DEF's EXPORTS
//   rxrc ordinals DEF OUT   C++ header with ORDINAL_<name>, the ordinal of
//                           each export, for the programs that load the module
//   rxrc res RC DEF OUT     resource section: module information from the
//                           DEF, string tables and dialogs from the script
//
// The resource section is a list of entries:
//   "RXRES1\0\0", u16 count, then per entry
//   u16 type, u16 id (0 when named), u8 name length, name, u32 size, data.
// String tables are stored as on the 16-bit platform: blocks of sixteen
// strings, block id (string id / 16) + 1, each string a length byte and its
// characters.
//
// Dialogs (type 5) are stored as the 16-bit platform's dialog templates, all
// numbers little-endian, strings zero-terminated 8-bit text:
//   header   u32 style, u8 item count, i16 x, i16 y, i16 cx, i16 cy,
//            menu name, class name, caption (an empty string for none;
//            a menu given by number is 0xFF and its u16 id),
//            and only when the style has DS_SETFONT: u16 point size, face
//   item     i16 x, i16 y, i16 cx, i16 cy, u16 id, u32 style,
//            class: one byte 0x80 button, 0x81 edit, 0x82 static,
//            0x83 list box, 0x84 scroll bar, 0x85 combo box, or a name,
//            text, u8 count of extra bytes (always 0)
// Positions and sizes are dialog units. A dialog named by a word or string
// is stored under its name in capitals; the loader compares names without
// regard to case.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns a module definition and a resource script into the files a build needs, with main choosing
// the output by its first argument. ParseDefinition reads the definition line by line into a
// ModuleDefinition. Script gives out the tokens of a resource script and its includes one at a
// time, and the parse functions share that one object, each taking over where the last stopped.
// The parsers build finished byte strings through Put16, Put32, PutName and PutString, and main
// joins them under the section header. An error is thrown through Fail and caught in main, and
// since WriteFile comes last in each mode, a parse error leaves the old output alone.
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeModuleInfo = 0x7F01;

// Ends the run: main catches the exception, prints the place and the message, and returns 1.
// Because it is marked noreturn, a function such as Primary may end on it without returning a
// value.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

// Reads in binary mode so that the bytes of strings reach the output unchanged. Carriage returns
// therefore stay in the text; Words and SkipBlanks drop them as white space.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// ------------------------------------------------------------ module definition
struct Export {
    std::string name;
    // Zero stands for "not given yet", so ParseDefinition turns away an export whose ordinal is
    // still 0 at the end of its line.
    uint16_t ordinal = 0;
    bool resident = false;
};

struct ModuleDefinition {
    std::string name;
    std::string description;
    uint16_t heapSize = 0;
    std::vector<Export> exports;
};

// Splits a line at white space, with a quoted part kept as one word without its quotes. Both the
// definition file and the script's # lines are split here. For instance DESCRIPTION 'A b' gives
// the two words DESCRIPTION and A b, while a quote in the middle of a word is an ordinary
// character.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        if (line[i] == '\'' || line[i] == '"') {
            char quote = line[i];
            size_t end = line.find(quote, i + 1);
            // A missing closing quote takes the rest of the line. The index then becomes one past
            // the size, which ends the loop.
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Statements begin in the first column and export entries are indented; that is how the two are
// told apart after EXPORTS. The keywords are compared as written, in capitals.
ModuleDefinition ParseDefinition(const std::string& path) {
    std::istringstream text(ReadFile(path));
    ModuleDefinition def;
    std::string line;
    bool inExports = false;
    int lineNo = 0;
    while (std::getline(text, line)) {
        ++lineNo;
        std::string where = path + ":" + std::to_string(lineNo);
        // A semicolon starts a comment, cut off before the split into words, so a line holding
        // only a comment counts as empty.
        if (size_t c = line.find(';'); c != std::string::npos) line.resize(c);
        auto w = Words(line);
        if (w.empty()) continue;
        // Reading line[0] is sound here because a line that gave at least one word cannot be
        // empty.
        bool indented = std::isspace(static_cast<unsigned char>(line[0]));
        if (inExports && indented) {
            Export e;
            e.name = w[0];
            for (size_t k = 1; k < w.size(); ++k) {
                if (w[k][0] == '@') {
                    // The ordinal may touch the @ or stand apart: "@5" uses the rest of the word,
                    // while "@ 5" moves k on to the next word so that the loop does not take the
                    // number for an option.
                    std::string n =
                        w[k].size() > 1 ? w[k].substr(1) : (k + 1 < w.size() ? w[++k] : "");
                    // The digits are checked first because std::stoul would accept a sign or stop
                    // quietly at trailing letters, reading "12x" as 12.
                    if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos)
                        Fail(where, "bad ordinal");
                    e.ordinal = static_cast<uint16_t>(std::stoul(n));
                } else if (w[k] == "RESIDENTNAME") {
                    e.resident = true;
                } else if (w[k] != "NONAME") {
                    Fail(where, "unknown export option " + w[k]);
                }
            }
            if (e.ordinal == 0) Fail(where, "export without ordinal");
            // Names and ordinals must both be unique: OrdinalHeader makes one constant from each
            // name, and a program that loads by ordinal needs a single answer.
            for (const auto& other : def.exports)
                if (other.ordinal == e.ordinal || other.name == e.name)
                    Fail(where, "export listed twice");
            def.exports.push_back(e);
            continue;
        }
        // An unindented line closes the export list, and only another EXPORTS statement opens it
        // again. An indented line outside the list is read as a plain statement.
        inExports = false;
        if (w[0] == "LIBRARY")
            def.name = w.size() > 1 ? w[1] : "";
        else if (w[0] == "DESCRIPTION")
            def.description = w.size() > 1 ? w[1] : "";
        else if (w[0] == "HEAPSIZE")
            def.heapSize = static_cast<uint16_t>(std::stoul(w.at(1)));
        else if (w[0] == "EXPORTS")
            inExports = true;
        else if (w[0] == "EXETYPE" || w[0] == "CODE" || w[0] == "DATA" || w[0] == "STUB") {
        } else
            Fail(where, "unknown statement " + w[0]);
    }
    if (def.name.empty()) Fail(path, "no LIBRARY statement");
    return def;
}

// ------------------------------------------------------------ resource script
class Script {
public:
    // Reads the main script at once, so an unreadable file fails here, before the first token is
    // asked for.
    explicit Script(const std::string& path) { Include(path); }

    // One unit of the script. The field where holds the file and line at which the token starts,
    // for messages. A name replaced through #define has the kind Number but keeps its name in
    // text, so that messages can quote it.
    struct Token {
        enum Kind { End, Word, Number, String, Punct } kind = End;
        std::string text;
        long value = 0;
        std::string where;
    };

    // Gives tokens that were pushed back first, the last one pushed coming out first, then reads
    // from the innermost open file. When that file is used up it is popped and reading goes on in
    // the file that included it, just after the #include line. With no file left it returns an End
    // token, and does so again at each further call.
    Token Next() {
        if (!pending_.empty()) {
            Token t = pending_.back();
            pending_.pop_back();
            return t;
        }
        for (;;) {
            if (files_.empty()) return Token{};
            Source& s = files_.back();
            SkipBlanks(s);
            if (s.at >= s.text.size()) {
                files_.pop_back();
                continue;
            }
            // A # counts as a directive only when nothing but spaces and tabs stands before it on
            // its line; elsewhere Lex returns it as punctuation.
            if (s.text[s.at] == '#' && AtLineStart(s)) {
                Directive(s);
                continue;
            }
            return Lex(s);
        }
    }

    // Gives a token back; the next call of Next returns it again.
    void PushBack(const Token& t) { pending_.push_back(t); }

private:
    std::vector<Token> pending_;
    struct Source {
        std::string path, text;
        size_t at = 0;
        int line = 1;
    };
    // The open files as a stack, the one being read at the back. Pushing may move the elements, so
    // a reference to a Source must not be used after Include.
    std::vector<Source> files_;
    // Shared by all files of the script, since the names defined in an included header must still
    // hold once that header has been popped.
    std::map<std::string, std::string> defines_;

    void Include(const std::string& path) {
        // The check comes before the push, so the main script and sixteen nested includes can be
        // open together. A file that includes itself ends here instead of recursing without limit.
        if (files_.size() > 16) Fail(path, "includes nested too deeply");
        files_.push_back(Source{path, ReadFile(path)});
    }

    // Walks back from the current character to the line's start. A block comment before the # on
    // the same line makes the answer false, because its closing slash is neither space nor tab.
    static bool AtLineStart(const Source& s) {
        for (size_t i = s.at; i > 0; --i) {
            char c = s.text[i - 1];
            if (c == '\n') return true;
            if (c != ' ' && c != '\t') return false;
        }
        return true;
    }

    // Skips white space and both kinds of comment, counting line ends on the way so that Where
    // stays right. A line comment stops before its newline, which the next round of the loop then
    // counts.
    static void SkipBlanks(Source& s) {
        while (s.at < s.text.size()) {
            char c = s.text[s.at];
            if (c == '\n') {
                ++s.line;
                ++s.at;
            } else if (std::isspace(static_cast<unsigned char>(c)))
                ++s.at;
            else if (s.text.compare(s.at, 2, "//") == 0) {
                while (s.at < s.text.size() && s.text[s.at] != '\n') ++s.at;
            } else if (s.text.compare(s.at, 2, "/*") == 0) {
                size_t end = s.text.find("*/", s.at + 2);
                // A comment that is never closed runs to the end of the file.
                end = end == std::string::npos ? s.text.size() : end + 2;
                // Newlines inside the comment are counted before the jump; without this the
                // messages for later tokens would name too low a line.
                for (size_t i = s.at; i < end; ++i) s.line += s.text[i] == '\n';
                s.at = end;
            } else
                break;
        }
    }

    std::string Where(const Source& s) const { return s.path + ":" + std::to_string(s.line); }

    void Directive(Source& s) {
        size_t end = s.text.find('\n', s.at);
        if (end == std::string::npos) end = s.text.size();
        std::string line = s.text.substr(s.at + 1, end - s.at - 1);
        std::string where = Where(s);
        // The position must move past the directive before Include runs, because Include pushes
        // onto files_ and may leave s dangling. It stops at the newline itself, so that SkipBlanks
        // counts it.
        s.at = end;
        auto w = Words(line);
        if (w.empty()) return;
        if (w[0] == "define" && w.size() >= 2) {
            // Keeps the first word after the name as text; it becomes a number only when Lex meets
            // the name. A name defined without a value is therefore harmless until it is used.
            // Defining a name again replaces its value.
            defines_[w[1]] = w.size() >= 3 ? w[2] : "";
        } else if (w[0] == "include" && w.size() == 2) {
            std::string name = w[1];
            if (!name.empty() && name.front() == '<') Fail(where, "system headers are not read");
            // Includes are looked for beside the including file: res/a.rc gives "res/". With no
            // slash in the path, npos + 1 wraps to 0 and the directory is empty.
            std::string dir = s.path.substr(0, s.path.find_last_of('/') + 1);
            Include(dir + name);
        } else if (w[0] != "pragma") {
            Fail(where, "unknown directive #" + w[0]);
        }
    }

    // Expects s.at on a character that SkipBlanks would not skip, and leaves it just after the
    // token. The first character decides between string, number, name and single punctuation
    // character.
    Token Lex(Source& s) {
        Token t;
        t.where = Where(s);
        char c = s.text[s.at];
        if (c == '"') {
            t.kind = Token::String;
            ++s.at;
            for (;;) {
                if (s.at >= s.text.size() || s.text[s.at] == '\n')
                    Fail(t.where, "unterminated string");
                char d = s.text[s.at++];
                if (d == '"') {
                    // Two quotes in a row stand for one quote inside the string, so "a""b" reads
                    // as a"b. Only a quote without a second one right behind it ends the string.
                    if (s.at < s.text.size() && s.text[s.at] == '"') {
                        t.text += '"';
                        ++s.at;
                        continue;
                    }
                    break;
                }
                if (d == '\\' && s.at < s.text.size()) {
                    char e = s.text[s.at++];
                    switch (e) {
                        case 'n': t.text += '\n'; break;
                        case 't': t.text += '\t'; break;
                        case 'a': t.text += '\b'; break;
                        case '\\': t.text += '\\'; break;
                        case '"': t.text += '"'; break;
                        default:
                            // An escape not listed keeps its backslash, so \q stays as two
                            // characters.
                            t.text += '\\';
                            t.text += e;
                            break;
                    }
                    continue;
                }
                t.text += d;
            }
            return t;
        }
        // A minus sign always begins a number here; there is no subtraction. A minus with no digit
        // directly after it fails as a bad number.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            size_t start = s.at++;
            // Takes letters as well, so that 0x1F is one token. The comparison with used below
            // then rejects leftovers: 10L converts only two of its three characters and fails.
            while (s.at < s.text.size() && std::isalnum(static_cast<unsigned char>(s.text[s.at])))
                ++s.at;
            t.kind = Token::Number;
            t.text = s.text.substr(start, s.at - start);
            try {
                size_t used = 0;
                // Base 0 lets the prefix choose: 0x10 is 16, 010 is octal and gives 8, and 10 is
                // ten.
                t.value = std::stol(t.text, &used, 0);
                if (used != t.text.size()) throw std::invalid_argument(t.text);
            } catch (const std::exception&) {
                Fail(t.where, "bad number " + t.text);
            }
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = s.at;
            while (s.at < s.text.size() &&
                   (std::isalnum(static_cast<unsigned char>(s.text[s.at])) || s.text[s.at] == '_'))
                ++s.at;
            t.text = s.text.substr(start, s.at - start);
            // Replacement happens while the token is read, so a #define must come before the first
            // use of its name. It also goes ahead of the keywords and of NamedConstants, as those
            // are looked up only for tokens of the kind Word.
            auto d = defines_.find(t.text);
            if (d != defines_.end()) {
                t.kind = Token::Number;
                try {
                    t.value = std::stol(d->second, nullptr, 0);
                } catch (const std::exception&) {
                    Fail(t.where, t.text + " is not a number");
                }
                return t;
            }
            t.kind = Token::Word;
            return t;
        }
        t.kind = Token::Punct;
        t.text = std::string(1, c);
        ++s.at;
        return t;
    }
};

// One entry of the output. Dialogs carry either an id or a name, with the other left 0 or empty;
// string blocks and the module information have an id only. The data is copied to the section as
// it stands.
struct Resource {
    uint16_t type;
    uint16_t id;
    std::string name;
    std::string data;
};

// Low byte first whatever the host's own byte order: 0x7F01 is written as 01 7F. Put32 relies on
// this for both of its halves.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
// Compares the text alone, because BEGIN arrives as a Word and the brace as punctuation.
bool IsBegin(const Script::Token& t) { return t.text == "BEGIN" || t.text == "{"; }
bool IsEnd(const Script::Token& t) { return t.text == "END" || t.text == "}"; }

// Reads one table from after its keyword to END. Several tables add to the same map, so an id
// repeated in a later table is caught too. The comma between id and string may be left out. If the
// script ends early, the End token is no number and the function fails.
void ParseStringTable(Script& script, std::map<uint16_t, std::string>& strings) {
    Script::Token t = script.Next();
    while (t.kind == Script::Token::Word && !IsBegin(t)) t = script.Next();  // memory options
    if (!IsBegin(t)) Fail(t.where, "STRINGTABLE without BEGIN");
    for (;;) {
        t = script.Next();
        if (IsEnd(t)) return;
        if (t.kind != Script::Token::Number || t.value < 0 || t.value > 0xFFFF)
            Fail(t.where, "string id expected");
        uint16_t id = static_cast<uint16_t>(t.value);
        t = script.Next();
        if (t.text == ",") t = script.Next();
        if (t.kind != Script::Token::String) Fail(t.where, "string expected");
        // The length is stored in one byte, so 255 is the most a string can have.
        if (t.text.size() > 255) Fail(t.where, "string longer than 255 characters");
        if (!strings.emplace(id, t.text).second)
            Fail(t.where, "string " + std::to_string(id) + " defined twice");
    }
}

// ------------------------------------------------------------ dialogs
// Style bits and the dialog ids of the platform, by their usual names.
const std::map<std::string, uint32_t>& NamedConstants() {
    // Built at the first call and kept. Different names may share a bit, as WS_GROUP and
    // WS_MINIMIZEBOX do, since its meaning depends on the kind of window; and some names are sums,
    // such as LBS_STANDARD, which is LBS_NOTIFY, LBS_SORT, WS_VSCROLL and WS_BORDER together.
    static const std::map<std::string, uint32_t> names = {
        // Window styles.
        {"WS_OVERLAPPED", 0x00000000},
        {"WS_POPUP", 0x80000000},
        {"WS_CHILD", 0x40000000},
        {"WS_MINIMIZE", 0x20000000},
        {"WS_VISIBLE", 0x10000000},
        {"WS_DISABLED", 0x08000000},
        {"WS_CLIPSIBLINGS", 0x04000000},
        {"WS_CLIPCHILDREN", 0x02000000},
        {"WS_MAXIMIZE", 0x01000000},
        {"WS_CAPTION", 0x00C00000},
        {"WS_BORDER", 0x00800000},
        {"WS_DLGFRAME", 0x00400000},
        {"WS_VSCROLL", 0x00200000},
        {"WS_HSCROLL", 0x00100000},
        {"WS_SYSMENU", 0x00080000},
        {"WS_THICKFRAME", 0x00040000},
        {"WS_GROUP", 0x00020000},
        {"WS_TABSTOP", 0x00010000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"WS_TILED", 0x00000000},
        {"WS_ICONIC", 0x20000000},
        {"WS_SIZEBOX", 0x00040000},
        {"WS_CHILDWINDOW", 0x40000000},
        {"WS_POPUPWINDOW", 0x80880000},
        {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
        // Dialog styles.
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_LOCALEDIT", 0x20},
        {"DS_SETFONT", 0x40},
        {"DS_MODALFRAME", 0x80},
        {"DS_NOIDLEMSG", 0x100},
        // Static controls.
        {"SS_LEFT", 0x00},
        {"SS_CENTER", 0x01},
        {"SS_RIGHT", 0x02},
        {"SS_ICON", 0x03},
        {"SS_BLACKRECT", 0x04},
        {"SS_GRAYRECT", 0x05},
        {"SS_WHITERECT", 0x06},
        {"SS_BLACKFRAME", 0x07},
        {"SS_GRAYFRAME", 0x08},
        {"SS_WHITEFRAME", 0x09},
        {"SS_USERITEM", 0x0A},
        {"SS_SIMPLE", 0x0B},
        {"SS_LEFTNOWORDWRAP", 0x0C},
        {"SS_NOPREFIX", 0x80},
        // Edit controls.
        {"ES_LEFT", 0x0000},
        {"ES_CENTER", 0x0001},
        {"ES_RIGHT", 0x0002},
        {"ES_MULTILINE", 0x0004},
        {"ES_UPPERCASE", 0x0008},
        {"ES_LOWERCASE", 0x0010},
        {"ES_PASSWORD", 0x0020},
        {"ES_AUTOVSCROLL", 0x0040},
        {"ES_AUTOHSCROLL", 0x0080},
        {"ES_NOHIDESEL", 0x0100},
        {"ES_OEMCONVERT", 0x0400},
        // Buttons.
        {"BS_PUSHBUTTON", 0x00},
        {"BS_DEFPUSHBUTTON", 0x01},
        {"BS_CHECKBOX", 0x02},
        {"BS_AUTOCHECKBOX", 0x03},
        {"BS_RADIOBUTTON", 0x04},
        {"BS_3STATE", 0x05},
        {"BS_AUTO3STATE", 0x06},
        {"BS_GROUPBOX", 0x07},
        {"BS_USERBUTTON", 0x08},
        {"BS_AUTORADIOBUTTON", 0x09},
        {"BS_OWNERDRAW", 0x0B},
        {"BS_LEFTTEXT", 0x20},
        // List boxes.
        {"LBS_NOTIFY", 0x0001},
        {"LBS_SORT", 0x0002},
        {"LBS_NOREDRAW", 0x0004},
        {"LBS_MULTIPLESEL", 0x0008},
        {"LBS_OWNERDRAWFIXED", 0x0010},
        {"LBS_OWNERDRAWVARIABLE", 0x0020},
        {"LBS_HASSTRINGS", 0x0040},
        {"LBS_USETABSTOPS", 0x0080},
        {"LBS_NOINTEGRALHEIGHT", 0x0100},
        {"LBS_MULTICOLUMN", 0x0200},
        {"LBS_WANTKEYBOARDINPUT", 0x0400},
        {"LBS_EXTENDEDSEL", 0x0800},
        {"LBS_STANDARD", 0x00A00003},
        // Scroll bars.
        {"SBS_HORZ", 0x00},
        {"SBS_VERT", 0x01},
        {"SBS_TOPALIGN", 0x02},
        {"SBS_LEFTALIGN", 0x02},
        {"SBS_BOTTOMALIGN", 0x04},
        {"SBS_RIGHTALIGN", 0x04},
        {"SBS_SIZEBOXTOPLEFTALIGN", 0x02},
        {"SBS_SIZEBOXBOTTOMRIGHTALIGN", 0x04},
        {"SBS_SIZEBOX", 0x08},
        // Dialog command ids.
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
    };
    return names;
}

constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kTabStop = 0x00010000;
constexpr uint32_t kGroup = 0x00020000;
constexpr uint32_t kBorder = 0x00800000;
// Two bits, the border and the dialog frame: 0x00800000 | 0x00400000.
constexpr uint32_t kCaption = 0x00C00000;
constexpr uint32_t kSetFont = 0x40;

// A string never matches, so a quoted comma cannot pass for the separator.
void Expect(Script& script, const char* text) {
    Script::Token t = script.Next();
    if (t.text != text || t.kind == Script::Token::String)
        Fail(t.where, std::string("'") + text + "' expected, found '" + t.text + "'");
}

// A comma, when one follows; otherwise nothing is taken.
bool TakeComma(Script& script) {
    Script::Token t = script.Next();
    if (t.kind == Script::Token::Punct && t.text == ",") return true;
    script.PushBack(t);
    return false;
}

// Declared ahead because Primary and Expression call each other for brackets.
uint32_t Expression(Script& script, uint32_t start);

// One term: a number, a name from NamedConstants, or an expression in brackets. A bracket starts
// again from 0, so a NOT inside it clears nothing in the default style outside. A negative number
// wraps to 32 bits: -1 becomes 0xFFFFFFFF, which Coordinate turns back.
uint32_t Primary(Script& script) {
    Script::Token t = script.Next();
    if (t.kind == Script::Token::Number) return static_cast<uint32_t>(t.value);
    if (t.kind == Script::Token::Word) {
        auto it = NamedConstants().find(t.text);
        if (it == NamedConstants().end()) Fail(t.where, "unknown name " + t.text);
        return it->second;
    }
    if (t.kind == Script::Token::Punct && t.text == "(") {
        uint32_t v = Expression(script, 0);
        Expect(script, ")");
        return v;
    }
    Fail(t.where, "number or style expected, found '" + t.text + "'");
}

// Terms joined by '|': each sets its bits in start, or with NOT clears them,
// as the platform's resource compiler combines a statement's default style
// with the one written.
uint32_t Expression(Script& script, uint32_t start) {
    uint32_t value = start;
    for (;;) {
        Script::Token t = script.Next();
        bool clear = t.kind == Script::Token::Word && t.text == "NOT";
        if (!clear) script.PushBack(t);
        uint32_t term = Primary(script);
        // Terms apply from left to right. For an LTEXT the start is 0x50020000; "SS_CENTER | NOT
        // WS_GROUP" first gives 0x50020001, then 0x50000001.
        value = clear ? value & ~term : value | term;
        t = script.Next();
        if (t.kind == Script::Token::Punct && t.text == "|") continue;
        // The token after the last term belongs to the caller, often a comma or the next
        // statement, so it goes back.
        script.PushBack(t);
        return value;
    }
}

// Reads a signed 16-bit value, first looking at one token to know the place for a message. Control
// ids and the font size pass through here as well: an id of -1 is accepted and stored as 0xFFFF,
// while 40000 is out of range.
int16_t Coordinate(Script& script) {
    Script::Token t = script.Next();
    script.PushBack(t);
    uint32_t v = Expression(script, 0);
    auto s = static_cast<int32_t>(v);
    if (s < -32768 || s > 32767) Fail(t.where, "value out of range");
    return static_cast<int16_t>(s);
}

std::string Text(Script& script) {
    Script::Token t = script.Next();
    if (t.kind != Script::Token::String) Fail(t.where, "text expected");
    return t.text;
}

struct DialogItem {
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint16_t id = 0;
    uint32_t style = 0;
    uint8_t classCode = 0;  // 0: named class
    std::string className;
    std::string text;
};

// Gives the one-byte code of a predefined class without regard to case, so "Button" gives 0x80, or
// 0 when the class has to be written by name.
uint8_t ClassCode(const std::string& name) {
    static const std::map<std::string, uint8_t> codes = {
        {"BUTTON", 0x80},  {"EDIT", 0x81},      {"STATIC", 0x82},
        {"LISTBOX", 0x83}, {"SCROLLBAR", 0x84}, {"COMBOBOX", 0x85},
    };
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = codes.find(upper);
    return it == codes.end() ? 0 : it->second;
}

// The control statements: class, default style (beside WS_CHILD and
// WS_VISIBLE) and whether a text comes first.
struct ControlStatement {
    uint8_t classCode;
    uint32_t style;
    bool hasText;
};

// The statements that have a keyword of their own; CONTROL is handled apart in ParseControl
// because it spells out its class and style. EDITTEXT, LISTBOX, SCROLLBAR and COMBOBOX have no
// text and begin with their id.
const std::map<std::string, ControlStatement>& ControlStatements() {
    static const std::map<std::string, ControlStatement> statements = {
        {"LTEXT", {0x82, 0x00 | kGroup, true}},
        {"CTEXT", {0x82, 0x01 | kGroup, true}},
        {"RTEXT", {0x82, 0x02 | kGroup, true}},
        {"PUSHBUTTON", {0x80, 0x00 | kTabStop, true}},
        {"DEFPUSHBUTTON", {0x80, 0x01 | kTabStop, true}},
        {"CHECKBOX", {0x80, 0x02 | kTabStop, true}},
        {"AUTOCHECKBOX", {0x80, 0x03 | kTabStop, true}},
        {"RADIOBUTTON", {0x80, 0x04 | kTabStop, true}},
        {"STATE3", {0x80, 0x05 | kTabStop, true}},
        {"AUTO3STATE", {0x80, 0x06 | kTabStop, true}},
        {"GROUPBOX", {0x80, 0x07, true}},
        {"AUTORADIOBUTTON", {0x80, 0x09 | kTabStop, true}},
        {"EDITTEXT", {0x81, 0x0000 | kBorder | kTabStop, false}},
        {"LISTBOX", {0x83, 0x0001 | kBorder, false}},
        {"SCROLLBAR", {0x84, 0x00, false}},
        {"COMBOBOX", {0x85, 0x0001 | kTabStop, false}},  // CBS_SIMPLE
    };
    return statements;
}

// Reads one control, its keyword being already taken. CONTROL has the order text, id, class,
// style, position; the other statements have an optional text, id, position and then an optional
// style. In both, the position is the four numbers x, y, cx, cy.
DialogItem ParseControl(Script& script, const Script::Token& keyword) {
    DialogItem item;
    if (keyword.text == "CONTROL") {
        item.text = Text(script);
        Expect(script, ",");
        item.id = static_cast<uint16_t>(Coordinate(script));
        Expect(script, ",");
        Script::Token c = script.Next();
        if (c.kind != Script::Token::String && c.kind != Script::Token::Word)
            Fail(c.where, "control class expected");
        item.classCode = ClassCode(c.text);
        if (item.classCode == 0) item.className = c.text;
        Expect(script, ",");
        // Starts from child and visible, so those need not be written but can be taken away:
        // "BS_AUTOCHECKBOX | WS_TABSTOP" gives 0x50010003, and NOT WS_VISIBLE leaves 0x40000000.
        item.style = Expression(script, kChildVisible);
        Expect(script, ",");
    } else {
        auto it = ControlStatements().find(keyword.text);
        if (it == ControlStatements().end()) Fail(keyword.where, "unknown control " + keyword.text);
        item.classCode = it->second.classCode;
        if (it->second.hasText) {
            item.text = Text(script);
            Expect(script, ",");
        }
        item.id = static_cast<uint16_t>(Coordinate(script));
        Expect(script, ",");
        // For a LISTBOX this is 0x50000000 | 0x00800001 = 0x50800001, the start for a style
        // written after the position.
        item.style = kChildVisible | it->second.style;
    }
    item.x = Coordinate(script);
    Expect(script, ",");
    item.y = Coordinate(script);
    Expect(script, ",");
    item.cx = Coordinate(script);
    Expect(script, ",");
    item.cy = Coordinate(script);
    if (keyword.text != "CONTROL" && TakeComma(script)) item.style = Expression(script, item.style);
    // For a CONTROL a comma here is already one value too many, its style having come before the
    // position; for the others it is the comma after the style.
    if (TakeComma(script)) Fail(keyword.where, "extended styles are not kept in 16-bit templates");
    return item;
}

void PutString(std::string& out, const std::string& text, const std::string& where) {
    // Strings end at their zero byte in the template, so one inside the text would cut it short
    // and shift all the fields after it.
    if (text.find('\0') != std::string::npos) Fail(where, "text holds a zero byte");
    out += text;
    out += '\0';
}

std::string Upper(const std::string& text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// NAME DIALOG [options] x, y, cx, cy, then STYLE, CAPTION, CLASS, MENU and
// FONT statements and the controls between BEGIN and END.
Resource ParseDialog(Script& script, const Script::Token& name) {
    Resource r{kTypeDialog, 0, "", ""};
    if (name.kind == Script::Token::Number) {
        // Id 0 is refused because it marks a dialog stored by name.
        if (name.value <= 0 || name.value > 0xFFFF) Fail(name.where, "bad dialog id");
        r.id = static_cast<uint16_t>(name.value);
    } else {
        r.name = Upper(name.text);
        if (r.name.empty()) Fail(name.where, "empty dialog name");
    }
    static const char* const options[] = {"PRELOAD", "LOADONCALL", "MOVEABLE", "DISCARDABLE",
                                          "FIXED",   "PURE",       "IMPURE"};
    Script::Token t = script.Next();
    while (t.kind == Script::Token::Word &&
           std::find(std::begin(options), std::end(options), t.text) != std::end(options))
        t = script.Next();
    // The first token that is no memory option is the start of x and must go back for Coordinate.
    script.PushBack(t);
    int16_t x = Coordinate(script);
    Expect(script, ",");
    int16_t y = Coordinate(script);
    Expect(script, ",");
    int16_t cx = Coordinate(script);
    Expect(script, ",");
    int16_t cy = Coordinate(script);

    // The style of a dialog without a STYLE statement. A STYLE statement replaces it whole, as its
    // expression starts from 0.
    uint32_t style = 0x80000000 | kBorder | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    std::string caption, className, menu, face;
    uint16_t menuId = 0, points = 0;
    bool hasFont = false;
    // The statements may come in any order, and one that is repeated overrides the earlier. At the
    // end of the script the token is no Word, so the loop fails instead of running on.
    for (t = script.Next(); !IsBegin(t); t = script.Next()) {
        if (t.kind != Script::Token::Word) Fail(t.where, "dialog statement expected");
        if (t.text == "STYLE") {
            style = Expression(script, 0);
        } else if (t.text == "CAPTION") {
            caption = Text(script);
        } else if (t.text == "CLASS") {
            Script::Token c = script.Next();
            if (c.kind != Script::Token::String && c.kind != Script::Token::Word)
                Fail(c.where, "class name expected");
            className = c.text;
        } else if (t.text == "MENU") {
            Script::Token m = script.Next();
            if (m.kind == Script::Token::Number)
                menuId = static_cast<uint16_t>(m.value);
            else if (m.kind == Script::Token::Word || m.kind == Script::Token::String)
                menu = Upper(m.text);
            else
                Fail(m.where, "menu name expected");
        } else if (t.text == "FONT") {
            points = static_cast<uint16_t>(Coordinate(script));
            Expect(script, ",");
            face = Text(script);
            hasFont = true;
        } else {
            Fail(t.where, "unknown dialog statement " + t.text);
        }
    }
    // As the platform's compiler does, a caption brings its title bar.
    if (!caption.empty()) style |= kCaption;
    // The bit tells a reader whether point size and face follow the caption, so it is made to
    // match the FONT statement whatever STYLE said. If it were set without a font, the first
    // item's bytes would be read as one.
    if (hasFont)
        style |= kSetFont;
    else
        style &= ~kSetFont;

    std::vector<DialogItem> items;
    for (t = script.Next(); !IsEnd(t); t = script.Next()) {
        if (t.kind != Script::Token::Word) Fail(t.where, "control statement expected");
        items.push_back(ParseControl(script, t));
    }
    // The header keeps the number of items in a single byte.
    if (items.size() > 255) Fail(name.where, "more than 255 controls");

    std::string& out = r.data;
    Put32(out, style);
    out += static_cast<char>(items.size());
    Put16(out, static_cast<uint16_t>(x));
    Put16(out, static_cast<uint16_t>(y));
    Put16(out, static_cast<uint16_t>(cx));
    Put16(out, static_cast<uint16_t>(cy));
    // A menu number goes ahead of a menu name. Without either, PutString writes just the zero byte
    // of an empty string.
    if (menuId != 0) {
        out += static_cast<char>(0xFF);
        Put16(out, menuId);
    } else {
        PutString(out, menu, name.where);
    }
    PutString(out, className, name.where);
    PutString(out, caption, name.where);
    if (hasFont) {
        Put16(out, points);
        PutString(out, face, name.where);
    }
    for (const DialogItem& item : items) {
        Put16(out, static_cast<uint16_t>(item.x));
        Put16(out, static_cast<uint16_t>(item.y));
        Put16(out, static_cast<uint16_t>(item.cx));
        Put16(out, static_cast<uint16_t>(item.cy));
        Put16(out, item.id);
        Put32(out, item.style);
        if (item.classCode != 0) {
            out += static_cast<char>(item.classCode);
        } else {
            // A first byte of 0x80 or more would be read as the code of a predefined class, and an
            // empty name would leave no class at all.
            if (item.className.empty() || static_cast<unsigned char>(item.className[0]) >= 0x80)
                Fail(name.where, "bad class name " + item.className);
            PutString(out, item.className, name.where);
        }
        PutString(out, item.text, name.where);
        out += '\0';  // no extra bytes
    }
    return r;
}

// Reads the whole script, then returns the string blocks in order of their ids, followed by the
// dialogs in script order. Strings are gathered first because one block may draw on several
// tables.
std::vector<Resource> ParseScript(const std::string& path) {
    Script script(path);
    std::map<uint16_t, std::string> strings;
    std::vector<Resource> dialogs;
    for (Script::Token t = script.Next(); t.kind != Script::Token::End; t = script.Next()) {
        if (t.kind == Script::Token::Word && t.text == "STRINGTABLE") {
            ParseStringTable(script, strings);
            continue;
        }
        // The token is the name or id of a dialog, and the next one must be DIALOG. A name with a
        // #define arrives as a Number and gives a dialog stored by id; without one it is stored by
        // name.
        if (t.kind == Script::Token::Word || t.kind == Script::Token::String ||
            t.kind == Script::Token::Number) {
            Script::Token type = script.Next();
            if (type.kind == Script::Token::Word && type.text == "DIALOG") {
                Resource dialog = ParseDialog(script, t);
                // Names are already in capitals here, so About and ABOUT count as the same dialog.
                for (const Resource& other : dialogs)
                    if (other.id == dialog.id && other.name == dialog.name)
                        Fail(t.where, "dialog " + t.text + " defined twice");
                dialogs.push_back(dialog);
                continue;
            }
        }
        Fail(t.where, "unknown resource statement " + t.text);
    }
    std::map<uint16_t, std::string> blocks;
    for (const auto& [id, text] : strings) {
        // String 100 goes to block 100 / 16 + 1 = 7, slot 100 & 15 = 4. The highest id, 65535,
        // falls in block 4096.
        uint16_t block = static_cast<uint16_t>((id >> 4) + 1);
        std::string& data = blocks[block];
        // Sixteen zero bytes are sixteen empty strings, a complete block from the start. A slot
        // that is never filled keeps its length of 0.
        if (data.empty()) data.assign(16, '\0');
        // Rebuild the block with this string in its slot.
        std::string rebuilt;
        size_t at = 0;
        for (unsigned slot = 0; slot < 16; ++slot) {
            // The cast to uint8_t matters where char is signed: a length of 200 would otherwise
            // come out negative.
            uint8_t len = static_cast<uint8_t>(data[at]);
            std::string current = data.substr(at + 1, len);
            // Slots vary in size, so the only way to the next is over the length byte and the
            // characters of this one. The step uses the old length, taken before the new text
            // replaces current.
            at += 1u + len;
            if (slot == (id & 15u)) current = text;
            rebuilt += static_cast<char>(current.size());
            rebuilt += current;
        }
        data = rebuilt;
    }
    std::vector<Resource> out;
    for (auto& [block, data] : blocks) out.push_back(Resource{kTypeString, block, "", data});
    out.insert(out.end(), dialogs.begin(), dialogs.end());
    return out;
}

// A length byte and the characters, with no zero at the end, unlike PutString. An empty name is a
// single zero byte.
void PutName(std::string& out, const std::string& name) {
    if (name.size() > 255) Fail(name, "name too long");
    out += static_cast<char>(name.size());
    out += name;
}

// The layout is u16 heap size, module name, description, u16 number of exports, then for each
// export u16 ordinal, a byte that is 1 for a resident name, and the name. Names are written by
// PutName, and the exports keep the order of the definition file.
std::string ModuleInfo(const ModuleDefinition& def) {
    std::string out;
    Put16(out, def.heapSize);
    PutName(out, def.name);
    PutName(out, def.description);
    Put16(out, static_cast<uint16_t>(def.exports.size()));
    for (const auto& e : def.exports) {
        Put16(out, e.ordinal);
        out += static_cast<char>(e.resident ? 1 : 0);
        PutName(out, e.name);
    }
    return out;
}

std::string OrdinalHeader(const ModuleDefinition& def, const std::string& defPath) {
    // Only the file name goes into the generated comment, so the header does not change with the
    // directory of the build. A path without a slash is kept whole.
    const std::string source = defPath.substr(defPath.find_last_of('/') + 1);
    std::string out = "// Generated by rxrc from " + source +
                      ": the ordinal of each entry point of the module.\n"
                      "#pragma once\n#include <cstdint>\n\n";
    for (const auto& e : def.exports)
        out += "constexpr uint16_t ORDINAL_" + e.name + " = " + std::to_string(e.ordinal) + ";\n";
    return out;
}

// Writes the whole file beside its name and renames it into place, so that
// the name holds either the old content or all of the new.
void WriteFile(const std::string& path, const std::string& data) {
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << data;
        // Flushing brings a late write error, such as a full disk, to light before the check. The
        // inner scope then closes the stream, so the file is complete when it is renamed.
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            Fail(temp, "cannot be written");
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        // The reason is saved before std::remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temp.c_str());
        Fail(path, "cannot be replaced: " + reason);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "map" && argc == 4) {
            ModuleDefinition def = ParseDefinition(argv[2]);
            // A linker version script: the exports stay visible and "local: *" hides every other
            // symbol of the module.
            std::string out = "{\n  global:\n";
            for (const auto& e : def.exports) out += "    " + e.name + ";\n";
            out += "  local:\n    *;\n};\n";
            WriteFile(argv[3], out);
            return 0;
        }
        if (mode == "ordinals" && argc == 4) {
            WriteFile(argv[3], OrdinalHeader(ParseDefinition(argv[2]), argv[2]));
            return 0;
        }
        if (mode == "res" && argc == 5) {
            std::vector<Resource> resources = ParseScript(argv[2]);
            // The module information goes in front of the strings and dialogs. The definition is
            // read only after the script, so errors in the script are reported first.
            resources.insert(resources.begin(), Resource{kTypeModuleInfo, 1, "",
                                                         ModuleInfo(ParseDefinition(argv[3]))});
            // The length is given because the constructor for a plain C string would stop at the
            // first zero byte and keep 6 of the 8 characters.
            std::string out("RXRES1\0\0", 8);
            Put16(out, static_cast<uint16_t>(resources.size()));
            for (const auto& r : resources) {
                Put16(out, r.type);
                Put16(out, r.id);
                PutName(out, r.name);
                Put32(out, static_cast<uint32_t>(r.data.size()));
                out += r.data;
            }
            WriteFile(argv[4], out);
            return 0;
        }
        // Reached for an unknown mode and also for a known one with the wrong number of arguments.
        // It returns 2, where a failure during the work returns 1.
        std::fprintf(stderr,
                     "usage: rxrc map DEF OUT | rxrc ordinals DEF OUT | rxrc res RC DEF OUT\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rxrc: %s\n", e.what());
        return 1;
    }
}
