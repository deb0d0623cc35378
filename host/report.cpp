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
            for (size_t i = 0; i < f.list.size(); ++i) out += (i ? ", " : "") + JsonString(f.list[i]);
            out += "]";
        } else {
            out += f.kind == Kind::Text ? JsonString(f.value) : f.value;
        }
    }
    return out + "\n}\n";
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
        std::string pad(width - f.key.size() + 2, ' ');
        if (f.kind == Kind::List) {
            out += "  " + f.key + pad + (f.list.empty() ? "(none)" : "") + "\n";
            for (const std::string& item : f.list) out += "    " + item + "\n";
            continue;
        }
        out += "  " + f.key + pad + (f.kind == Kind::Text ? "\"" + f.value + "\"" : f.value) + "\n";
    }
    // Where the values came from follows the values.
    for (const Field& f : fields_) {
        if (f.kind != Kind::Sources) continue;
        out += (out.empty() ? "" : "\n") + std::string("Where the settings came from\n");
        for (const auto& [key, source] : f.pairs)
            out += "  " + key + std::string(key.size() < width ? width - key.size() + 2 : 2, ' ') +
                   source + "\n";
    }
    return out;
}
