/*
 * Renders a report's fields as JSON or as an aligned table for a terminal, both walking the same
 * field list and branching on each field's kind. Both put the sources of the values last, whatever
 * their place in the list. Text values and list items are escaped by a helper for each form, while
 * values of the remaining kinds are copied as they stand.
 */
#include "host/report.h"

#include <cstdio>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Bytes outside ASCII are code-page characters, not UTF-8.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Report::Json() const {
    std::string out = "{";
    bool first = true;
    // Where the values came from follows the values.
    std::vector<const Field*> order;
    for (const Field& f : fields_)
        if (f.kind != Kind::Sources) order.push_back(&f);
    for (const Field& f : fields_)
        if (f.kind == Kind::Sources) order.push_back(&f);
    for (const Field* field : order) {
        const Field& f = *field;
        // Skipped before the separator is written, or a heading would leave a stray comma.
        if (f.kind == Kind::Heading) continue;
        out += first ? "\n  " : ",\n  ";
        first = false;
        out += JsonString(f.key) + ": ";
        if (f.kind == Kind::Sources) {
            out += "{";
            for (size_t i = 0; i < f.pairs.size(); ++i)
                out += (i ? ", " : "") + JsonString(f.pairs[i].first) + ": " +
                       JsonString(f.pairs[i].second);
            out += "}";
        } else if (f.kind == Kind::List) {
            out += "[";
            for (size_t i = 0; i < f.list.size(); ++i)
                out += (i ? ", " : "") + JsonString(f.list[i]);
            out += "]";
        } else {
            // A value that is not Text goes out unquoted, so it must already be valid JSON, such
            // as a number.
            out += f.kind == Kind::Text ? JsonString(f.value) : f.value;
        }
    }
    return out + "\n}\n";
}

namespace {

// The length of the well-formed UTF-8 sequence at p (of n bytes), 0 when
// none starts there.
size_t Utf8Length(const unsigned char* p, size_t n) {
    // Needs n of at least 1. Lead bytes below 0xC2 give 0: ASCII, continuation bytes, and two that
    // could only begin overlong forms.
    size_t len = p[0] >= 0xF0 && p[0] < 0xF5 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC2 ? 2 : 0;
    if (p[0] >= 0xF5 || len == 0 || len > n) return 0;
    for (size_t i = 1; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return len;
}

}  // namespace

std::string TerminalText(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = p[i];
        // C3 A9 has length 2 and is copied whole; E9 before a space has length 0 and goes out
        // below as a single byte.
        const size_t len = c >= 0x80 ? Utf8Length(p + i, text.size() - i) : 0;
        // U+0080 to U+009F, the C1 controls, are escaped in UTF-8 too.
        const bool c1 = len == 2 && c == 0xC2 && p[i + 1] < 0xA0;
        if (len > 0 && !c1) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        // A newline becomes \x0a, so a value keeps to its row. The pair C2 9B is shown as \x9b and
        // uses up both bytes.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c1) {
            const unsigned char shown = c1 ? p[i + 1] : c;
            out += "\\x";
            out += kHex[shown >> 4];
            out += kHex[shown & 0xF];
        } else {
            out += static_cast<char>(c);  // Latin-1 text
        }
        i += c1 ? 2 : 1;
    }
    return out;
}

std::string Report::Table() const {
    size_t width = 0;
    for (const Field& f : fields_)
        if (f.kind != Kind::Heading && f.kind != Kind::Sources && f.key.size() > width)
            width = f.key.size();
    std::string out;
    for (const Field& f : fields_) {
        if (f.kind == Kind::Heading) {
            out += (out.empty() ? "" : "\n") + f.key + "\n";
            continue;
        }
        if (f.kind == Kind::Sources) continue;
        // width is the longest key among the kinds that reach this line, so the subtraction cannot
        // wrap: with width 8, a 3-letter key gets 7 spaces.
        std::string pad(width - f.key.size() + 2, ' ');
        if (f.kind == Kind::List) {
            out += "  " + f.key + pad + (f.list.empty() ? "(none)" : "") + "\n";
            for (const std::string& item : f.list) out += "    " + TerminalText(item) + "\n";
            continue;
        }
        out += "  " + f.key + pad +
               (f.kind == Kind::Text ? "\"" + TerminalText(f.value) + "\"" : f.value) + "\n";
    }
    // Where the values came from follows the values.
    for (const Field& f : fields_) {
        if (f.kind != Kind::Sources) continue;
        out += (out.empty() ? "" : "\n") + std::string("Where the settings came from\n");
        // These keys were not counted in width, so one that is longer gets just 2 spaces;
        // subtracting its size would wrap to a huge count.
        for (const auto& [key, source] : f.pairs)
            out += "  " + key + std::string(key.size() < width ? width - key.size() + 2 : 2, ' ') +
                   source + "\n";
    }
    return out;
}
