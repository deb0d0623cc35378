// The printer application's media: the driver's paper table under PWG
// names, the custom size range from the driver's page limits, and for each
// size the printable area the driver gives it, in dots of the page raster
// and as IPP margins.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/environment.h"
#include "host/device_context.h"

namespace printer_app {

// One size the printer takes, in hundredths of a millimetre as IPP gives it.
struct MediaSize {
    std::string pwg;        // PWG self-describing name
    int16_t paperRow = -1;  // row of PaperTable, -1 for a custom size
    int width = 0;
    int length = 0;
};

// The papers of the driver's table, in its order, each size once.
const std::vector<MediaSize>& PaperMedia();
// The PWG names of the smallest and largest custom size (custom_min_...,
// custom_max_...) and their sizes, from the driver's page limits.
const MediaSize& CustomMinimum();
const MediaSize& CustomMaximum();
// The size a PWG name or a media-col size stands for: a paper of the table
// by its name or by its size, else a custom size within the limits; false
// for a size the printer does not take.
bool FindMedia(const std::string& pwg, int width, int length, MediaSize* out);

// The options that change the page the driver makes.
struct PageOptions {
    int dpi = 360;           // 360 or 180
    bool highSpeed = false;  // high-speed graphic mode: the fixed page length
    bool narrowMargins = false;
};

// The port's record with the media and options of a job put on it, through
// the same settings operations the rx40j commands use.
void ApplyPageOptions(const MediaSize& media, const PageOptions& options, ENVIRONMENT* record);

// Where the driver prints on a page raster of the media at the job's
// resolution: the printable area's top-left dot and size.
struct PrintableArea {
    int left = 0, top = 0, width = 0, height = 0;
};
// The raster PAPPL makes for a size: its width and height in dots.
int RasterDots(int hundredthsMm, int dpi);
// The area of an opened device (its margins and printable size).
PrintableArea AreaOfDevice(const PDEVICE& device);

// IPP margins in hundredths of a millimetre: what lies outside the area on
// the media's raster, rounded up so that IPP's printable area never holds
// a dot the driver does not print.
struct Margins {
    int left = 0, right = 0, top = 0, bottom = 0;
};
Margins MarginsOf(const PrintableArea& area, const MediaSize& media, int dpi);

}  // namespace printer_app
