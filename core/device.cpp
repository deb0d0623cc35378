// The device record and the life of a device: ENABLE describes the device
// to GDI or fills the PDEVICE and allocates what page output needs;
// DISABLE releases it and records which soft font the printer holds.
#include "core/device.h"

#include <cstring>

#include "core/module.h"
#include "core/paper.h"
#include "core/strings.h"
#include "fonts/catalogue.h"
#include "platform/kernel/kernel.h"

int16_t ModeGuard = 0;

static_assert(sizeof(PDEVICE) <= 0xFFFF, "dpDEVICEsize is a word");

namespace {

constexpr uint16_t DEVICE_SIZE = static_cast<uint16_t>(sizeof(PDEVICE));
constexpr uint16_t TEXT_BUFFER_SIZE = 1024;
constexpr int16_t QUEUE_SIZE = 32;
constexpr int16_t GDIINFO_RESULT = 110;
constexpr int16_t ENV_SIZE = static_cast<int16_t>(sizeof(ENVIRONMENT));

// Band depth: one printer pass.
constexpr int16_t BAND_DEPTH_360 = 48;
constexpr int16_t BAND_DEPTH_180 = 24;

// Top-margin rows the printer has already passed when a page begins with
// the normal margins: 0.2 inch at either density.
constexpr int16_t HEAD_START_360 = 72;
constexpr int16_t HEAD_START_180 = 36;

constexpr UINT MOVEABLE_ZEROED = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Every field 0 but the device marker and the band's plane and bit counts.
constexpr PDEVICE MakePDeviceTemplate() {
    PDEVICE p{};
    p.pdType = 1;
    p.pdBand.bmPlanes = 1;
    p.pdBand.bmBitsPixel = 1;
    return p;
}

const PDEVICE PDeviceTemplate = MakePDeviceTemplate();

// The templates differ only in the resolution-dependent values.
constexpr GDIINFO MakeGdiInfo(int16_t dpi, int16_t aspectXY, int16_t styleLen) {
    GDIINFO g{};
    g.dpVersion = 0x0300;
    g.dpTechnology = 2;  // DT_RASPRINTER
    g.dpHorzSize = -1;   // the four sizes are filled from the page geometry
    g.dpVertSize = -1;
    g.dpHorzRes = -1;
    g.dpVertRes = -1;
    g.dpBitsPixel = 1;
    g.dpPlanes = 1;
    g.dpNumBrushes = 17;
    g.dpNumPens = 8;
    g.dpNumMarkers = 0;
    g.dpNumFonts = 4;
    g.dpNumColors = 2;
    g.dpDEVICEsize = DEVICE_SIZE;
    g.dpCurves = 0;      // CC_NONE
    g.dpLines = 0;       // LC_NONE
    g.dpPolygonals = 8;  // PC_SCANLINE
    g.dpText = 1;        // TC_OP_CHARACTER
    g.dpClip = 0;        // CP_NONE
    g.dpRaster = 0x13;   // RC_BITBLT | RC_BANDING | RC_GDI20_OUTPUT
    g.dpAspectX = dpi;
    g.dpAspectY = dpi;
    g.dpAspectXY = aspectXY;
    g.dpStyleLen = styleLen;
    const POINT viewport{dpi, static_cast<int16_t>(-dpi)};
    g.dpMLoWin = {254, 254};
    g.dpMLoVpt = viewport;
    g.dpMHiWin = {2540, 2540};
    g.dpMHiVpt = viewport;
    g.dpELoWin = {100, 100};
    g.dpELoVpt = viewport;
    g.dpEHiWin = {1000, 1000};
    g.dpEHiVpt = viewport;
    g.dpTwpWin = {1440, 1440};
    g.dpTwpVpt = viewport;
    g.dpLogPixelsX = dpi;
    g.dpLogPixelsY = dpi;
    g.dpDCManage = 1;  // DC_SPDevice
    return g;
}

// The port name is the key of the stored environment and the name the job
// is opened under; it must fit pdPort whole. A longer name is refused rather
// than cut, so that two long names cannot end up sharing one stored record
// or one job destination (a host maps a short port name to a long output
// path with SpoolerMapPort instead).
bool UsablePortName(LPCSTR port) {
    if (port == nullptr) return false;
    for (size_t n = 0; n < PD_PORT_SIZE; ++n)
        if (port[n] == '\0') return true;
    return false;
}

// Settles the record ENABLE works from: the caller's record when it is
// ours, else the one stored for the port, else defaults from WIN.INI;
// whenever the store was read, the record used is stored back.
void ChooseEnvironment(LPCSTR port, const void* lpData, ENVIRONMENT* record) {
    if (lpData != nullptr && IsValidEnvironment(lpData)) {
        std::memcpy(record, lpData, sizeof(ENVIRONMENT));
        MergeDevMode(static_cast<const DEVMODE*>(lpData), record);
        return;
    }
    if (GetEnvironment(port, record, ENV_SIZE) != ENV_SIZE || !IsValidEnvironment(record))
        BuildDefaultEnvironment(ModuleInstance(), nullptr, record);
    SetEnvironment(port, record, ENV_SIZE);
}

void ClearBandFields(PDEVICE* pdevice) {
    pdevice->pdSpoolMem = 0;
    pdevice->pdBandMem = 0;
    pdevice->pdScratchMem = 0;
    pdevice->pdSpoolBuf = nullptr;
    pdevice->pdBandBits = nullptr;
    pdevice->pdScratchBuf = nullptr;
    pdevice->pdAllocated = 0;
}

// A locked zeroed movable block; the handle is kept even when the lock fails
// so that the caller can free it.
void AllocLocked(uint16_t bytes, HGLOBAL* mem, BYTE** bits) {
    *mem = GlobalAlloc(MOVEABLE_ZEROED, bytes);
    *bits = *mem != 0 ? static_cast<BYTE*>(GlobalLock(*mem)) : nullptr;
}

void Release(HGLOBAL mem, const BYTE* bits) {
    if (bits != nullptr) GlobalUnlock(mem);
    if (mem != 0) GlobalFree(mem);
}

}  // namespace

const GDIINFO GdiInfo360 = MakeGdiInfo(360, 509, 1018);
const GDIINFO GdiInfo180 = MakeGdiInfo(180, 255, 510);

void FillGdiInfo(GDIINFO* gdiInfo, const ENVIRONMENT* record) {
    *gdiInfo = record->dxLowDensity == 0 ? GdiInfo360 : GdiInfo180;
    PAGEGEOM geometry;
    GetPageGeometry(record, &geometry);
    gdiInfo->dpHorzRes = static_cast<int16_t>(geometry.pgPrintWidthDots);
    gdiInfo->dpVertRes = static_cast<int16_t>(geometry.pgPrintHeightDots);
    gdiInfo->dpHorzSize = static_cast<int16_t>(geometry.pgPrintWidthMm);
    gdiInfo->dpVertSize = static_cast<int16_t>(geometry.pgPrintHeightMm);
}

void InitPDevice(PDEVICE* pdevice, const ENVIRONMENT* record) {
    *pdevice = PDeviceTemplate;
    pdevice->pdLowDensity = record->dxLowDensity;
    pdevice->pdHighSpeed = record->dxHighSpeed;
    pdevice->pdAllocated = 0;

    PAGEGEOM g;
    GetPageGeometry(record, &g);
    pdevice->pdPageWidth = static_cast<int16_t>(g.pgPageWidthDots);
    pdevice->pdPageHeight = static_cast<int16_t>(g.pgPageHeightDots);
    pdevice->pdPrintWidth = static_cast<int16_t>(g.pgPrintWidthDots);
    pdevice->pdPrintHeight = static_cast<int16_t>(g.pgPrintHeightDots);
    pdevice->pdLandscape = static_cast<int16_t>(g.pgLandscape);

    // The printable area is centred on the page.
    pdevice->pdTopMargin =
        static_cast<int16_t>(static_cast<uint16_t>(g.pgPageHeightDots - g.pgPrintHeightDots) / 2);
    pdevice->pdLeftMargin =
        static_cast<int16_t>(static_cast<uint16_t>(g.pgPageWidthDots - g.pgPrintWidthDots) / 2);

    // The paper as it passes through the printer: a turned page feeds along
    // its width.
    const uint16_t along = g.pgLandscape != 0 ? g.pgPageWidthTenths : g.pgPageHeightTenths;
    const uint16_t across = g.pgLandscape != 0 ? g.pgPageHeightTenths : g.pgPageWidthTenths;
    pdevice->pdPaperInches = static_cast<int16_t>(static_cast<uint16_t>(along + 9) / 10);
    pdevice->pdPaperTenths = static_cast<int16_t>(across);

    const bool low = record->dxLowDensity != 0;
    if (record->dxMargins != 0)
        pdevice->pdHeadStartRow = 0;
    else
        pdevice->pdHeadStartRow = low ? HEAD_START_180 : HEAD_START_360;

    // The band is one printer pass laid along the head's travel; rows are
    // whole 16-bit words.
    const int16_t depth = low ? BAND_DEPTH_180 : BAND_DEPTH_360;
    BITMAP& band = pdevice->pdBand;
    if (g.pgLandscape == 0) {
        band.bmWidth = pdevice->pdPrintWidth;
        band.bmHeight = depth;
    } else {
        band.bmWidth = depth;
        band.bmHeight = pdevice->pdPrintHeight;
    }
    const uint16_t rowBytes =
        static_cast<uint16_t>((static_cast<uint16_t>(band.bmWidth) + 15u) / 16u * 2u);
    band.bmWidthBytes = static_cast<int16_t>(rowBytes);
    const uint16_t bandBytes =
        static_cast<uint16_t>(rowBytes * static_cast<uint16_t>(band.bmHeight));
    band.bmWidthPlanes = bandBytes;
    pdevice->pdBandBytes = bandBytes;
    pdevice->pdScratchBytes = bandBytes;

    pdevice->pdSpoolSize = SPOOL_BUFFER_SIZE;

    if (g.pgLandscape == 0)
        pdevice->pdBandCount = static_cast<int16_t>(pdevice->pdPrintHeight / band.bmHeight);
    else
        pdevice->pdBandCount = static_cast<int16_t>(pdevice->pdPrintWidth / band.bmWidth);

    // A soft font sent during an earlier job on the port is taken to be
    // still in the printer.
    CopyBounded(pdevice->pdFontPath, record->dxFontPath, PD_FONTPATH_SIZE);
    pdevice->pdLoadedFont = record->dxLoadedFont;
}

BOOL AllocBandBuffers(PDEVICE* pdevice) {
    ClearBandFields(pdevice);
    AllocLocked(pdevice->pdSpoolSize, &pdevice->pdSpoolMem, &pdevice->pdSpoolBuf);
    if (pdevice->pdSpoolBuf != nullptr)
        AllocLocked(pdevice->pdBandBytes, &pdevice->pdBandMem, &pdevice->pdBandBits);
    if (pdevice->pdBandBits != nullptr)
        AllocLocked(pdevice->pdScratchBytes, &pdevice->pdScratchMem, &pdevice->pdScratchBuf);
    if (pdevice->pdScratchBuf == nullptr) {
        Release(pdevice->pdSpoolMem, pdevice->pdSpoolBuf);
        Release(pdevice->pdBandMem, pdevice->pdBandBits);
        Release(pdevice->pdScratchMem, pdevice->pdScratchBuf);
        ClearBandFields(pdevice);
        return FALSE;
    }
    pdevice->pdAllocated = 1;
    return TRUE;
}

void FreeBandBuffers(PDEVICE* pdevice) {
    if (pdevice->pdAllocated != 1) return;
    Release(pdevice->pdSpoolMem, pdevice->pdSpoolBuf);
    Release(pdevice->pdBandMem, pdevice->pdBandBits);
    Release(pdevice->pdScratchMem, pdevice->pdScratchBuf);
    ClearBandFields(pdevice);
}

BOOL AllocTextQueue(PDEVICE* pdevice) {
    pdevice->pdTextBuf = GlobalAlloc(MOVEABLE_ZEROED, TEXT_BUFFER_SIZE);
    if (pdevice->pdTextBuf == 0) return FALSE;
    pdevice->pdTextSize = TEXT_BUFFER_SIZE;
    pdevice->pdTextUsed = 0;
    pdevice->pdRowQueue = CreatePQ(QUEUE_SIZE);
    if (pdevice->pdRowQueue != 0) {
        pdevice->pdColumnQueue = CreatePQ(QUEUE_SIZE);
        if (pdevice->pdColumnQueue != 0) return TRUE;
    }
    // No handle is left behind that DISABLE or a later free could reuse.
    FreeTextQueue(pdevice);
    return FALSE;
}

void FreeTextQueue(PDEVICE* pdevice) {
    if (pdevice->pdRowQueue != 0) DeletePQ(pdevice->pdRowQueue);
    if (pdevice->pdColumnQueue != 0) DeletePQ(pdevice->pdColumnQueue);
    if (pdevice->pdTextBuf != 0) GlobalFree(pdevice->pdTextBuf);
    pdevice->pdRowQueue = 0;
    pdevice->pdColumnQueue = 0;
    pdevice->pdTextBuf = 0;
    pdevice->pdTextSize = 0;
    pdevice->pdTextUsed = 0;
}

extern "C" int16_t ENABLE(void* lpDestDev, int16_t style, LPCSTR /*lpDestDevType*/,
                          LPCSTR lpOutputFile, const void* lpData) {
    if (lpDestDev == nullptr) return 0;
    if (!UsablePortName(lpOutputFile)) {
        // A refused PDEVICE is left in a state DISABLE has nothing to do for.
        if ((style & 0x0001) == 0) *static_cast<PDEVICE*>(lpDestDev) = PDeviceTemplate;
        return 0;
    }

    ENVIRONMENT record;
    ChooseEnvironment(lpOutputFile, lpData, &record);
    // A record from outside need not terminate its font path; what the
    // driver reads of it stops at 127 characters.
    record.dxFontPath[ENV_FONTPATH_SIZE - 1] = '\0';

    if (style & 0x0001) {
        FillGdiInfo(static_cast<GDIINFO*>(lpDestDev), &record);
        return GDIINFO_RESULT;
    }

    PDEVICE* pdevice = static_cast<PDEVICE*>(lpDestDev);
    InitPDevice(pdevice, &record);
    LoadSoftFontCatalogue(&record);

    if (style < 0) return 1;  // an information context never prints

    if (!AllocBandBuffers(pdevice)) return 0;
    if (!AllocTextQueue(pdevice)) {
        FreeBandBuffers(pdevice);
        return 0;
    }
    pdevice->pdBand.bmBits = pdevice->pdBandBits;
    CopyBounded(pdevice->pdPort, lpOutputFile, PD_PORT_SIZE);
    return 1;
}

extern "C" int16_t DISABLE(PDEVICE* lpDestDev) {
    if (lpDestDev == nullptr || lpDestDev->pdAllocated == 0) return 1;
    FreeBandBuffers(lpDestDev);
    FreeTextQueue(lpDestDev);
    lpDestDev->pdBand.bmBits = nullptr;

    // While an EXTDEVICEMODE call prompts or updates, the stored record is
    // its business.
    if (ModeGuard != 0) return 1;

    ENVIRONMENT record;
    if (GetEnvironment(lpDestDev->pdPort, &record, ENV_SIZE) == ENV_SIZE &&
        IsValidEnvironment(&record)) {
        record.dxLoadedFont = lpDestDev->pdLoadedFont;
        SetEnvironment(lpDestDev->pdPort, &record, ENV_SIZE);
    }
    return 1;
}
