/*
 * Composes a single page as a list of drawing ops from the device's measures, its fonts and the
 * settings. BuildTestPage first draws the frame and ticks, then works down the text area with one
 * running y, which its line helper and the later sections share, so their order in the code is
 * their order on paper. Each section compares y with the bottom margin and leaves out what would
 * cross it. SettingsLines supplies the text, WrapLine breaks it, and Fit cuts what must stay on
 * one row. A font that cannot be realized abandons the whole page.
 */
#include "host/test_page.h"

#include <cstdio>
#include <cstring>

#include "core/paper.h"
#include "host/text_document.h"
#include "output/job.h"

const char kTestPageParagraph[] =
    "This paragraph is set justified: the blanks of every line but the last are widened so "
    "that each line ends at the right edge of the text area, as a word processor prints. The "
    "printer places each word where the layout put it, moving its head between the words.";

// Three tenths of an inch, 108 dots at 360 dpi. That clears the frame and the longest tick, which
// together reach 4 + 45 = 49 dots.
int TestPageMargin(int dpi) { return dpi * 3 / 10; }

namespace {

// The escapes are single-byte ANSI codes, not UTF-8.
constexpr char kSample[] = "AaBbCcXxYyZz 0123456789 \xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9";
constexpr char kBoldSample[] = "bold AaBbXxYy";

// RECT holds 16-bit coordinates, so the values must stay within 32767 dots.
RECT Rect(int left, int top, int right, int bottom) {
    return RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                static_cast<int16_t>(bottom)};
}

// The longest start of text that fits width in font.
std::string Fit(const PrintFont& font, const std::string& text, int width) {
    int used = 0;
    size_t n = 0;
    // A text exactly as wide as width still fits, and a negative width gives an empty string. The
    // cast keeps codes above 0x7F from reaching Width as negative numbers.
    while (n < text.size() && used + font.Width(static_cast<BYTE>(text[n])) <= width)
        used += font.Width(static_cast<BYTE>(text[n++]));
    return text.substr(0, n);
}

// The size bounds the search, so a field filled to its last byte without a terminator is not read
// past its end.
std::string Trimmed(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

std::vector<std::string> SettingsLines(DeviceContext& dc, const ENVIRONMENT& e) {
    std::vector<std::string> lines;
    char text[256];
    // Read as unsigned, so a size above 32767 does not print as negative.
    const auto width = static_cast<uint16_t>(e.dxWidth), height = static_cast<uint16_t>(e.dxHeight);
    int16_t row = FindPaperBySize(width, height, e.dxUnit);
    std::snprintf(text, sizeof text, "Paper: %s, %u x %u %s, %s",
                  row >= 0 ? PaperTable[row].peName : "custom", width, height,
                  e.dxUnit ? "mm" : "tenths of an inch", e.dxLandscape ? "landscape" : "portrait");
    lines.push_back(text);
    std::snprintf(text, sizeof text, "%d dots per inch, %s graphic mode, %s margins",
                  e.dxLowDensity ? 180 : 360, e.dxHighSpeed ? "high-speed" : "normal",
                  e.dxMargins ? "narrow" : "usual");
    lines.push_back(text);
    // Zeroed first, so a query that fills nothing in prints as 0.
    POINT page{}, offset{};
    dc.Control(GETPHYSPAGESIZE, nullptr, &page);
    dc.Control(GETPRINTINGOFFSET, nullptr, &offset);
    std::snprintf(text, sizeof text,
                  "Printable area: %d x %d dots at (%d, %d) on a page of %d x %d",
                  dc.info().dpHorzRes, dc.info().dpVertRes, offset.x, offset.y, page.x, page.y);
    lines.push_back(text);
    std::string path = Trimmed(e.dxFontPath, sizeof e.dxFontPath);
    if (path.empty()) {
        lines.push_back("Soft fonts: no font directory");
    } else {
        // The cast keeps %04X to four digits: -1 prints as FFFF, not FFFFFFFF. The path is joined
        // on as a string below, so this buffer's size cannot cut it short.
        std::snprintf(text, sizeof text, ", soft font in use: %04X",
                      static_cast<uint16_t>(e.dxSelectFont));
        lines.push_back("Soft fonts: " + ToAnsi(path) +
                        (e.dxSelectFont != 0 ? text : ", none in use"));
    }
    return lines;
}

}  // namespace

std::vector<Page> BuildTestPage(DeviceContext& dc, const ENVIRONMENT& settings,
                                std::string* error) {
    const int dpi = dc.info().dpLogPixelsX;
    const int W = dc.info().dpHorzRes, H = dc.info().dpVertRes;
    Page page;
    const LOGBRUSH black{BS_SOLID, RGB(0, 0, 0), 0};
    auto fill = [&](int l, int t, int r, int b, const LOGBRUSH& brush) {
        // Empty or inverted rectangles are dropped, such as the frame's sides below 90 dpi, where
        // its thickness rounds to 0.
        if (l < r && t < b) page.ops.push_back(std::make_unique<FillRect>(Rect(l, t, r, b), brush));
    };

    // The frame on the printable area's edges, ticks every tenth of an inch
    // measured from its top-left corner, longer at half inches and inches.
    const int frame = dpi / 90, tick = dpi / 180 > 0 ? dpi / 180 : 1, step = dpi / 10;
    fill(0, 0, W, frame, black);
    fill(0, H - frame, W, H, black);
    // The sides run between the top and bottom bars, so the corners are not filled twice.
    fill(0, frame, frame, H - frame, black);
    fill(W - frame, frame, W, H - frame, black);
    // At 360 dpi an inch tick is 45 dots long, a half-inch one 30 and the others 15.
    auto length = [&](int k) { return k % 10 == 0 ? dpi / 8 : k % 5 == 0 ? dpi / 12 : dpi / 24; };
    for (int k = 1; k * step + tick <= W - frame; ++k) {
        const int x = k * step;
        fill(x, frame, x + tick, frame + length(k), black);
        fill(x, H - frame - length(k), x + tick, H - frame, black);
    }
    for (int k = 1; k * step + tick <= H - frame; ++k) {
        const int y = k * step;
        fill(frame, y, frame + length(k), y + tick, black);
        fill(W - frame - length(k), y, W - frame, y + tick, black);
    }

    // The text area inside the ticks.
    const int margin = TestPageMargin(dpi);
    const int left = margin, right = W - margin, bottom = H - margin;
    const int width = right - left;
    int y = margin;

    std::vector<EnumeratedFont> fonts = EnumerateDeviceFonts(dc);
    LOGFONT baseLog = LogFontForName("Courier 10", dpi, dc.info().dpLogPixelsY);
    bool found = false;
    // The first match wins. Without one the first font offered serves, and with none offered the
    // LOGFONT built from the name stays.
    for (const EnumeratedFont& f : fonts)
        if (!found && f.face == "Courier 10") baseLog = f.logFont, found = true;
    if (!found && !fonts.empty()) baseLog = fonts.front().logFont;
    // lf is a copy, so asking for bold leaves the caller's LOGFONT at its own weight.
    auto realize = [&](LOGFONT lf, int16_t weight) {
        lf.lfWeight = weight;
        return std::shared_ptr<const PrintFont>(PrintFont::Realize(dc, lf, error));
    };
    std::shared_ptr<const PrintFont> base = realize(baseLog, FW_NORMAL);
    std::shared_ptr<const PrintFont> baseBold = base ? realize(baseLog, FW_BOLD) : nullptr;
    if (!base || !baseBold) return {};

    auto line = [&](const std::shared_ptr<const PrintFont>& font, const std::string& text) {
        // A refused line leaves y alone, so further lines in the same font are refused too; that
        // is why the callers below can ignore the result.
        if (y + font->cellHeight() > bottom) return false;
        std::string shown = Fit(*font, text, width);
        if (!shown.empty()) page.ops.push_back(std::make_unique<TextOut>(font, left, y, shown));
        y += font->lineHeight();
        return true;
    };

    line(baseBold, Trimmed(settings.dmDeviceName, sizeof settings.dmDeviceName) + " test page");
    for (const std::string& text : SettingsLines(dc, settings))
        for (const std::string& piece : WrapLine(
                 text, [&](BYTE c) { return base->Width(c); }, width))
            line(base, piece);
    y += base->lineHeight();

    // One line in every font offered: its name and a sample, then the same
    // font asked for in bold.
    if (fonts.empty()) {
        line(base, "Device fonts are offered on portrait pages only; GDI's font " +
                       ToAnsi(base->face()) + " prints here:");
        fonts.push_back(EnumeratedFont{baseLog, {}, 0, base->face()});
    }
    for (const EnumeratedFont& f : fonts) {
        std::shared_ptr<const PrintFont> plain = realize(f.logFont, f.logFont.lfWeight);
        std::shared_ptr<const PrintFont> bold = plain ? realize(f.logFont, FW_BOLD) : nullptr;
        if (!plain || !bold) return {};
        if (y + plain->cellHeight() > bottom) break;
        // ToAnsi gets the face alone: with the sample's bytes joined on, the whole would no longer
        // be valid UTF-8 and an accented face name would be misread.
        std::string text = Fit(*plain, ToAnsi(f.face) + "  " + kSample, width);
        page.ops.push_back(std::make_unique<TextOut>(plain, left, y, text));
        // The bold sample starts two blanks after the plain text. When that leaves no room, width
        // - used is zero or negative, Fit returns nothing and no op is added.
        const int used = plain->Extent(text) + plain->Width(' ') * 2;
        std::string boldText = Fit(*bold, kBoldSample, width - used);
        if (!boldText.empty())
            page.ops.push_back(std::make_unique<TextOut>(bold, left + used, y, boldText));
        y += plain->lineHeight();
    }
    y += base->lineHeight();

    // A row of hatched brushes.
    if (line(base,
             "Hatched brushes: horizontal, vertical, forward and backward diagonal, cross, "
             "diagonal cross")) {
        // At 360 dpi the six squares take 6 * 180 + 5 * 45 = 1305 dots; those that would cross the
        // right margin are left out.
        const int side = dpi / 2, gap = dpi / 8;
        y += base->lineHeight() / 2;
        if (y + side <= bottom) {
            const int16_t hatches[] = {HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL,
                                       HS_BDIAGONAL,  HS_CROSS,    HS_DIAGCROSS};
            int x = left;
            for (int16_t hatch : hatches) {
                if (x + side > right) break;
                fill(x, y, x + side, y + side, LOGBRUSH{BS_HATCHED, RGB(0, 0, 0), hatch});
                x += side + gap;
            }
            y += side + base->lineHeight();
        }
    }

    // The justified paragraph: every line but the last widened to the
    // text area at its blanks.
    std::vector<std::string> pieces = WrapLine(
        kTestPageParagraph, [&](BYTE c) { return base->Width(c); }, width);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (y + base->cellHeight() > bottom) break;
        int16_t breaks = 0;
        for (char c : pieces[i]) breaks = static_cast<int16_t>(breaks + (c == ' '));
        // The dots the line falls short of the text area: a width of 1000 and an extent of 940
        // give 60 to spread over its blanks. WrapLine has trimmed trailing blanks, so the ones
        // counted all stand before a word.
        int16_t extra =
            i + 1 < pieces.size() ? static_cast<int16_t>(width - base->Extent(pieces[i])) : 0;
        // A line without blanks has nothing to widen, so it passes 0 and stays as it is.
        page.ops.push_back(
            std::make_unique<TextOut>(base, left, y, pieces[i], breaks ? extra : 0, breaks));
        y += base->lineHeight();
    }

    std::vector<Page> pages;
    pages.push_back(std::move(page));
    return pages;
}
