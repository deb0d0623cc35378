// Page rasters on their way to the driver: a page a document reader gives
// (8-bit grey or 1-bit, at the resolution it states) is scaled to the
// device's dots, placed on the printable area, dithered to the band
// bitmap's 1-bit form and cut to what the device can print. The result is
// drawn into the bands with BITBLT by the page player. The pages of a
// document are read and made ready on other threads while the caller prints
// the ones before, one reader per thread.
#pragma once
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/device_context.h"
#include "host/dither/dither.h"
#include "host/documents/documents.h"
#include "host/documents/page.h"
#include "host/monobitmap.h"

// What a page is placed on: the printable area of the open device, in its
// own dots, and where that area lies on the page.
struct RasterDevice {
    int xDpi = 360, yDpi = 360;
    int width = 0, height = 0;          // printable area, dots
    int leftMargin = 0, topMargin = 0;  // printable area's offset on the page, dots
};

RasterDevice RasterDeviceOf(DeviceContext& dc);

enum class RasterPlacement {
    kPaper,      // the raster is the whole page: its top-left on the paper's
    kPrintable,  // an image: its top-left at the printable area's
};

struct RasterOptions {
    dither::Mode dither = dither::Mode::kDiffusion;
    bool fit = false;  // scaled to the largest size that fits, centred
    int dpi = 0;       // taken instead of the resolution the page states; 0 none
};

// A page made ready: the part of it that falls on the printable area, and
// where that part lies there.
struct PlacedRaster {
    // Null when nothing of the page is on the area, or the page is known
    // to hold no ink (its ink-row table marks every row white).
    std::shared_ptr<MonoBitmap> bits;
    int x = 0, y = 0;                  // top-left of bits on the printable area
    bool cut = false;                  // ink of the page fell outside the area
};

// Scales, places and dithers one page. False with *error when the placed
// page would be too large to make.
bool PlaceRaster(const documents::Page& page, RasterPlacement placement,
                 const RasterOptions& options, const RasterDevice& device, PlacedRaster* out,
                 std::string* error);

// Placed pages, one at a time.
class PageFeed {
public:
    virtual ~PageFeed() = default;
    // The next page: kPage, kEnd after the last one, kError with *error
    // naming the document and the problem.
    virtual documents::ReadResult Next(PlacedRaster* out, std::string* error) = 0;
};

// The pages of one document, chosen by their indexes (from 0, increasing),
// read, placed and dithered ahead on threads of their own: page i of the
// list on thread i % threads, each thread with a source of its own from
// open. At most one page a thread waits ready. A single page is read when
// it is asked for, on the caller's thread. name is what messages call the
// document.
class RasterFeed : public PageFeed {
public:
    using Opener = std::function<std::unique_ptr<documents::PageSource>(std::string* error)>;
    RasterFeed(std::string name, Opener open, std::vector<int> pages, int threads,
               RasterPlacement placement, const RasterOptions& options, const RasterDevice& device);
    ~RasterFeed();
    RasterFeed(const RasterFeed&) = delete;
    RasterFeed& operator=(const RasterFeed&) = delete;

    documents::ReadResult Next(PlacedRaster* out, std::string* error) override;

private:
    struct Slot {
        bool full = false;
        documents::ReadResult result = documents::ReadResult::kEnd;
        PlacedRaster page;
        std::string error;
    };
    std::unique_ptr<documents::PageSource> Open(std::string* error);
    // Reads page pages_[i] from source, whose next page is *at, and places it.
    documents::ReadResult ReadPage(documents::PageSource& source, int* at, size_t i,
                                   PlacedRaster* placed, std::string* error);
    void Work(int thread);

    std::string name_;
    Opener open_;
    std::vector<int> pages_;
    RasterPlacement placement_;
    RasterOptions options_;
    RasterDevice device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    size_t next_ = 0;
    bool stop_ = false;
};

// The chosen pages of a PDF (indexes from 0, increasing), each rendered in
// bands of rows on several threads at once, each thread with a document of
// its own, so that pages of text are shared out among the threads, and the
// rasters in flight stay within memory. Each band is dithered by the thread
// that rendered it, top to bottom: a band waits for the bands above it. A
// page that draws images, the slowest kind, is started a few pages ahead
// of the pages before it. A page is rendered at the device's
// resolution, its top-left corner on the paper's, or fitted: rendered at
// the resolution that makes it fit. The rows outside the printable area
// are rendered too, to tell whether ink was cut.
class PdfFeed : public PageFeed {
public:
    PdfFeed(std::string name, documents::Bytes bytes, std::vector<int> pages, int threads,
            const RasterOptions& options, const RasterDevice& device);
    ~PdfFeed() override;
    PdfFeed(const PdfFeed&) = delete;
    PdfFeed& operator=(const PdfFeed&) = delete;

    documents::ReadResult Next(PlacedRaster* out, std::string* error) override;

    // The memory the bands in flight may take together, as RenderingCost
    // counts it while they are rendered and dithered, and a page's dots
    // until it is printed.
    static constexpr int64_t kBandMemory = int64_t{44} << 20;
    // The most dots of a band.
    static constexpr int64_t kBandDots = int64_t{4} << 20;
    // How many pages ahead of the next band in order a page with images is
    // started.
    static constexpr int kPagesAhead = 3;

private:
    // One page as it is rendered and placed.
    struct PageLayout {
        int index = 0;                 // in the document
        double xDpi = 0, yDpi = 0;     // rendered at
        int width = 0, height = 0;     // the rendered page, dots
        int64_t x = 0, y = 0;          // its top-left corner on the printable area
        int firstBand = 0, bands = 0;  // its bands in the work list
        bool images = false;           // the page draws images
        std::string error;             // the page cannot be had
    };
    struct Band {
        int page = 0;           // in layouts_
        int top = 0, rows = 0;  // of the rendered page
        int64_t cost = 0;       // memory it takes in flight, rendering or rendered
        bool taken = false;     // handed to a thread
    };
    // A page being placed: dithered band by band, top to bottom.
    struct Placing {
        std::shared_ptr<MonoBitmap> bits;
        std::unique_ptr<dither::Ditherer> ditherer;
        bool cut = false;
    };
    struct Done {
        documents::ReadResult result = documents::ReadResult::kPage;
        std::unique_ptr<Placing> placed;  // with a page's last band: the page, placed
        std::string error;
    };
    // A page's bands are dithered in order, each by the thread that rendered
    // it, while its rows are still in that thread's cache.
    struct Turn {
        Placing placing;
        int placed = 0;       // bands dithered so far
        bool failed = false;  // a band before could not be had
    };
    // The part of a page on the printable area: its top-left corner there,
    // its size, and its first column on the rendered page.
    struct Area {
        int x = 0, y = 0, width = 0, height = 0, c0 = 0;
    };
    Area AreaOf(const PageLayout& l) const;
    // Dithers a rendered band of page l into *p, noting ink that was cut.
    void PlaceBand(const PageLayout& l, const Band& band, const documents::Page& rows,
                   Placing* p) const;
    // The memory a band of dots takes while it is rendered, with the images
    // of its page scaled to imageDots.
    static int64_t RenderingCost(int64_t dots, int64_t imageDots);
    // The band a thread takes next, if any may be taken now (under mutex_).
    bool Choose(size_t* item) const;
    void Work();

    std::string name_;
    documents::Bytes bytes_;
    RasterOptions options_;
    RasterDevice device_;
    std::vector<PageLayout> layouts_;
    std::vector<Band> bands_;
    std::vector<Turn> turns_;  // one a page, as layouts_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<size_t, Done> done_;
    size_t frontier_ = 0;  // the first band not yet taken
    size_t consumed_ = 0;  // bands dithered
    int64_t charged_ = 0;  // memory of the bands taken and not yet printed
    size_t nextPage_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};
