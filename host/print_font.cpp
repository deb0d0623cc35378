/*
 * Turns font requests into fonts realized on a device and works out how wide text set in them
 * runs. A request can be a LOGFONT the driver enumerated or one built from a typed name; Realize
 * passes it to the driver, keeps the physical font it gets back and fills a table of 256 widths,
 * which Extent then sums. Justified text takes two steps: SetTextJustification divides the extra
 * dots in a DRAWMODE, and JustificationSpacing replays that division over a string. Apart from
 * these, the last function looks up a soft font's index entry and file again to word a warning.
 */
#include "host/print_font.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "softfont/index.h"

namespace {

int16_t CollectFont(const LOGFONT* logFont, const TEXTMETRIC* metric, int16_t fontType,
                    void* data) {
    auto* fonts = static_cast<std::vector<EnumeratedFont>*>(data);
    EnumeratedFont f{*logFont, *metric, fontType, {}};
    // A face name that fills all LF_FACESIZE bytes has no terminator, so the length is bounded.
    f.face.assign(logFont->lfFaceName, strnlen(logFont->lfFaceName, LF_FACESIZE));
    fonts->push_back(std::move(f));
    // A nonzero result asks the driver for the next font; 0 would end the enumeration.
    return 1;
}

std::string Normal(const std::string& name) {
    std::string out;
    // A run of blanks is only noted here and written as one space when another character follows,
    // so blanks at either end vanish: " Courier  5 " becomes "courier 5".
    bool blank = false;
    for (char c : name) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// Physical fonts are small records; anything bigger is not a font size.
constexpr DWORD kLargestPhysicalFont = 4096;

}  // namespace

std::vector<EnumeratedFont> EnumerateDeviceFonts(DeviceContext& dc) {
    std::vector<EnumeratedFont> fonts;
    dc.driver().EnumDFonts(dc.device(), nullptr, CollectFont, &fonts);
    return fonts;
}

bool SameFaceName(const std::string& a, const std::string& b) { return Normal(a) == Normal(b); }

LOGFONT LogFontForName(const std::string& name, int dpiX, int dpiY) {
    LOGFONT lf{};
    lf.lfHeight = static_cast<int16_t>(dpiY / 6);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfOutPrecision = OUT_CHARACTER_PRECIS;
    lf.lfClipPrecision = CLIP_CHARACTER_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    // lf was zeroed, so stopping one byte short keeps the name terminated; the suffix below still
    // comes from the uncut name.
    std::strncpy(lf.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    std::string normal = Normal(name);
    size_t blank = normal.rfind(' ');
    std::string suffix = blank == std::string::npos ? std::string() : normal.substr(blank + 1);
    if (suffix == "ps") {
        lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    } else if (!suffix.empty() && suffix.size() <= 3 &&
               suffix.find_first_not_of("0123456789") == std::string::npos &&
               std::stoi(suffix) > 0) {
        // At most three digits were let through, so stoi cannot overflow, and a pitch of 0 was
        // turned away before it could divide.
        int perInch = std::stoi(suffix);
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        // Rounds to the nearest dot: at 300 dpi, 17 pitch gives (300 + 8) / 17 = 18, where plain
        // division would give 17.
        lf.lfWidth = static_cast<int16_t>((dpiX + perInch / 2) / perInch);
    }
    return lf;
}

std::shared_ptr<PrintFont> PrintFont::Realize(DeviceContext& dc, const LOGFONT& logFont,
                                              std::string* error) {
    std::shared_ptr<PrintFont> font(new PrintFont(dc, logFont));
    const std::string name(logFont.lfFaceName, strnlen(logFont.lfFaceName, LF_FACESIZE));
    // With no output buffer the driver only reports the size of the physical font; the second call
    // fills a buffer of that size and the text transform.
    DWORD size = dc.driver().RealizeObject(dc.device(), OBJ_FONT, &logFont, nullptr, nullptr);
    if (size < sizeof(FONTINFO) || size > kLargestPhysicalFont) {
        *error = "no font could be had for \"" + name + "\"";
        return nullptr;
    }
    std::vector<BYTE> physical(size);
    if (dc.driver().RealizeObject(dc.device(), OBJ_FONT, &logFont, physical.data(),
                                  &font->xform_) == 0) {
        *error = "no font could be had for \"" + name + "\"";
        return nullptr;
    }
    font->physical_ = std::move(physical);  // from here on the destructor deletes it

    DRAWMODE mode = TextDrawMode();
    const FONTINFO& fi = font->info();
    if (font->device()) {
        // The driver's widths, as GDI asks for them when the font is selected.
        int16_t widths[256] = {};
        // The driver stores the width of the first character asked for at the start of the buffer,
        // so the offset puts each width at its own character code.
        if (dc.driver().GetCharWidth(dc.device(), widths + 0x20, 0x20, 0xFF, font->physical(),
                                     &mode, font->xform()) == 0) {
            *error = "the driver gave no character widths for \"" + font->face() + "\"";
            return nullptr;
        }
        // Control codes print as blanks.
        for (int c = 0; c < 0x20; ++c) widths[c] = widths[0x20];
        for (int c = 0; c < 256; ++c) font->widths_[c] = widths[c];
    } else {
        // GDI measures its own fonts itself.
        for (int c = 0; c < 256; ++c) {
            char ch = static_cast<char>(c);
            DWORD extent =
                DMSTRBLT(nullptr, 0, 0, nullptr, &ch, -1, font->physical(), &mode, font->xform());
            if (extent == 0x80000000) {
                *error = "GDI could not measure its font \"" + font->face() + "\"";
                return nullptr;
            }
            // The low word is the width and the high word the height: 0x0010000C is 12 dots wide.
            font->widths_[c] = static_cast<int>(extent & 0xFFFF);
        }
    }
    if (fi.dfPixHeight <= 0) {
        *error = "the font \"" + font->face() + "\" has no height";
        return nullptr;
    }
    return font;
}

PrintFont::~PrintFont() {
    // GDI deletes the physical font when the application is done with it.
    if (!physical_.empty())
        dc_.driver().RealizeObject(dc_.device(), -OBJ_FONT, physical_.data(), physical_.data(),
                                   nullptr);
}

std::string PrintFont::face() const {
    DWORD offset = info().dfFace;
    // dfFace is an offset from the start of the physical font; one that is 0 or past the end
    // yields an empty name.
    if (offset == 0 || offset >= physical_.size()) return {};
    const char* name = reinterpret_cast<const char*>(physical_.data()) + offset;
    return std::string(name, strnlen(name, physical_.size() - offset));
}

int PrintFont::Extent(const std::string& ansi) const {
    int total = 0;
    // The cast keeps characters from 0x80 up from indexing below the table where char is signed.
    for (char c : ansi) total += widths_[static_cast<BYTE>(c)];
    return total;
}

DRAWMODE TextDrawMode() {
    DRAWMODE mode{};
    mode.Rop2 = R2_COPYPEN;
    mode.bkMode = TRANSPARENT;
    mode.bkColor = PHYS_WHITE;
    mode.TextColor = PHYS_BLACK;
    mode.LbkColor = RGB(255, 255, 255);
    mode.LTextColor = RGB(0, 0, 0);
    return mode;
}

void SetTextJustification(DRAWMODE* mode, int16_t extra, int16_t count) {
    mode->TBreakExtra = mode->BreakExtra = mode->BreakRem = mode->BreakCount = mode->BreakErr = 0;
    if (extra <= 0 || count <= 0) return;
    mode->TBreakExtra = extra;
    mode->BreakCount = count;
    mode->BreakExtra = static_cast<int16_t>(extra / count);
    mode->BreakRem = static_cast<int16_t>(extra % count);
    // The running error starts within (0, count], so the remainder's dots
    // all go out over the line's breaks, spread along it.
    mode->BreakErr = static_cast<int16_t>(count / 2 + 1);
}

std::vector<int> JustificationSpacing(const DRAWMODE& mode, const std::string& ansi) {
    std::vector<int> spacing(ansi.size(), 0);
    if (mode.CharacterExtra == 0 && (mode.TBreakExtra == 0 || mode.BreakCount == 0)) return spacing;
    // The error runs in a local copy, so mode is unchanged and each call starts the line afresh.
    int err = mode.BreakErr;
    for (size_t i = 0; i < ansi.size(); ++i) {
        int extra = mode.CharacterExtra;
        if (ansi[i] == ' ' && mode.TBreakExtra != 0 && mode.BreakCount != 0) {
            extra += mode.BreakExtra;
            // With 10 dots over 4 breaks (BreakExtra 2, BreakRem 2, BreakErr 3) the error goes to
            // 1, then to -1 and back up to 3, and the same again, so the blanks get 2, 3, 2 and 3
            // dots, 10 in all.
            err -= mode.BreakRem;
            if (err <= 0) {
                extra += 1;
                err += mode.BreakCount;
            }
        }
        spacing[i] = extra;
    }
    return spacing;
}

std::string SoftFontNotSentReason(const ENVIRONMENT& settings) {
    const auto id = static_cast<WORD>(settings.dxSelectFont);
    std::string directory(settings.dxFontPath,
                          strnlen(settings.dxFontPath, sizeof settings.dxFontPath));
    std::string name;
    FONTLIST list{};
    if (FontListInit(&list, 8)) {
        ReadIndexFile(&list, directory.c_str());
        for (WORD i = 0; i < list.count && name.empty(); ++i)
            if (list.records[i].dfiFontId == id)
                name.assign(list.records[i].dfiFileName,
                            strnlen(list.records[i].dfiFileName, DFI_FILENAME_SIZE));
        FontListFree(&list);
    }
    const std::string font = std::string("soft font ") + FormatHex(id, 4);
    if (name.empty())
        return font + " is not in the index of \"" + directory +
               "\" and was not sent to the printer";
    char path[260];
    std::string host;
    if (DirectoryFileName(directory.c_str(), name.c_str(), path, sizeof path))
        host = KernelHostPath(path);
    std::string why;
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one; the fstat test then turns both away.
    int fd = host.empty() ? -1 : open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (host.empty())
        why = "its path cannot be reached";
    else if (fd < 0)
        why = std::strerror(errno);
    else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        why = "it is not a regular file";
    else
        why = "it is not a soft font the printer takes";
    if (fd >= 0) close(fd);
    return font + " (" + (host.empty() ? name : host) + ") was not sent to the printer: " + why +
           "; the text set in it will not print as asked";
}
