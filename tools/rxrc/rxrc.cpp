// Resource compiler for the driver module.
//
//   rxrc map DEF OUT        linker version script exporting the DEF's EXPORTS
//   rxrc res RC DEF OUT     resource section: module information from the
//                           DEF, string tables from the resource script
//
// The resource section is a list of entries:
//   "RXRES1\0\0", u16 count, then per entry
//   u16 type, u16 id (0 when named), u8 name length, name, u32 size, data.
// String tables are stored as on the 16-bit platform: blocks of sixteen
// strings, block id (string id / 16) + 1, each string a length byte and its
// characters.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeModuleInfo = 0x7F01;

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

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
    uint16_t ordinal = 0;
    bool resident = false;
};

struct ModuleDefinition {
    std::string name;
    std::string description;
    uint16_t heapSize = 0;
    std::vector<Export> exports;
};

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) { ++i; continue; }
        if (line[i] == '\'' || line[i] == '"') {
            char quote = line[i];
            size_t end = line.find(quote, i + 1);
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

ModuleDefinition ParseDefinition(const std::string& path) {
    std::istringstream text(ReadFile(path));
    ModuleDefinition def;
    std::string line;
    bool inExports = false;
    int lineNo = 0;
    while (std::getline(text, line)) {
        ++lineNo;
        std::string where = path + ":" + std::to_string(lineNo);
        if (size_t c = line.find(';'); c != std::string::npos) line.resize(c);
        auto w = Words(line);
        if (w.empty()) continue;
        bool indented = std::isspace(static_cast<unsigned char>(line[0]));
        if (inExports && indented) {
            Export e;
            e.name = w[0];
            for (size_t k = 1; k < w.size(); ++k) {
                if (w[k][0] == '@') {
                    std::string n = w[k].size() > 1 ? w[k].substr(1)
                                                    : (k + 1 < w.size() ? w[++k] : "");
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
            for (const auto& other : def.exports)
                if (other.ordinal == e.ordinal || other.name == e.name)
                    Fail(where, "export listed twice");
            def.exports.push_back(e);
            continue;
        }
        inExports = false;
        if (w[0] == "LIBRARY") def.name = w.size() > 1 ? w[1] : "";
        else if (w[0] == "DESCRIPTION") def.description = w.size() > 1 ? w[1] : "";
        else if (w[0] == "HEAPSIZE") def.heapSize = static_cast<uint16_t>(std::stoul(w.at(1)));
        else if (w[0] == "EXPORTS") inExports = true;
        else if (w[0] == "EXETYPE" || w[0] == "CODE" || w[0] == "DATA" || w[0] == "STUB") {}
        else Fail(where, "unknown statement " + w[0]);
    }
    if (def.name.empty()) Fail(path, "no LIBRARY statement");
    return def;
}

// ------------------------------------------------------------ resource script
class Script {
public:
    explicit Script(const std::string& path) { Include(path); }

    struct Token {
        enum Kind { End, Word, Number, String, Punct } kind = End;
        std::string text;
        long value = 0;
        std::string where;
    };

    Token Next() {
        for (;;) {
            if (files_.empty()) return Token{};
            Source& s = files_.back();
            SkipBlanks(s);
            if (s.at >= s.text.size()) { files_.pop_back(); continue; }
            if (s.text[s.at] == '#' && AtLineStart(s)) { Directive(s); continue; }
            return Lex(s);
        }
    }

private:
    struct Source {
        std::string path, text;
        size_t at = 0;
        int line = 1;
    };
    std::vector<Source> files_;
    std::map<std::string, std::string> defines_;

    void Include(const std::string& path) {
        if (files_.size() > 16) Fail(path, "includes nested too deeply");
        files_.push_back(Source{path, ReadFile(path)});
    }

    static bool AtLineStart(const Source& s) {
        for (size_t i = s.at; i > 0; --i) {
            char c = s.text[i - 1];
            if (c == '\n') return true;
            if (c != ' ' && c != '\t') return false;
        }
        return true;
    }

    static void SkipBlanks(Source& s) {
        while (s.at < s.text.size()) {
            char c = s.text[s.at];
            if (c == '\n') { ++s.line; ++s.at; }
            else if (std::isspace(static_cast<unsigned char>(c))) ++s.at;
            else if (s.text.compare(s.at, 2, "//") == 0) {
                while (s.at < s.text.size() && s.text[s.at] != '\n') ++s.at;
            } else if (s.text.compare(s.at, 2, "/*") == 0) {
                size_t end = s.text.find("*/", s.at + 2);
                end = end == std::string::npos ? s.text.size() : end + 2;
                for (size_t i = s.at; i < end; ++i) s.line += s.text[i] == '\n';
                s.at = end;
            } else break;
        }
    }

    std::string Where(const Source& s) const { return s.path + ":" + std::to_string(s.line); }

    void Directive(Source& s) {
        size_t end = s.text.find('\n', s.at);
        if (end == std::string::npos) end = s.text.size();
        std::string line = s.text.substr(s.at + 1, end - s.at - 1);
        std::string where = Where(s);
        s.at = end;
        auto w = Words(line);
        if (w.empty()) return;
        if (w[0] == "define" && w.size() >= 2) {
            defines_[w[1]] = w.size() >= 3 ? w[2] : "";
        } else if (w[0] == "include" && w.size() == 2) {
            std::string name = w[1];
            if (!name.empty() && name.front() == '<') Fail(where, "system headers are not read");
            std::string dir = s.path.substr(0, s.path.find_last_of('/') + 1);
            Include(dir + name);
        } else if (w[0] != "pragma") {
            Fail(where, "unknown directive #" + w[0]);
        }
    }

    Token Lex(Source& s) {
        Token t;
        t.where = Where(s);
        char c = s.text[s.at];
        if (c == '"') {
            t.kind = Token::String;
            ++s.at;
            for (;;) {
                if (s.at >= s.text.size() || s.text[s.at] == '\n') Fail(t.where, "unterminated string");
                char d = s.text[s.at++];
                if (d == '"') {
                    if (s.at < s.text.size() && s.text[s.at] == '"') { t.text += '"'; ++s.at; continue; }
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
                        default: t.text += '\\'; t.text += e; break;
                    }
                    continue;
                }
                t.text += d;
            }
            return t;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
            size_t start = s.at++;
            while (s.at < s.text.size() && std::isalnum(static_cast<unsigned char>(s.text[s.at]))) ++s.at;
            t.kind = Token::Number;
            t.text = s.text.substr(start, s.at - start);
            try {
                size_t used = 0;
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
            auto d = defines_.find(t.text);
            if (d != defines_.end()) {
                t.kind = Token::Number;
                try { t.value = std::stol(d->second, nullptr, 0); }
                catch (const std::exception&) { Fail(t.where, t.text + " is not a number"); }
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

struct Resource {
    uint16_t type;
    uint16_t id;
    std::string name;
    std::string data;
};

bool IsBegin(const Script::Token& t) { return t.text == "BEGIN" || t.text == "{"; }
bool IsEnd(const Script::Token& t) { return t.text == "END" || t.text == "}"; }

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
        if (t.text.size() > 255) Fail(t.where, "string longer than 255 characters");
        if (!strings.emplace(id, t.text).second)
            Fail(t.where, "string " + std::to_string(id) + " defined twice");
    }
}

std::vector<Resource> ParseScript(const std::string& path) {
    Script script(path);
    std::map<uint16_t, std::string> strings;
    for (Script::Token t = script.Next(); t.kind != Script::Token::End; t = script.Next()) {
        if (t.kind == Script::Token::Word && t.text == "STRINGTABLE") {
            ParseStringTable(script, strings);
            continue;
        }
        Fail(t.where, "unknown resource statement " + t.text);
    }
    std::map<uint16_t, std::string> blocks;
    for (const auto& [id, text] : strings) {
        uint16_t block = static_cast<uint16_t>((id >> 4) + 1);
        std::string& data = blocks[block];
        if (data.empty()) data.assign(16, '\0');
        // Rebuild the block with this string in its slot.
        std::string rebuilt;
        size_t at = 0;
        for (unsigned slot = 0; slot < 16; ++slot) {
            uint8_t len = static_cast<uint8_t>(data[at]);
            std::string current = data.substr(at + 1, len);
            at += 1u + len;
            if (slot == (id & 15u)) current = text;
            rebuilt += static_cast<char>(current.size());
            rebuilt += current;
        }
        data = rebuilt;
    }
    std::vector<Resource> out;
    for (auto& [block, data] : blocks) out.push_back(Resource{kTypeString, block, "", data});
    return out;
}

void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}
void PutName(std::string& out, const std::string& name) {
    if (name.size() > 255) Fail(name, "name too long");
    out += static_cast<char>(name.size());
    out += name;
}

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

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) Fail(path, "cannot be written");
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "map" && argc == 4) {
            ModuleDefinition def = ParseDefinition(argv[2]);
            std::string out = "{\n  global:\n";
            for (const auto& e : def.exports) out += "    " + e.name + ";\n";
            out += "  local:\n    *;\n};\n";
            WriteFile(argv[3], out);
            return 0;
        }
        if (mode == "res" && argc == 5) {
            std::vector<Resource> resources = ParseScript(argv[2]);
            resources.insert(resources.begin(),
                             Resource{kTypeModuleInfo, 1, "", ModuleInfo(ParseDefinition(argv[3]))});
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
        std::fprintf(stderr, "usage: rxrc map DEF OUT | rxrc res RC DEF OUT\n");
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rxrc: %s\n", e.what());
        return 1;
    }
}
