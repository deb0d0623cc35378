// Print job, spool buffer and page framing.
#include "output/job.h"

#include <algorithm>
#include <cstring>

#include "output/commands.h"

namespace {

bool Healthy(const PDEVICE* pdevice) { return pdevice->pdJobState == JOB_OK; }

// Discards the job, if there is one, and everything about it the device
// still holds: its handle, waiting bytes and the open page.
void DiscardJob(PDEVICE* pdevice) {
    if (pdevice->pdJob != 0) {
        DeleteJob(pdevice->pdJob, 0);
        pdevice->pdJob = 0;
    }
    pdevice->pdSpoolUsed = 0;
    pdevice->pdBandIndex = 0;
}

void PutPoint(void* out, int16_t x, int16_t y) {
    const POINT point{x, y};
    std::memcpy(out, &point, sizeof point);
}

}  // namespace

int16_t NewFrame(PDEVICE* pdevice) { return pdevice->pdJobState; }

int16_t AbortDoc(PDEVICE* pdevice) {
    if (Healthy(pdevice)) {
        // The page end goes out whether or not a page is open; the job is
        // discarded anyway.
        SendPageEnd(pdevice);
        FlushSpool(pdevice);
    }
    // A job that failed earlier is discarded too, so that no failed job is
    // left open in the spooler.
    DiscardJob(pdevice);
    pdevice->pdJobState = JOB_NONE;
    return 1;
}

int16_t QueryEscSupport(PDEVICE*, const void* escape) {
    if (escape == nullptr) return 0;
    int16_t number;
    std::memcpy(&number, escape, sizeof number);
    switch (number) {
        case NEWFRAME:
        case ABORTDOC:
        case NEXTBAND:
        case QUERYESCSUPPORT:
        case SETABORTPROC:
        case STARTDOC:
        case ENDDOC:
        case GETPHYSPAGESIZE:
        case GETPRINTINGOFFSET: return 1;
        default: return 0;
    }
}

int16_t SetAbortProc(PDEVICE* pdevice, const void* dc) {
    if (dc == nullptr) return 0;
    HDC handle;
    std::memcpy(&handle, dc, sizeof handle);
    pdevice->pdAbortDC = handle;
    return 1;
}

int16_t StartDoc(PDEVICE* pdevice, const void* title) {
    if (Healthy(pdevice)) return 1;  // a job is open already
    // An information context has no spool buffer and cannot print.
    if (pdevice->pdSpoolBuf == nullptr || pdevice->pdSpoolSize == 0) return -1;
    // A failed job that is still held is let go before a new one is opened.
    DiscardJob(pdevice);
    const int16_t job = OpenJob(pdevice->pdPort, title != nullptr ? static_cast<LPCSTR>(title) : "",
                                pdevice->pdAbortDC);
    if (job <= 0) return -1;  // the state stays as it was
    pdevice->pdJob = static_cast<HANDLE>(job);
    pdevice->pdJobState = JOB_OK;
    return 1;
}

int16_t EndDoc(PDEVICE* pdevice) {
    int16_t result = 1;
    if (Healthy(pdevice)) {
        if (pdevice->pdBandIndex != 0) ClosePage(pdevice);
        if (Healthy(pdevice)) {
            // A job the spooler could not submit is not reported as printed.
            const int16_t closed = CloseJob(pdevice->pdJob);
            pdevice->pdJob = 0;
            if (closed < 0) result = closed;
        } else {
            // The last page did not reach the spooler whole: submitting the
            // job would print a truncated document, so it is discarded and
            // the error is returned.
            result = pdevice->pdJobState;
        }
    }
    DiscardJob(pdevice);
    pdevice->pdJobState = JOB_NONE;
    return result;
}

int16_t GetPhysPageSize(PDEVICE* pdevice, void* point) {
    if (point == nullptr) return 0;
    PutPoint(point, pdevice->pdPageWidth, pdevice->pdPageHeight);
    return 1;
}

int16_t GetPrintingOffset(PDEVICE* pdevice, void* point) {
    if (point == nullptr) return 0;
    PutPoint(point, pdevice->pdLeftMargin, pdevice->pdTopMargin);
    return 1;
}

void SpoolBytes(PDEVICE* pdevice, const void* bytes, int16_t count) {
    if (!Healthy(pdevice) || count <= 0) return;
    if (pdevice->pdSpoolBuf == nullptr || pdevice->pdSpoolSize == 0) {
        // Nowhere to put the bytes: losing them silently would pass for success.
        pdevice->pdJobState = SP_ERROR;
        return;
    }
    const BYTE* from = static_cast<const BYTE*>(bytes);
    uint16_t left = static_cast<uint16_t>(count);
    for (;;) {
        const uint16_t used = pdevice->pdSpoolUsed;
        // Room is unsigned; a count above the size (never set by this code)
        // is taken as a full buffer rather than wrapping to a huge room.
        const uint16_t room = used < pdevice->pdSpoolSize
                                  ? static_cast<uint16_t>(pdevice->pdSpoolSize - used)
                                  : uint16_t{0};
        const uint16_t n = std::min(left, room);
        std::memcpy(pdevice->pdSpoolBuf + used, from, n);
        pdevice->pdSpoolUsed = static_cast<uint16_t>(used + n);
        from += n;
        left = static_cast<uint16_t>(left - n);
        if (left == 0) return;
        // A buffer filled exactly by an earlier call is written only now that
        // more bytes wait.
        FlushSpool(pdevice);
        if (!Healthy(pdevice)) return;
    }
}

int16_t FlushSpool(PDEVICE* pdevice) {
    if (!Healthy(pdevice) || pdevice->pdSpoolUsed == 0) return 0;
    const uint16_t used = std::min(pdevice->pdSpoolUsed, pdevice->pdSpoolSize);
    const int16_t written =
        WriteSpool(pdevice->pdJob, pdevice->pdSpoolBuf, static_cast<int16_t>(used));
    if (written != static_cast<int16_t>(used)) pdevice->pdJobState = FailureState(written);
    // Sent or not, the bytes are gone: nothing is retried.
    pdevice->pdSpoolUsed = 0;
    return written;
}

int16_t DropJob(PDEVICE* pdevice, RECT* rect) {
    if (rect != nullptr) *rect = RECT{0, 0, 0, 0};
    DiscardJob(pdevice);
    return pdevice->pdJobState;
}

void SendPageSetup(PDEVICE* pdevice) {
    SendCommand(pdevice, CMD_PAGESTART);
    if (pdevice->pdHighSpeed == 1) SendCommand(pdevice, CMD_HSG_ON);
    // Patched and sent with nothing in between (the template is shared).
    PageSetupTemplate[PAGESETUP_INCHES] = static_cast<BYTE>(pdevice->pdPaperInches & 0xFF);
    PageSetupTemplate[PAGESETUP_TENTHS] = static_cast<BYTE>(pdevice->pdPaperTenths & 0xFF);
    SpoolBytes(pdevice, PageSetupTemplate, PAGESETUP_TEMPLATE_SIZE);
    pdevice->pdFontCommand = -1;  // the page's first text selects its font
}

void SendPageEnd(PDEVICE* pdevice) {
    SendCommand(pdevice, CMD_PAGEEND);
    if (pdevice->pdHighSpeed == 1) SendCommand(pdevice, CMD_HSG_OFF);
}

void ClosePage(PDEVICE* pdevice) {
    if (!Healthy(pdevice)) return;
    SendPageEnd(pdevice);
    FlushSpool(pdevice);
    if (!Healthy(pdevice)) return;  // the write failed; its error stays the state
    const int16_t result = EndSpoolPage(pdevice->pdJob);
    pdevice->pdJobState = result == JOB_OK ? JOB_OK : FailureState(result);
}
