#include "host/text_document.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

// Unicode of the ANSI codes 0x80 to 0x9F; 0 where the code page has none.
constexpr uint16_t kAnsi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Characters outside the code page with a near one in it.
struct Nearest {
    uint32_t codePoint;
    char ansi;
};
constexpr Nearest kNearAnsi[] = {
    {0x2010, '-'},  {0x2011, '-'},  {0x2012, '-'},    {0x2015, '-'},    {0x2212, '-'},
    {0x201B, '\''}, {0x2032, '\''}, {0x201F, '"'},    {0x2033, '"'},    {0x2024, '.'},
    {0x2044, '/'},  {0x2215, '/'},  {0x00A0, ' '},    {0x2002, ' '},    {0x2003, ' '},
    {0x2009, ' '},  {0x202F, ' '},  {0x2022, '\x95'}, {0x2219, '\xB7'},
};

char AnsiOf(uint32_t codePoint) {
    if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r' || codePoint == '\f')
        return static_cast<char>(codePoint);
    if (codePoint < 0x20 || codePoint == 0x7F) return '?';
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<char>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kAnsi80[i] != 0 && kAnsi80[i] == codePoint) return static_cast<char>(0x80 + i);
    for (const Nearest& n : kNearAnsi)
        if (n.codePoint == codePoint) return n.ansi;
    return '?';
}

// The nearest spelling in the printer's code pages of the ANSI codes 0x80
// to 0x9F, which they lack; empty where the driver has its own.
constexpr const char* kPrinterNear80[32] = {
    "EUR", "", ",", "f",  "\"", "...",  "+", "+", "^", "%o", "S", "<", "OE", "", "Z", "",
    "",    "", "",  "\"", "\"", "\xB7", "-", "-", "~", "TM", "s", ">", "oe", "", "z", "Y",
};

// The code points of bytes when they are well-formed UTF-8 (no overlong
// forms, surrogates or values past U+10FFFF).
std::optional<std::vector<uint32_t>> DecodeUtf8(const std::string& bytes) {
    std::vector<uint32_t> out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int more;
        uint32_t cp, least;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, cp = b & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i <= static_cast<size_t>(more)) return std::nullopt;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += static_cast<size_t>(more) + 1;
    }
    return out;
}

}  // namespace

std::string NearestPrinterCharacters(const std::string& ansi) {
    std::string out;
    out.reserve(ansi.size());
    for (char c : ansi) {
        const auto code = static_cast<unsigned char>(c);
        const char* near = code >= 0x80 && code < 0xA0 ? kPrinterNear80[code - 0x80] : "";
        if (*near)
            out += near;
        else
            out += c;
    }
    return out;
}

std::string ToAnsi(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    if (auto decoded = DecodeUtf8(bytes)) {
        size_t start = !decoded->empty() && decoded->front() == 0xFEFF ? 1 : 0;
        for (size_t i = start; i < decoded->size(); ++i) out += AnsiOf((*decoded)[i]);
    } else {
        // Bytes 0x80 to 0x9F are the Windows code page's own (its quotes and
        // dashes), where it has a character there.
        for (char b : bytes) {
            const auto code = static_cast<unsigned char>(b);
            if (code >= 0x80 && code < 0xA0)
                out += kAnsi80[code - 0x80] != 0 ? b : '?';
            else
                out += AnsiOf(code);
        }
    }
    return out;
}

std::string ExpandTabs(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

std::vector<std::string> WrapLine(const std::string& line, const std::function<int(BYTE)>& width,
                                  int maxWidth) {
    auto trimRight = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    std::vector<std::string> pieces;
    size_t at = 0;
    while (true) {
        // How many characters from at fit.
        size_t fit = 0;
        for (int used = 0; at + fit < line.size(); ++fit) {
            used += width(static_cast<BYTE>(line[at + fit]));
            if (used > maxWidth) break;
        }
        if (at + fit >= line.size()) {
            pieces.push_back(trimRight(line.substr(at)));
            return pieces;
        }
        // Break at the last blank from which what precedes it fits (the
        // blank that did not fit counts), provided something is left.
        size_t cut = std::string::npos;
        for (size_t k = fit; k > 0; --k)
            if (line[at + k] == ' ' && trimRight(line.substr(at, k)).size() > 0) {
                cut = k;
                break;
            }
        size_t next;
        if (cut == std::string::npos) {
            cut = fit > 0 ? fit : 1;  // a word longer than the line breaks inside
            next = at + cut;
        } else {
            next = at + cut;
            while (next < line.size() && line[next] == ' ') ++next;
        }
        pieces.push_back(trimRight(line.substr(at, cut)));
        at = next;
        if (at >= line.size()) return pieces;
    }
}

namespace {

// The lines of a stretch of text without form feeds: ended by CR LF, LF or
// CR; a line end at the very end opens no further line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

std::vector<Page> LayOutText(const std::string& ansi, const std::shared_ptr<const PrintFont>& font,
                             int width, int height, const TextLayout& layout) {
    const int lineHeight = layout.lineHeight > 0 ? layout.lineHeight : font->lineHeight();
    // The stretches between form feeds; each starts a page. A last one that
    // holds nothing but line ends prints no page.
    std::vector<std::string> stretches(1);
    for (char c : ansi) {
        if (c == '\f')
            stretches.emplace_back();
        else
            stretches.back() += c;
    }
    if (stretches.size() > 1 && stretches.back().find_first_not_of("\r\n") == std::string::npos)
        stretches.pop_back();

    auto widthOf = [&](BYTE c) { return font->Width(c); };
    std::vector<Page> pages;
    for (const std::string& stretch : stretches) {
        pages.emplace_back();
        int y = layout.top;
        for (const std::string& line : SplitLines(stretch)) {
            for (const std::string& piece : WrapLine(ExpandTabs(line), widthOf, width)) {
                if (y > layout.top && y + font->cellHeight() > height) {
                    pages.emplace_back();
                    y = layout.top;
                }
                if (!piece.empty())
                    pages.back().ops.push_back(std::make_unique<TextOut>(font, 0, y, piece));
                y += lineHeight;
            }
        }
    }
    return pages;
}
