// Enumeration and realization of the device fonts.
#include "fonts/realize.h"

#include <cstring>

#include "core/strings.h"
#include "fonts/catalogue.h"
#include "output/commands.h"
#include "platform/kernel/kernel.h"

namespace {

// BuildDevFont copies DeviceName with an unbounded lstrcpy, so this check is what keeps that copy
// inside fxDeviceName.
static_assert(sizeof DeviceName <= FX_NAME_SIZE, "every realized font carries the device name");

constexpr int kNoFont = -1;
// Indexes into PitchTable, tried in this order. The order matters: on equal scores
// RealizeDeviceFont keeps the first, so the lowest pitch index wins a tie.
constexpr int kFixedPitches[] = {1, 2, 3, 4};
constexpr int kProportionalPitch[] = {PITCH_PROPORTIONAL};

// The font of high-speed graphic mode, and of a request nothing matches.
constexpr int kDefaultRow = 0;
constexpr int kDefaultPitch = 1;

// Mismatch terms.
constexpr uint32_t kPitchPenalty = 0x0800;
constexpr uint32_t kFamilyPenalty = 0x1000;
// A wrong face name (8192) outweighs a wrong pitch and a wrong family together (2048 + 4096 =
// 6144), so a font with the requested name beats an unnamed one that fits in those two.
constexpr uint32_t kFacePenalty = 0x2000;
// Width can still overrule the larger terms: 128 dots of difference cost as much as a wrong pitch,
// 512 dots as much as a wrong name.
constexpr uint32_t kWidthPenaltyPerDot = 16;
constexpr uint32_t kItalicPenalty = 4;
constexpr int kWeightPerPenalty = 100;

// The rows to look at: never fewer than the resident ones, never more than
// the catalogue holds.
int RowsInUse() {
    // FontCount is 0 until a device is enabled; the lower bound then still gives the two resident
    // rows, and kDefaultRow stays within the range.
    int n = FontCount;
    if (n < RESIDENT_FONTS) n = RESIDENT_FONTS;
    if (n > FONT_CATALOGUE_SIZE) n = FONT_CATALOGUE_SIZE;
    return n;
}

// The pitch indexes a row yields.
struct PitchRange {
    // Both pointers refer to the constant arrays above, so a range stays valid after PitchesOf
    // returns.
    const int* first;
    const int* last;
    const int* begin() const { return first; }
    const int* end() const { return last; }
};

// A pitch value other than FE_FIXED, including 0 or 3 from an index entry, yields the single
// proportional pitch.
PitchRange PitchesOf(const FONTENTRY& row) {
    if (row.fePitch == FE_FIXED) return {std::begin(kFixedPitches), std::end(kFixedPitches)};
    return {std::begin(kProportionalPitch), std::end(kProportionalPitch)};
}

// LOGFONT pitch bits of a font: its pitch index decides, so that a soft font
// whose index entry carries pitch bits other than fixed or variable is still
// reported and laid out as the proportional font it is realized as.
BYTE PitchBits(int pitch) { return pitch == PITCH_PROPORTIONAL ? VARIABLE_PITCH : FIXED_PITCH; }

// The pitch-and-family byte of a TEXTMETRIC or FONTINFO: bit 0 set for a
// variable pitch.
BYTE MetricPitchAndFamily(const FONTENTRY& row, int pitch) {
    // The shift turns LOGFONT's pitch bits into the metric's bit 0: FIXED_PITCH (1) becomes 0 and
    // VARIABLE_PITCH (2) becomes 1. A swiss family byte of 0x20 thus gives 0x21 for a proportional
    // font.
    return static_cast<BYTE>(row.feFamily | (PitchBits(pitch) >> 1));
}

// Folds any nonzero flag to 1, as the result indexes templates of two elements.
int Density(int16_t lowDensity) { return lowDensity != 0 ? 1 : 0; }

int16_t PitchWidth(int pitch, int16_t lowDensity) {
    const PITCHENTRY& p = PitchTable[pitch];
    return static_cast<int16_t>(lowDensity != 0 ? p.ptWidth180 : p.ptWidth360);
}

bool IsSoftRow(int row) { return row >= RESIDENT_FONTS; }

// The width slot of a font at pitch 0: 2 for a soft font, whose widths are
// loaded into it first unless it holds them already; else the code page's.
int ProportionalSlot(const PDEVICE* pdevice, int row) {
    const FONTENTRY& r = FontCatalogue[row];
    if (!IsSoftRow(row)) return r.feCodePage != 0 ? FE_CP850 : FE_CP437;
    // Slot 2 is shared by all proportional soft fonts, and LoadedWidthFont tells whose widths it
    // holds. The font directory comes from pdevice, so nothing is loaded without one. If the file
    // cannot be opened, LoadedWidthFont keeps its old value and the next call tries again.
    if (LoadedWidthFont != r.feSoftFont && pdevice != nullptr) {
        char fileName[FE_FILENAME_SIZE];
        CopyBounded(fileName, r.feFileName, FE_FILENAME_SIZE);
        LoadSoftFontWidths(pdevice->pdFontPath, fileName, r.feSoftFont);
    }
    return WS_SOFTFONT;
}

int16_t SlotAverage(int slot, int16_t lowDensity) {
    const WIDTHSLOT& s = WidthSlots[slot];
    return lowDensity != 0 ? s.wsAvg180 : s.wsAvg360;
}

int16_t SlotMaximum(int slot, int16_t lowDensity) {
    const WIDTHSLOT& s = WidthSlots[slot];
    return lowDensity != 0 ? s.wsMax180 : s.wsMax360;
}

// The average character width: the pitch's cell, or the proportional
// font's average.
int16_t AverageWidth(const PDEVICE* pdevice, int row, int pitch, int16_t lowDensity) {
    if (pitch != PITCH_PROPORTIONAL) return PitchWidth(pitch, lowDensity);
    // ProportionalSlot may read the data file and refill slot 2, so it has to run before the
    // average is taken from the slot.
    return SlotAverage(ProportionalSlot(pdevice, row), lowDensity);
}

int16_t MaximumWidth(const PDEVICE* pdevice, int row, int pitch, int16_t lowDensity) {
    if (pitch != PITCH_PROPORTIONAL) return PitchWidth(pitch, lowDensity);
    return SlotMaximum(ProportionalSlot(pdevice, row), lowDensity);
}

// Callers pass 16-bit values, signed or unsigned, widened to 32 bits, so the subtraction cannot
// overflow.
uint32_t AbsDifference(int32_t a, int32_t b) {
    return static_cast<uint32_t>(a > b ? a - b : b - a);
}

// The mismatch score without the 16-bit limit, so that a large width or
// weight difference can never make a font rank better than it should.
uint32_t Mismatch(const LOGFONT& request, int row, int pitch, int16_t lowDensity) {
    const FONTENTRY& r = FontCatalogue[row];
    uint32_t score = 0;

    const BYTE pitchBits = request.lfPitchAndFamily & 0x03;
    // Pitch bits of 0 express no preference. Bits of 3 equal neither value PitchBits can return
    // and so cost the penalty for every font.
    if (pitchBits != 0 && pitchBits != PitchBits(pitch)) score += kPitchPenalty;

    BYTE family = request.lfPitchAndFamily & 0xF0;
    // A request without a family is scored as if it asked for FF_MODERN, so fonts of another
    // family still pay the family penalty.
    if (family == 0) family = FF_MODERN;
    if (family != r.feFamily) score += kFamilyPenalty;

    if (request.lfFaceName[0] != '\0') {
        // The request's name need not be terminated within its field.
        char asked[LF_FACESIZE + 1];
        std::memcpy(asked, request.lfFaceName, LF_FACESIZE);
        asked[LF_FACESIZE] = '\0';
        char face[FX_NAME_SIZE];
        FullFaceName(row, pitch, face);
        // The comparison takes the pitch suffix in, so a bare base name is a mismatch at a pitch
        // whose suffix is not empty.
        if (lstrcmp(asked, face) != 0) score += kFacePenalty;
    }

    if (request.lfWidth != 0) {
        // A proportional font counts as 0 wide, which charges it the whole requested width and
        // spares loading its width file just to score it. A request of 36 costs it 36 * 16 = 576,
        // while a fixed cell of 30 dots costs 6 * 16 = 96.
        const int16_t width = pitch == PITCH_PROPORTIONAL ? 0 : PitchWidth(pitch, lowDensity);
        score += kWidthPenaltyPerDot * AbsDifference(request.lfWidth, width);
    }

    if (request.lfItalic != r.feItalic) score += kItalicPenalty;

    // Weight 0 means no preference. The division drops remainders: 700 against 400 adds 3, less
    // than an italic mismatch, and a difference below 100 adds nothing.
    if (request.lfWeight != 0)
        score += AbsDifference(request.lfWeight, r.feWeight) / kWeightPerPenalty;

    return score;
}

void BuildLogFont(const PDEVICE* pdevice, LOGFONT* lf, int row, int pitch, int16_t lowDensity) {
    const FONTENTRY& r = FontCatalogue[row];
    *lf = LogFontTemplate[Density(lowDensity)];
    lf->lfItalic = r.feItalic;
    lf->lfWeight = static_cast<int16_t>(r.feWeight);
    lf->lfPitchAndFamily = static_cast<BYTE>(r.feFamily | PitchBits(pitch));
    lf->lfWidth = AverageWidth(pdevice, row, pitch, lowDensity);
    // The longest name is 28 base characters, 3 of suffix and the NUL, which exactly fills the 32
    // bytes of lfFaceName.
    FullFaceName(row, pitch, lf->lfFaceName);
}

// Weight and italic are the font's own here; RealizeDeviceFont replaces them afterwards with those
// of the request.
void BuildTextXForm(const PDEVICE* pdevice, TEXTXFORM* tx, int row, int pitch, int16_t lowDensity) {
    const FONTENTRY& r = FontCatalogue[row];
    *tx = TextXFormTemplate[Density(lowDensity)];
    tx->txfWeight = static_cast<int16_t>(r.feWeight);
    tx->txfItalic = static_cast<char>(r.feItalic);
    tx->txfWidth = AverageWidth(pdevice, row, pitch, lowDensity);
}

void BuildTextMetric(const PDEVICE* pdevice, TEXTMETRIC* tm, int row, int pitch,
                     int16_t lowDensity) {
    const FONTENTRY& r = FontCatalogue[row];
    *tm = TextMetricTemplate[Density(lowDensity)];
    tm->tmPitchAndFamily = MetricPitchAndFamily(r, pitch);
    tm->tmItalic = r.feItalic;
    tm->tmWeight = static_cast<int16_t>(r.feWeight);
    tm->tmAveCharWidth = AverageWidth(pdevice, row, pitch, lowDensity);
    tm->tmMaxCharWidth = MaximumWidth(pdevice, row, pitch, lowDensity);
}

void BuildDevFont(const PDEVICE* pdevice, DEVFONT* font, int row, int pitch, int16_t lowDensity) {
    const FONTENTRY& r = FontCatalogue[row];
    // The caller's buffer must hold DEVFONT_SIZE bytes. Clearing it also sets fxSoftFont and
    // fxFileName to 0, which this function does not fill; RealizeDeviceFont does so after the
    // call.
    std::memset(font, 0, sizeof *font);
    font->info = FontInfoTemplate[Density(lowDensity)];
    FONTINFO& fi = font->info.fi;
    fi.dfItalic = r.feItalic;
    fi.dfWeight = static_cast<int16_t>(r.feWeight);
    fi.dfPitchAndFamily = MetricPitchAndFamily(r, pitch);

    int slot = r.feCodePage != 0 ? FE_CP850 : FE_CP437;
    if (pitch == PITCH_PROPORTIONAL) {
        // This may load the font's widths into slot 2, so it must precede the two reads of the
        // slot below.
        slot = ProportionalSlot(pdevice, row);
        // A dfPixWidth of 0 is how a FONTINFO marks a font whose characters differ in width.
        fi.dfPixWidth = 0;
        fi.dfAvgWidth = SlotAverage(slot, lowDensity);
        fi.dfMaxWidth = SlotMaximum(slot, lowDensity);
        fi.dfFlags = DFF_PROPORTIONAL;
    } else {
        const int16_t width = PitchWidth(pitch, lowDensity);
        fi.dfPixWidth = width;
        fi.dfAvgWidth = width;
        fi.dfMaxWidth = width;
        fi.dfFlags = DFF_FIXED;
    }

    FONTEXTRA& fx = font->extra;
    fx.fxCodePage = r.feCodePage;
    fx.fxWidthSlot = static_cast<BYTE>(slot);
    fx.fxEnlarged = pitch == FX_PITCH_ENLARGED ? 1 : 0;
    fx.fxCommand = static_cast<BYTE>(FontSelectCommand(r.feGroup, pitch));
    fx.fxPitch = static_cast<BYTE>(pitch);
    const PITCHENTRY& p = PitchTable[pitch];
    fx.fxCorrection = lowDensity != 0 ? p.ptCorrection180 : p.ptCorrection360;

    lstrcpy(fx.fxDeviceName, DeviceName);
    FullFaceName(row, pitch, fx.fxFaceName);
    // These are offsets from the start of the DEVFONT, not pointers, so they hold wherever GDI
    // places the block; DevFontName turns them back into names. Text code also recognises a
    // realized device font by the nonzero dfDevice.
    fi.dfDevice = DEVFONT_DEVICE_OFFSET;
    fi.dfFace = DEVFONT_FACE_OFFSET;
}

}  // namespace

void FullFaceName(int row, int pitch, char name[FX_NAME_SIZE]) {
    // The suffix size of 4 counts its NUL, so 28 + 4 = 32 just fits. Lengthening either part
    // requires a larger name field.
    static_assert(FE_BASENAME_CHARS + sizeof PitchTable[0].ptSuffix <= FX_NAME_SIZE);
    CopyBounded(name, FontCatalogue[row].feFaceName, FE_BASENAME_CHARS + 1);
    lstrcat(name, PitchTable[pitch].ptSuffix);
}

// Searches by full name, suffix included. Both results are kNoFont when nothing matches; if two
// rows share a name, the lower row is returned.
void FindDeviceFace(LPCSTR name, int16_t* row, int16_t* pitch) {
    *row = kNoFont;
    *pitch = kNoFont;
    const int rows = RowsInUse();
    for (int r = 0; r < rows; ++r) {
        // Soft fonts installed but not selected in the setup are hidden from enumeration.
        // RealizeDeviceFont makes no such test and scores them too.
        if (FontCatalogue[r].feAvail == FE_INSTALLED) continue;
        for (int p : PitchesOf(FontCatalogue[r])) {
            char face[FX_NAME_SIZE];
            FullFaceName(r, p, face);
            if (lstrcmp(face, name) == 0) {
                *row = static_cast<int16_t>(r);
                *pitch = static_cast<int16_t>(p);
                return;
            }
        }
    }
}

int16_t EnumOneFont(PDEVICE* pdevice, int row, int pitch, int16_t lowDensity, FONTENUMPROC callback,
                    void* data) {
    // 1 means "go on" to the enumeration, so a missing callback does not look like a request to
    // stop.
    if (callback == nullptr) return 1;
    LOGFONT lf;
    TEXTMETRIC tm;
    // Both records live on this stack frame, so the callback has to copy what it wants to keep.
    BuildFontObject(pdevice, FO_LOGFONT, &lf, row, pitch, lowDensity);
    BuildFontObject(pdevice, FO_TEXTMETRIC, &tm, row, pitch, lowDensity);
    return callback(&lf, &tm, DEVFONT_FONTTYPE, data);
}

int16_t EnumDeviceFonts(PDEVICE* pdevice, LPCSTR faceName, FONTENUMPROC callback, void* data) {
    const int16_t low = pdevice->pdLowDensity;
    const bool highSpeed = pdevice->pdHighSpeed != 0;

    if (faceName != nullptr && faceName[0] != '\0') {
        int16_t row, pitch;
        FindDeviceFace(faceName, &row, &pitch);
        // An unknown name reports nothing and returns 1; 0 is kept for a callback that asked to
        // stop.
        if (row == kNoFont) return 1;
        if (highSpeed && !(row == kDefaultRow && pitch == kDefaultPitch)) return 1;
        return EnumOneFont(pdevice, row, pitch, low, callback, data);
    }

    // Only the 10-pitch resident font prints in high-speed graphic mode.
    if (highSpeed) return EnumOneFont(pdevice, kDefaultRow, kDefaultPitch, low, callback, data);

    int16_t result = 1;
    const int rows = RowsInUse();
    for (int r = 0; r < rows && result != 0; ++r) {
        if (FontCatalogue[r].feAvail == FE_INSTALLED) continue;
        for (int p : PitchesOf(FontCatalogue[r])) {
            result = EnumOneFont(pdevice, r, p, low, callback, data);
            // This leaves only the pitch loop; the result test in the row loop's condition then
            // ends the whole enumeration.
            if (result == 0) break;
        }
    }
    return result;
}

uint16_t FontPenalty(const LOGFONT* logfont, int row, int pitch, int16_t lowDensity) {
    const uint32_t score = Mismatch(*logfont, row, pitch, lowDensity);
    // Clamping keeps a bad match bad: a width 5000 dots off scores at least 80000, which a plain
    // cast to 16 bits would turn into 14464.
    return static_cast<uint16_t>(score > 0xFFFF ? 0xFFFF : score);
}

void BuildFontObject(PDEVICE* pdevice, FontObjectKind kind, void* out, int row, int pitch,
                     int16_t lowDensity) {
    // The caller must pass an out buffer of the type that kind names, since it is cast unchecked.
    // A kind not listed writes nothing.
    switch (kind) {
        case FO_LOGFONT:
            BuildLogFont(pdevice, static_cast<LOGFONT*>(out), row, pitch, lowDensity);
            break;
        case FO_TEXTXFORM:
            BuildTextXForm(pdevice, static_cast<TEXTXFORM*>(out), row, pitch, lowDensity);
            break;
        case FO_TEXTMETRIC:
            BuildTextMetric(pdevice, static_cast<TEXTMETRIC*>(out), row, pitch, lowDensity);
            break;
        case FO_DEVFONT:
            BuildDevFont(pdevice, static_cast<DEVFONT*>(out), row, pitch, lowDensity);
            break;
    }
}

DWORD RealizeDeviceFont(PDEVICE* pdevice, int16_t style, const void* in, void* out,
                        const void* textXForm) {
    // GDI deletes a device font without the driver's help: nothing was
    // allocated for it.
    if (style < 0) return 1;
    if (pdevice == nullptr) return 0;

    // A missing request asks for nothing in particular.
    LOGFONT request{};
    // With no request the zeroed LOGFONT is scored: name, pitch, width and weight count for
    // nothing, while a modern family and upright style are still preferred.
    if (in != nullptr) std::memcpy(&request, in, sizeof request);

    const int16_t low = pdevice->pdLowDensity;
    int row = kDefaultRow;
    int pitch = kDefaultPitch;
    // In high-speed graphic mode the request is not scored and the default row and pitch stand.
    if (pdevice->pdHighSpeed == 0) {
        // The lowest score wins, the first of equal ones; 0 ends the search.
        uint32_t best = UINT32_MAX;
        const int rows = RowsInUse();
        for (int r = 0; r < rows && best != 0; ++r) {
            for (int p : PitchesOf(FontCatalogue[r])) {
                const uint32_t score = Mismatch(request, r, p, low);
                // The strict comparison makes the earliest row and pitch win among equal scores.
                if (score < best) {
                    best = score;
                    row = r;
                    pitch = p;
                }
                if (best == 0) break;
            }
        }
    }

    // A null out asks for the size GDI must allocate; nothing is written, and a second call with a
    // buffer does the work.
    if (out == nullptr) return DEVFONT_SIZE;

    DEVFONT* font = static_cast<DEVFONT*>(out);
    BuildFontObject(pdevice, FO_DEVFONT, font, row, pitch, low);

    // REALIZEOBJECT's last argument is the TEXTXFORM to fill for a font.
    if (textXForm != nullptr) {
        TEXTXFORM* tx = static_cast<TEXTXFORM*>(const_cast<void*>(textXForm));
        BuildFontObject(pdevice, FO_TEXTXFORM, tx, row, pitch, low);
        // From here the request's attributes replace those of the matched font, so the transform
        // carries what was asked for even where the font chosen differs.
        tx->txfItalic = static_cast<char>(request.lfItalic);
        tx->txfWeight = request.lfWeight;
        tx->txfUnderline = static_cast<char>(request.lfUnderline);
        // The capability bit is added with OR to keep the bits that came from the template.
        if (request.lfUnderline != 0) tx->txfAccelerator |= TC_UA_ABLE;
        tx->txfStrikeOut = static_cast<char>(request.lfStrikeOut);
        if (request.lfStrikeOut != 0) tx->txfAccelerator |= TC_SO_ABLE;
    }

    const FONTENTRY& r = FontCatalogue[row];
    // The identifier and file name travel with the realized font, so text calls that receive only
    // the DEVFONT can still tell which soft font it needs.
    font->extra.fxSoftFont = r.feSoftFont;
    if (r.feAvail == FE_RESIDENT)
        font->extra.fxFileName[0] = '\0';
    else
        CopyBounded(font->extra.fxFileName, r.feFileName, FX_FILENAME_SIZE);
    return 1;
}

extern "C" int16_t ENUMDFONTS(void* lpDestDev, LPCSTR lpFaceName, FONTENUMPROC lpCallbackFunc,
                              void* lpClientData) {
    PDEVICE* pdevice = static_cast<PDEVICE*>(lpDestDev);
    // A memory bitmap has no device fonts, nor has a turned page.
    if (pdevice == nullptr || !IsDevice(pdevice)) return 1;
    // As for a bitmap, the answer is 1 without a callback: no fonts, but no stop either.
    if (pdevice->pdLandscape != 0) return 1;
    return EnumDeviceFonts(pdevice, lpFaceName, lpCallbackFunc, lpClientData);
}
