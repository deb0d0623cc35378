// The device record PDEVICE that GDI allocates and ENABLE fills, the GDIINFO
// templates, and the life of a device: ENABLE and DISABLE.
#pragma once
#include <cstring>

#include "core/environment.h"
#include "platform/gdi/gdi.h"

// Bits of pdFlags.
constexpr int16_t PDF_TEXT = 0x0001;      // text was queued in the current band
constexpr int16_t PDF_GRAPHICS = 0x0002;  // something was drawn into the band bitmap
// A soft font a run needed could not be sent whole; it stays set for the
// device's life, so that the program can tell the job is not as asked.
constexpr int16_t PDF_FONT_NOT_SENT = 0x0004;

constexpr uint16_t SPOOL_BUFFER_SIZE = 2048;
constexpr size_t PD_FONTPATH_SIZE = 128;
constexpr size_t PD_PORT_SIZE = 32;

// Private to the driver and its host, so it holds native pointers. The
// first word tells it from a memory bitmap, whose first word is 0.
struct PDEVICE {
    int16_t pdType;       // always 1
    int16_t pdPageWidth;  // page in dots, orientation applied
    int16_t pdPageHeight;
    int16_t pdPrintWidth;  // printable area in dots
    int16_t pdPrintHeight;
    int16_t pdLeftMargin;  // (page - printable) / 2, dots
    int16_t pdTopMargin;
    int16_t pdPaperInches;  // paper length along the feed, whole inches up
    int16_t pdPaperTenths;  // paper width across the head, tenths
    int16_t pdLandscape;
    int16_t pdLowDensity;  // 0 360 dpi, 1 180 dpi
    int16_t pdHighSpeed;
    int16_t pdHeadStartRow;  // top-margin rows already passed at page start
    int16_t pdBandLeft;      // current band's origin in page dots
    int16_t pdBandTop;
    int16_t pdBandIndex;  // bands handed out on this page; 0 no page open
    int16_t pdBandCount;
    uint16_t pdBandBytes;
    uint16_t pdScratchBytes;
    BITMAP pdBand;  // the band bitmap GDI's routines draw into
    HGLOBAL pdTextBuf;
    uint16_t pdTextUsed;
    uint16_t pdTextSize;
    HPQ pdRowQueue;
    HPQ pdColumnQueue;
    int16_t pdFraction;     // text advance carried, hundredths of a dot
    int16_t pdFontCommand;  // font selection last sent; -1 after page start
    HANDLE pdJob;
    int16_t pdJobState;  // 1 healthy, 0 no job, else the spooler's error
    int16_t pdHeadX;     // dot column under the head
    int16_t pdHeadY;     // dot row under the head, from the printable top
    uint16_t pdSpoolSize;
    int16_t pdAllocated;  // 1 while the spool, band and scratch buffers exist
    HDC pdAbortDC;
    int16_t pdFlags;  // PDF_TEXT, PDF_GRAPHICS, PDF_FONT_NOT_SENT
    uint16_t pdSpoolUsed;
    HGLOBAL pdSpoolMem;
    HGLOBAL pdBandMem;
    HGLOBAL pdScratchMem;
    BYTE* pdSpoolBuf;
    BYTE* pdBandBits;
    BYTE* pdScratchBuf;
    int16_t pdLoadedFont;  // soft font the printer holds; 0 none known
    char pdFontPath[PD_FONTPATH_SIZE];
    char pdPort[PD_PORT_SIZE];
};

// Whether a destination GDI hands the driver is our PDEVICE: its first word
// (pdType) is not 0, where a memory bitmap starts with bmType 0.
inline bool IsDevice(const void* dev) {
    int16_t firstWord;
    std::memcpy(&firstWord, dev, sizeof firstWord);
    return firstWord != 0;
}

// Set while an EXTDEVICEMODE call prompts or updates; DISABLE then leaves
// the stored environment alone.
extern int16_t ModeGuard;

extern const GDIINFO GdiInfo360;
extern const GDIINFO GdiInfo180;

extern "C" {
// style bit 0: fill the GDIINFO at lpDestDev and return 110; otherwise fill
// the PDEVICE and return 1 (0 when its buffers cannot be had). A negative
// style asks for an information context, which allocates nothing.
int16_t ENABLE(void* lpDestDev, int16_t style, LPCSTR lpDestDevType, LPCSTR lpOutputFile,
               const void* lpData);
int16_t DISABLE(PDEVICE* lpDestDev);
}

void FillGdiInfo(GDIINFO* gdiInfo, const ENVIRONMENT* record);
void InitPDevice(PDEVICE* pdevice, const ENVIRONMENT* record);
BOOL AllocBandBuffers(PDEVICE* pdevice);
void FreeBandBuffers(PDEVICE* pdevice);
BOOL AllocTextQueue(PDEVICE* pdevice);
void FreeTextQueue(PDEVICE* pdevice);
