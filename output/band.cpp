// The band loop.
#include "output/band.h"

#include "output/job.h"

// Placeholder until the band loop is written: the page is reported complete
// at once (empty rectangle) and the job is let go. The band loop goes here.
int16_t NextBand(PDEVICE* pdevice, RECT* rect) {
    *rect = RECT{0, 0, 0, 0};
    return DropJob(pdevice, rect);
}
