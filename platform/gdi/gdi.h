// GDI's records that the driver exchanges, and the services GDI lends its
// drivers: the environment store, priority queues and the print spooler.
// The raster routines are in raster.h, GDI's own fonts in raster_font.h.
#pragma once
#include <cstddef>
#include <functional>
#include <string>

#include "platform/windef.h"

using HPQ = HANDLE;
using HDC = HANDLE;

#pragma pack(push, 1)
struct POINT {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(POINT) == 4);

struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;   // exclusive
    int16_t bottom;  // exclusive
};
static_assert(sizeof(RECT) == 8);

// The device description ENABLE gives GDI (the 110-byte record of the 3.0
// driver interface).
struct GDIINFO {
    int16_t dpVersion;
    int16_t dpTechnology;
    int16_t dpHorzSize;
    int16_t dpVertSize;
    int16_t dpHorzRes;
    int16_t dpVertRes;
    int16_t dpBitsPixel;
    int16_t dpPlanes;
    int16_t dpNumBrushes;
    int16_t dpNumPens;
    int16_t dpNumMarkers;
    int16_t dpNumFonts;
    int16_t dpNumColors;
    uint16_t dpDEVICEsize;
    int16_t dpCurves;
    int16_t dpLines;
    int16_t dpPolygonals;
    int16_t dpText;
    int16_t dpClip;
    int16_t dpRaster;
    int16_t dpAspectX;
    int16_t dpAspectY;
    int16_t dpAspectXY;
    int16_t dpStyleLen;
    POINT dpMLoWin;
    POINT dpMLoVpt;
    POINT dpMHiWin;
    POINT dpMHiVpt;
    POINT dpELoWin;
    POINT dpELoVpt;
    POINT dpEHiWin;
    POINT dpEHiVpt;
    POINT dpTwpWin;
    POINT dpTwpVpt;
    int16_t dpLogPixelsX;
    int16_t dpLogPixelsY;
    int16_t dpDCManage;
    int16_t dpReserved[5];
    int16_t dpPalColors;
    int16_t dpPalReserved;
    int16_t dpPalResolution;
};
#pragma pack(pop)
static_assert(sizeof(GDIINFO) == 110);
static_assert(offsetof(GDIINFO, dpDEVICEsize) == 26);
static_assert(offsetof(GDIINFO, dpAspectX) == 40);
static_assert(offsetof(GDIINFO, dpMLoWin) == 48);
static_assert(offsetof(GDIINFO, dpLogPixelsX) == 88);
static_assert(offsetof(GDIINFO, dpDCManage) == 92);
static_assert(offsetof(GDIINFO, dpPalColors) == 104);

// GDI's bitmap header in its 3.0 layout, with native pointers: the band
// bitmap lives in memory private to the driver and its host.
struct BITMAP {
    int16_t bmType;        // 0 for a memory bitmap
    int16_t bmWidth;       // dots
    int16_t bmHeight;      // rows
    int16_t bmWidthBytes;  // bytes per row, a whole number of words
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    BYTE* bmBits;         // rows top to bottom, MSB leftmost, set bit white
    DWORD bmWidthPlanes;  // bytes of the whole bitmap
    void* bmlpPDevice;
    int16_t bmSegmentIndex;
    int16_t bmScanSegment;
    int16_t bmFillBytes;
    int16_t bmReserved1;
    int16_t bmReserved2;
};

// ------------------------------------------------------- environment store
// The device-mode records GDI keeps per port; port names compare without
// regard to case. Each port's record is a file of the user's state
// directory, so every program of the user sees it: $RX40J_STATE_DIR/ports,
// or, in a program that asked for it with GdiPersistEnvironments,
// $XDG_STATE_HOME/rx40j/ports, else ~/.local/state/rx40j/ports. Without a
// directory the records live in the process's memory. Get copies at most
// size bytes of the port's record and returns the bytes copied, 0 when
// there is none. Set stores count bytes (count 0 deletes the record) and
// returns count, or 0 on failure (a record larger than 4096 bytes, a port
// name too long for a file name, a directory that cannot be written).
int16_t GetEnvironment(LPCSTR port, void* record, UINT size);
int16_t SetEnvironment(LPCSTR port, const void* record, UINT count);
// Host and test control: whether the records go to the user's state
// directory when RX40J_STATE_DIR names none (off until a program asks);
// deleting every stored record (only the store's own files of the
// directory).
void GdiPersistEnvironments(bool on);
void GdiClearEnvironments();
// The file that keeps port's record, or empty when records are kept in
// memory. After a Set that failed, errno holds the reason.
std::string GdiEnvironmentFile(LPCSTR port);
// An advisory lock on the store's directory, held by a program around a
// read-modify-write of a record (read the record, change it, store it), so
// that two programs changing settings at once lose neither change. Waits
// for another holder; returns the lock (0 for a store in memory, which
// needs none), or -1 with errno set. Unlock takes what Lock returned.
int GdiLockEnvironments();
void GdiUnlockEnvironments(int lock);

// --------------------------------------------------------- priority queues
// A queue of (tag, key) elements with a fixed room that only SizePQ grows.
HPQ CreatePQ(int16_t size);                             // 0 = failure
int16_t InsertPQ(HPQ queue, int16_t tag, int16_t key);  // -1 = no room
int16_t SizePQ(HPQ queue, int16_t grow);                // room after growing, -1 failure
int16_t MinPQ(HPQ queue);                               // tag of the smallest key, -1 empty
int16_t ExtractPQ(HPQ queue);                           // removes and returns it, -1 empty
int16_t DeletePQ(HPQ queue);                            // 1, or -1 for a bad handle
unsigned GdiLiveQueues();                               // host and test control

// ----------------------------------------------------------------- spooler
constexpr int16_t SP_ERROR = -1;
constexpr int16_t SP_APPABORT = -2;
constexpr int16_t SP_USERABORT = -3;
constexpr int16_t SP_OUTOFDISK = -4;
constexpr int16_t SP_OUTOFMEMORY = -5;

// OpenJob returns a positive job handle, or a negative spooler error.
int16_t OpenJob(LPCSTR port, LPCSTR title, HDC dc);
int16_t StartSpoolPage(HANDLE job);                                // 1, or an error
int16_t EndSpoolPage(HANDLE job);                                  // 1, or an error
int16_t WriteSpool(HANDLE job, const void* bytes, int16_t count);  // count, or an error
int16_t CloseJob(HANDLE job);                                      // submits the job
int16_t DeleteJob(HANDLE job, int16_t flags);                      // discards the job

// Host and test control. A port goes to the destination the host maps it
// to; an unmapped port name is taken as an output file name (DOS or host
// path, found without regard to case through the drive table). The
// destination's symbolic links are followed to their end (at most 40): a
// regular file there, or no file, is assembled in a hidden temporary file
// beside that final file and renamed over it only by CloseJob, with its
// mode and, where allowed, its owner, so the link stays a link; anything
// else (a character device such as a printer port, a FIFO, a socket, an
// open descriptor under /proc) is written in place as the job goes, and
// never replaced. An existing file the user could not write is refused.
// The DOS null device "NUL" takes the bytes and drops them.
void SpoolerMapPort(const std::string& port, const std::string& destination);
// Maps a port to a host path taken exactly as given: no drive table, no
// lookup without regard to case.
void SpoolerMapPortToHostFile(const std::string& port, const std::string& hostPath);
// Maps a port to an open descriptor, written as a stream; the descriptor
// stays open and the spooler never closes it. name is what reports call it.
void SpoolerMapPortToStream(const std::string& port, int fd, const std::string& name);
// Maps a port to a host routine that takes the job's bytes as they go, as a
// port monitor does; a false return fails the job as a failed write would,
// with the errno the routine left. name is what reports call it.
using SpoolSink = std::function<bool(const BYTE* bytes, size_t count)>;
void SpoolerMapPortToSink(const std::string& port, SpoolSink sink, const std::string& name);
void SpoolerClearPorts();
enum class SpoolCall { OpenJob, StartSpoolPage, WriteSpool, EndSpoolPage, CloseJob };
// Makes call number n of the kind (1 = the next one) fail with code. An
// injected CloseJob failure comes once the bytes are out: for an assembled
// file, just before its rename.
void SpoolerFail(SpoolCall call, unsigned n, int16_t code);
void SpoolerResetFaults();

// What became of the last job that did not go through (one refused by
// OpenJob, failed, or deleted); cleared by each OpenJob.
struct SpoolerFailure {
    std::string destination;         // the host path, or the stream's name; empty: none
    std::string target;              // the file at the end of its links, when that differs
    int error = 0;                   // the system's errno; 0 for a fault of the caller's
    bool inPlace = false;            // written as the job went (a device, FIFO or stream)
    bool existed = false;            // an assembled file's destination held a file, left as it was
    unsigned long long written = 0;  // bytes that reached an in-place destination
};
SpoolerFailure SpoolerLastFailure();
// The bytes the last job that went through took (dropped ones of the null
// device too); 0 before any.
unsigned long long SpoolerLastJobBytes();
// Removes every job's temporary file; safe in a signal handler. The spooler
// calls it itself on SIGINT, SIGTERM and SIGHUP (where those are not
// ignored or handled by the program), then ends the process by the signal.
void SpoolerRemoveTemporaries();
unsigned SpoolerOpenJobs();
