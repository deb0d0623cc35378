// Fonts as GDI handles them for an application printing text: the device
// fonts the driver enumerates, a font realized on the device from a
// LOGFONT (by the driver on a portrait page, by GDI's own raster fonts
// where the driver hands realization on), its widths and its line height.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "host/device_context.h"

// One font ENUMDFONTS offered.
struct EnumeratedFont {
    LOGFONT logFont;
    TEXTMETRIC metric;
    int16_t fontType;
    std::string face;  // lfFaceName
};

// Every device font the driver offers for the open device, in its order;
// none in landscape.
std::vector<EnumeratedFont> EnumerateDeviceFonts(DeviceContext& dc);

// Face names compared as a person types them: without regard to case,
// every run of blanks taken as one ("courier 5" is "Courier  5").
bool SameFaceName(const std::string& a, const std::string& b);

// The LOGFONT an application asks for when it knows a font only by its
// name: the face name, the height of the device fonts (a sixth of an
// inch), and for a name ending in a pitch ("Courier 12") fixed pitch at
// that width, for one ending in "PS" variable pitch.
LOGFONT LogFontForName(const std::string& name, int dpiX, int dpiY);

// A font realized on a device. The device context must outlive it.
class PrintFont {
public:
    // Realizes logFont on the device; null with error set when the device
    // or GDI gives no font.
    static std::shared_ptr<PrintFont> Realize(DeviceContext& dc, const LOGFONT& logFont,
                                              std::string* error);
    ~PrintFont();
    PrintFont(const PrintFont&) = delete;
    PrintFont& operator=(const PrintFont&) = delete;

    // A font of the printer's own (its dfDevice is set), printed through
    // EXTTEXTOUT; otherwise one of GDI's, drawn into the bands with STRBLT.
    bool device() const { return info().dfDevice != 0; }
    const FONTINFO& info() const { return *reinterpret_cast<const FONTINFO*>(physical_.data()); }
    const void* physical() const { return physical_.data(); }
    const TEXTXFORM* xform() const { return &xform_; }
    const LOGFONT& logFont() const { return logFont_; }
    // The face name the realized font carries.
    std::string face() const;
    int cellHeight() const { return info().dfPixHeight; }
    // Distance from one line's top to the next one's.
    int lineHeight() const { return info().dfPixHeight + info().dfExternalLeading; }
    // Advance of an ANSI character in device dots: the driver's widths for
    // a device font, GDI's for its own.
    int Width(BYTE ansi) const { return widths_[ansi]; }
    int Extent(const std::string& ansi) const;

private:
    PrintFont(DeviceContext& dc, const LOGFONT& logFont) : dc_(dc), logFont_(logFont) {}
    DeviceContext& dc_;
    LOGFONT logFont_;
    std::vector<BYTE> physical_;
    TEXTXFORM xform_{};
    std::array<int, 256> widths_{};
};

// The draw mode GDI hands the text calls of a fresh device context set to
// transparent text: black text, white background, no justification.
DRAWMODE TextDrawMode();

// The break fields GDI sets in a draw mode for
// SetTextJustification(extra, count): extra dots spread over count breaks.
void SetTextJustification(DRAWMODE* mode, int16_t extra, int16_t count);

// The extra dots the justification of mode gives each character of ansi
// (character extra, and the breaks' share at blanks), as the text calls
// spread them.
std::vector<int> JustificationSpacing(const DRAWMODE& mode, const std::string& ansi);

// Why the soft font in use (settings' dxSelectFont in its dxFontPath) did
// not reach the printer, naming its data file: the file cannot be opened
// (with the system's reason), or it is not a soft font the printer takes.
// For the warning after a job whose device noted PDF_FONT_NOT_SENT.
std::string SoftFontNotSentReason(const ENVIRONMENT& settings);
