// CONTROL: the entry point through which GDI passes the printing escapes.
#include "output/control.h"

#include "output/band.h"
#include "output/job.h"

// Routes each printing escape to its handler, turning away a null device first because handlers
// such as NewFrame and AbortDoc read the job state from it unchecked.
extern "C" int16_t CONTROL(PDEVICE* lpDevice, int16_t function, const void* lpInData,
                           void* lpOutData) {
    if (lpDevice == nullptr) return 0;
    switch (function) {
        case NEWFRAME: return NewFrame(lpDevice);
        case ABORTDOC: return AbortDoc(lpDevice);
        case NEXTBAND:
            // The band rectangle is needed.
            if (lpOutData == nullptr) return 0;
            return NextBand(lpDevice, static_cast<RECT*>(lpOutData));
        // QueryEscSupport keeps its own list of these escape numbers, so a case added here must be
        // added there too.
        case QUERYESCSUPPORT: return QueryEscSupport(lpDevice, lpInData);
        case SETABORTPROC: return SetAbortProc(lpDevice, lpInData);
        // A null title is accepted here and opens the job with an empty one.
        case STARTDOC: return StartDoc(lpDevice, lpInData);
        case ENDDOC: return EndDoc(lpDevice);
        case GETPHYSPAGESIZE: return GetPhysPageSize(lpDevice, lpOutData);
        case GETPRINTINGOFFSET: return GetPrintingOffset(lpDevice, lpOutData);
        default: return 0;
    }
}
