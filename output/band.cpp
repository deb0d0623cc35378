// The band loop.
#include "output/band.h"

#include <cstring>

#include "output/emit.h"
#include "output/job.h"
#include "output/text_queue.h"

namespace {

// A page starts from a white band; after that EmitBand keeps it so,
// touching only what a band inked.
void ClearBand(PDEVICE* pdevice) {
    if (pdevice->pdBandBits != nullptr)
        std::memset(pdevice->pdBandBits, 0xFF, pdevice->pdBandBytes);
}

void SetRect(RECT* rect, int left, int top, int right, int bottom) {
    *rect = RECT{static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                 static_cast<int16_t>(bottom)};
}

// The first call of a page: opens the spool page, sends the page set-up,
// brings the first printable row under the head and hands out band 1.
void OpenPage(PDEVICE* pdevice, RECT* rect) {
    const int16_t started = StartSpoolPage(pdevice->pdJob);
    if (started != JOB_OK) {
        pdevice->pdJobState = FailureState(started);
        return;
    }
    SendPageSetup(pdevice);
    pdevice->pdFraction = 0;
    pdevice->pdHeadY = 0;
    pdevice->pdHeadX = 0;

    // On a turned page the left and right margins lie along the feed.
    const int16_t target = pdevice->pdLandscape != 0 ? pdevice->pdLeftMargin : pdevice->pdTopMargin;
    if (pdevice->pdHeadStartRow < target)
        FeedTo(pdevice, static_cast<int16_t>(target - pdevice->pdHeadStartRow));
    // Paper rows count from the first row of the printable area from here on.
    pdevice->pdHeadY = 0;

    const BITMAP& band = pdevice->pdBand;
    pdevice->pdBandTop = 0;
    pdevice->pdBandLeft = pdevice->pdLandscape != 0
                              ? static_cast<int16_t>(pdevice->pdPrintWidth - band.bmWidth)
                              : int16_t{0};
    SetRect(rect, pdevice->pdBandLeft, 0, pdevice->pdBandLeft + band.bmWidth, band.bmHeight);

    ClearBand(pdevice);
    FlushSpool(pdevice);
    pdevice->pdBandIndex = 1;
}

// A later call: sends the band just drawn and the text queued in it, then
// hands out the next band or, after the last one, ends the page.
void FinishBand(PDEVICE* pdevice, RECT* rect) {
    const BITMAP& band = pdevice->pdBand;
    // The origin moves on first: EmitBand places the finished band from it.
    if (pdevice->pdLandscape != 0)
        pdevice->pdBandLeft = static_cast<int16_t>(pdevice->pdBandLeft - band.bmWidth);
    else
        pdevice->pdBandTop = static_cast<int16_t>(band.bmHeight * pdevice->pdBandIndex);
    SetRect(rect, pdevice->pdBandLeft, pdevice->pdBandTop, pdevice->pdBandLeft + band.bmWidth,
            pdevice->pdBandTop + band.bmHeight);

    // A band on which nothing was drawn is still white: neither sent nor
    // cleared. EmitBand leaves a drawn one white.
    if ((pdevice->pdFlags & PDF_GRAPHICS) != 0) {
        EmitBand(pdevice);
        pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags & ~PDF_GRAPHICS);
    }
    // The raster goes first, the band's text after it.
    if ((pdevice->pdFlags & PDF_TEXT) != 0) {
        EmitQueuedText(pdevice, pdevice->pdBandTop);
        pdevice->pdFlags = static_cast<int16_t>(pdevice->pdFlags & ~PDF_TEXT);
    }
    FlushSpool(pdevice);

    if (pdevice->pdBandIndex >= pdevice->pdBandCount) {
        ClosePage(pdevice);
        *rect = RECT{0, 0, 0, 0};
        // Only after ClosePage: a page still counted open would be closed
        // again by ENDDOC.
        pdevice->pdBandIndex = 0;
    } else {
        pdevice->pdBandIndex = static_cast<int16_t>(pdevice->pdBandIndex + 1);
    }
}

// The text queued for a band lives only until the next call: the buffer is
// emptied, and so is the row queue, whose tags point into that buffer and
// must never be sent once it is reused. A run is queued only after it is
// counted in the buffer, so an empty buffer means an empty queue.
void ForgetText(PDEVICE* pdevice) {
    if (pdevice->pdTextUsed == 0) return;
    pdevice->pdTextUsed = 0;
    if (pdevice->pdRowQueue != 0) {
        while (ExtractPQ(pdevice->pdRowQueue) != -1) {}
    }
}

}  // namespace

int16_t NextBand(PDEVICE* pdevice, RECT* rect) {
    if (pdevice->pdJobState == JOB_OK) {
        if (pdevice->pdBandIndex == 0)
            OpenPage(pdevice, rect);
        else
            FinishBand(pdevice, rect);
        ForgetText(pdevice);
    }
    if (pdevice->pdJobState != JOB_OK) return DropJob(pdevice, rect);
    return pdevice->pdJobState;
}
