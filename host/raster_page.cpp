/*
 * Turns document pages into dots placed on a device's printable area, and hands them out in page
 * order while threads prepare the next ones. PlaceRaster treats one whole page: it sizes and clips
 * it, notes ink that is cut off, and shares, copies or scales and dithers its dots. RasterFeed
 * deals whole pages out to threads, each with its own source and one slot. PdfFeed renders bands
 * in parallel within a memory limit and dithers them from top to bottom. In both feeds a mutex
 * guards what the threads share, and Next is for one calling thread.
 */
#include "host/raster_page.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace {

using documents::Page;
using documents::PixelFormat;
using documents::ReadResult;

// The largest placed raster, in dots: the biggest printable area at 360 dpi
// is well within it.
constexpr int64_t kMostPlacedDots = int64_t{16384} * 16384;

// The leftmost dot is the top bit: column 10 is in byte 1 under mask 0x20. A set bit is white.
bool MonoWhite(const uint8_t* row, int x) { return (row[x >> 3] & (0x80 >> (x & 7))) != 0; }

// Whether row y of the page has a dot that is not white in columns [from, to).
bool RowHasInk(const Page& page, int y, int from, int to) {
    // RowWhite comes first because it settles a row known to be blank without reading its dots.
    if (from >= to || page.RowWhite(y)) return false;
    const uint8_t* row = page.Row(y);
    if (page.format() == PixelFormat::kGrey8)
        return !BytesWhite(row, static_cast<size_t>(from), static_cast<size_t>(to));
    return !DotsWhite(row, from, to);
}

// The first row from from (to when none) that an ink-row table marks as
// holding ink, its entries passed over eight at a time.
int NextInkRow(const uint8_t* table, int from, int to) {
    int y = from;
    for (; y + 8 <= to; y += 8) {
        // Copied out with memcpy, as the table need not be aligned for a 64-bit read. A nonzero
        // word only says that one of the eight rows has ink; the byte loop below finds which. With
        // ink first at offset 11, the first word is skipped, the second stops the loop at 8, and
        // the bytes lead to 11.
        uint64_t entries;
        std::memcpy(&entries, table + y, 8);
        if (entries != 0) break;
    }
    while (y < to && table[y] == 0) ++y;
    return y;
}

// How the source's columns (or rows) map onto the placed raster's: placed
// dot i takes the source's [first[i], last[i]), one source dot when scaling
// up, the box it covers when scaling down.
struct AxisMap {
    std::vector<int> first, last;
    bool identity = false;
};

// Maps count placed dots, starting at placed dot from, out of an axis of placed dots in all. Each
// range holds at least one source dot, which the averaging in PlaceRaster needs for its division.
AxisMap MapAxis(int source, int placed, int from, int count) {
    AxisMap m;
    m.identity = source == placed;
    if (m.identity && from >= 0 && from + count <= source) {
        // Dot for dot: placed dot i is source dot from + i.
        m.first.resize(static_cast<size_t>(count));
        for (int n = 0; n < count; ++n) m.first[static_cast<size_t>(n)] = from + n;
        m.last = m.first;
        for (int& b : m.last) ++b;
        return m;
    }
    m.first.resize(static_cast<size_t>(count));
    m.last.resize(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) {
        int64_t i = from + n;
        int a, b;
        if (placed >= source) {
            // Takes the source dot under the middle of the placed dot. With 3 source dots on 6
            // placed ones, dots 0 to 5 take 0, 0, 1, 1, 2, 2.
            a = static_cast<int>(((2 * i + 1) * source) / (2 * int64_t{placed}));
            b = a + 1;
        } else {
            // The end of one box is the start of the next, so no source dot is missed or counted
            // twice: 5 source dots on 2 placed ones give [0, 2) and [2, 5). The products are
            // 64-bit to avoid overflow.
            a = static_cast<int>(i * source / placed);
            b = static_cast<int>((i + 1) * source / placed);
            if (b <= a) b = a + 1;
        }
        m.first[static_cast<size_t>(n)] = std::min(a, source - 1);
        m.last[static_cast<size_t>(n)] = std::min(b, source);
    }
    return m;
}

// Source row y as grey, into grey (the source's width).
void GreyRow(const Page& page, int y, uint8_t* grey) {
    const uint8_t* row = page.Row(y);
    if (page.format() == PixelFormat::kGrey8) {
        std::memcpy(grey, row, static_cast<size_t>(page.width()));
        return;
    }
    for (int x = 0; x < page.width(); ++x) grey[x] = MonoWhite(row, x) ? 255 : 0;
}

// Copies width dots of a 1-bit row from source column from into a band
// row (its padding white).
void CopyMonoBits(const uint8_t* row, int from, int width, uint8_t* out) {
    // From a byte boundary no bits need shifting, and the common row copy does the work, padding
    // included.
    if ((from & 7) == 0) {
        dither::CopyMonoRow(row + from / 8, width, out);
        return;
    }
    const int shift = from & 7;
    const uint8_t* in = row + from / 8;
    const int bytes = (width + 7) / 8;
    // Each output byte joins the low bits of one source byte to the high bits of the next. From
    // column 3 with 13 dots, byte 0 takes five bits of in[0] and three of in[1]; for byte 1 the
    // next source byte would start at dot 13, past the end, so 0xFF stands in for it.
    for (int i = 0; i < bytes; ++i) {
        // The source's last byte is read only where it still holds dots.
        unsigned next = 8 * (i + 1) - shift < width ? in[i + 1] : 0xFF;
        out[i] = static_cast<uint8_t>((in[i] << shift) | (next >> (8 - shift)));
    }
    std::memset(out + bytes, 0xFF, dither::BandRowBytes(width) - static_cast<size_t>(bytes));
    // Whitens the bits after the last dot: with 13 dots, rest is 5 and the mask 0x07 sets the
    // lowest three.
    if (int rest = width & 7) out[bytes - 1] |= static_cast<uint8_t>(0xFF >> rest);
}

}  // namespace

// The margins come from the device record and the rest from its info block; PlaceRaster uses them
// together as dots of one device.
RasterDevice RasterDeviceOf(DeviceContext& dc) {
    RasterDevice d;
    d.xDpi = dc.info().dpLogPixelsX;
    d.yDpi = dc.info().dpLogPixelsY;
    d.width = dc.info().dpHorzRes;
    d.height = dc.info().dpVertRes;
    d.leftMargin = dc.device()->pdLeftMargin;
    d.topMargin = dc.device()->pdTopMargin;
    return d;
}

// False with error set only for a page that is too large. True with no bits in out means that
// there is nothing to draw: an empty page, a blank one, or one wholly off the printable area, for
// which cut can still be set.
bool PlaceRaster(const Page& page, RasterPlacement placement, const RasterOptions& options,
                 const RasterDevice& device, PlacedRaster* out, std::string* error) {
    *out = PlacedRaster();
    const int w = page.width(), h = page.height();
    if (w <= 0 || h <= 0 || device.width <= 0 || device.height <= 0) return true;
    // The page's size in device dots: at the resolution it states (or the
    // one given), else one pixel to one dot.
    double xDpi = options.dpi > 0 ? options.dpi : page.xDpi();
    double yDpi = options.dpi > 0 ? options.dpi : page.yDpi();
    // On paper placement each axis falls back to the device's resolution by itself, so a page that
    // states only one keeps it.
    if (placement == RasterPlacement::kPaper && options.dpi <= 0) {
        xDpi = page.xDpi() > 0 ? page.xDpi() : device.xDpi;
        yDpi = page.yDpi() > 0 ? page.yDpi() : device.yDpi;
    }
    // Otherwise one missing resolution replaces both, giving one pixel to one dot on both axes.
    // Written as negated comparisons, these tests also catch NaN, as do those on the size below.
    if (!(xDpi > 0) || !(yDpi > 0)) xDpi = device.xDpi, yDpi = device.yDpi;
    // A raster 1700 pixels wide at 200 dpi becomes 1700 * 360 / 200 = 3060 dots on a 360 dpi
    // device.
    const double natW = w * device.xDpi / xDpi, natH = h * device.yDpi / yDpi;
    if (!(natW < INT32_MAX / 2) || !(natH < INT32_MAX / 2)) {
        *error = "the page is too large to print at this resolution";
        return false;
    }
    int64_t pw, ph, ox, oy;
    if (options.fit) {
        // The smaller ratio makes both sides fit. A page of 3060 x 3960 dots on an area of 2880 x
        // 3600 is scaled by 0.909 to 2781 x 3600 and starts at x = 49. The 1e-6 keeps a product
        // just under a whole number from losing a dot when it is cut to an integer.
        double scale = std::min(device.width / natW, device.height / natH);
        pw = std::clamp<int64_t>(static_cast<int64_t>(natW * scale + 1e-6), 1, device.width);
        ph = std::clamp<int64_t>(static_cast<int64_t>(natH * scale + 1e-6), 1, device.height);
        ox = (device.width - pw) / 2;
        oy = (device.height - ph) / 2;
    } else {
        pw = std::max<int64_t>(1, std::llround(natW));
        ph = std::max<int64_t>(1, std::llround(natH));
        // On paper placement the page starts at the sheet's corner, which lies outside the
        // printable area by the margins; hence the negative origin. With a left margin of 90, ox
        // is -90 and colFrom below becomes 90.
        ox = placement == RasterPlacement::kPaper ? -device.leftMargin : 0;
        oy = placement == RasterPlacement::kPaper ? -device.topMargin : 0;
    }
    // The placed page's part on the printable area.
    const int64_t x0 = std::max<int64_t>(0, ox), x1 = std::min<int64_t>(device.width, ox + pw);
    const int64_t y0 = std::max<int64_t>(0, oy), y1 = std::min<int64_t>(device.height, oy + ph);
    const int vw = static_cast<int>(std::max<int64_t>(0, x1 - x0));
    const int vh = static_cast<int>(std::max<int64_t>(0, y1 - y0));
    if (int64_t{vw} * vh > kMostPlacedDots) {
        *error = "the page is too large to print";
        return false;
    }
    // A page known to hold no ink puts nothing on the area, and cuts none.
    const uint8_t* inkRows = page.inkRows() ? page.inkRows()->data() : nullptr;
    if (inkRows && NextInkRow(inkRows, 0, h) == h) return true;
    // Black and white at the device's own size is placed dot for dot: its
    // part is the source's from (colFrom, rowFrom), and the axes are not
    // mapped dot by dot.
    const int colFrom = static_cast<int>(x0 - ox), rowFrom = static_cast<int>(y0 - oy);
    const bool dotForDot = page.format() == PixelFormat::kMono1 && pw == w && ph == h;
    AxisMap cols, rows;
    if (!dotForDot) {
        cols = MapAxis(w, static_cast<int>(pw), colFrom, vw);
        rows = MapAxis(h, static_cast<int>(ph), rowFrom, vh);
    }

    // Ink outside the source's part that is printed is ink cut.
    const int c0 = vw == 0 ? w : dotForDot ? colFrom : cols.first.front();
    // With nothing visible across, the maps are empty and have no front() or back(), so both
    // limits are set to the full width. The rows are handled alike, and then each row counts as
    // outside the printed part.
    const int c1 = vw == 0 ? w : dotForDot ? colFrom + vw : cols.last.back();
    const int r0 = vh == 0 ? h : dotForDot ? rowFrom : rows.first.front();
    const int r1 = vh == 0 ? h : dotForDot ? rowFrom + vh : rows.last.back();
    bool cut = false;
    // The search ends at the first cut ink it finds. With an ink table it visits only rows marked
    // as inked. Rows above or below the printed part are tested whole, the others only left of c0
    // and right of c1.
    for (int y = inkRows ? NextInkRow(inkRows, 0, h) : 0; y < h && !cut;
         y = inkRows ? NextInkRow(inkRows, y + 1, h) : y + 1) {
        cut = y < r0 || y >= r1 || vw == 0 ? RowHasInk(page, y, 0, w)
                                           : RowHasInk(page, y, 0, c0) || RowHasInk(page, y, c1, w);
    }
    out->cut = cut;
    // Comes after cut is stored, so a page that misses the printable area altogether still reports
    // the ink it loses.
    if (vw == 0 || vh == 0) return true;

    out->x = static_cast<int>(x0);
    out->y = static_cast<int>(y0);
    // Sharing the page's memory needs rows that start and advance on 16-bit boundaries. Otherwise
    // the dots are copied further down.
    if (dotForDot && c0 % 16 == 0 && page.stride() % 2 == 0 && page.pixels()) {
        // Black and white at the device's own size, its rows in GDI's form:
        // the page itself is drawn, the rows it does not store read as its
        // white row.
        const size_t offset = static_cast<size_t>(r0) * page.stride() + static_cast<size_t>(c0 / 8);
        // These pointers point into the page's buffers but share their ownership, so the memory
        // lives as long as the bitmap does. The ink table has one entry per row and is moved on by
        // r0; the white row is moved on by c0 / 8 bytes to match the pixels.
        std::shared_ptr<const uint8_t> ink;
        if (const auto& table = page.inkRows())
            ink = std::shared_ptr<const uint8_t>(table, table->data() + r0);
        std::shared_ptr<const BYTE> white;
        if (const auto& row = page.whiteRow())
            white = std::shared_ptr<const BYTE>(row, row.get() + c0 / 8);
        out->bits = std::make_shared<MonoBitmap>(
            vw, vh, static_cast<int>(page.stride()),
            std::shared_ptr<BYTE>(page.pixels(), page.pixels().get() + offset), std::move(ink),
            std::move(white));
        return true;
    }
    auto bits = std::make_shared<MonoBitmap>(vw, vh);
    if (dotForDot) {
        // Dot for dot, copied into GDI's form.
        for (int y = 0; y < vh; ++y) CopyMonoBits(page.Row(r0 + y), c0, vw, bits->Row(y));
        out->bits = std::move(bits);
        return true;
    }
    // One ditherer serves the whole page and is given its rows in order from 0, as diffusion
    // carries error from one row down to the next.
    dither::Ditherer ditherer(options.dither, vw);
    const bool grey = page.format() == PixelFormat::kGrey8;
    const bool oneColumn = pw >= w;  // each placed dot takes one source dot across
    std::vector<uint8_t> source(static_cast<size_t>(w)), placed(static_cast<size_t>(vw));
    std::vector<uint32_t> sums;
    for (int y = 0; y < vh; ++y) {
        const int first = rows.first[y], last = rows.last[y];
        const uint8_t* row = page.Row(first);
        // An unscaled grey row goes to the ditherer as it is, from column c0, without being
        // copied.
        if (last - first == 1 && grey && cols.identity) {
            ditherer.Row(y, row + c0, bits->Row(y));
            continue;
        }
        if (last - first == 1 && oneColumn) {
            if (grey) {
                for (int x = 0; x < vw; ++x) placed[x] = row[cols.first[x]];
            } else {
                for (int x = 0; x < vw; ++x) placed[x] = MonoWhite(row, cols.first[x]) ? 255 : 0;
            }
        } else {
            // The mean of the box of source dots each placed dot covers.
            sums.assign(static_cast<size_t>(w), 0);
            // Adds up the rows of the box column by column first, so each source row is read once
            // however many placed dots use it. Only the columns from c0 to c1 are needed.
            for (int sy = first; sy < last; ++sy) {
                GreyRow(page, sy, source.data());
                for (int x = c0; x < c1; ++x) sums[x] += source[x];
            }
            const int n = last - first;
            for (int x = 0; x < vw; ++x) {
                uint64_t total = 0;
                for (int sx = cols.first[x]; sx < cols.last[x]; ++sx) total += sums[sx];
                const uint64_t count = static_cast<uint64_t>(n) * (cols.last[x] - cols.first[x]);
                // Adding half the count rounds to the nearest value: four dots summing to 102 give
                // (102 + 2) / 4 = 26. Two white and two black dots of a 1-bit page give 128, a
                // grey that is then dithered.
                placed[x] = static_cast<uint8_t>((total + count / 2) / count);
            }
        }
        ditherer.Row(y, placed.data(), bits->Row(y));
    }
    out->bits = std::move(bits);
    return true;
}

RasterFeed::RasterFeed(std::string name, Opener open, std::vector<int> pages, int threads,
                       RasterPlacement placement, const RasterOptions& options,
                       const RasterDevice& device)
    : name_(std::move(name)),
      open_(std::move(open)),
      pages_(std::move(pages)),
      placement_(placement),
      options_(options),
      device_(device) {
    // One page is read when it is asked for: a thread would only hand it over.
    if (pages_.size() <= 1) return;
    // No more threads than pages. The slots are all made before the first thread starts, since
    // each thread takes its step from their number and keeps a reference to its own.
    const int count = std::clamp<int>(threads, 1, static_cast<int>(pages_.size()));
    slots_.resize(static_cast<size_t>(count));
    for (int t = 0; t < count; ++t) threads_.emplace_back(&RasterFeed::Work, this, t);
}

RasterFeed::~RasterFeed() {
    {
        // Setting the flag under the lock keeps a thread from testing it, missing the notification
        // and then sleeping for good. Each thread has to be joined before the members it uses go
        // away.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Returns null with error set on failure. Running out of memory is turned into a message, as an
// exception leaving a thread would end the program.
std::unique_ptr<documents::PageSource> RasterFeed::Open(std::string* error) {
    try {
        return open_(error);
    } catch (const std::bad_alloc&) {
        *error = name_ + ": out of memory opening it";
    }
    return nullptr;
}

// Reads page pages_[i] from a source whose next page is *at, skipping those between. The source
// only moves forward, so the page numbers one source is asked for have to rise. A source that ends
// early passes its result through unchanged.
ReadResult RasterFeed::ReadPage(documents::PageSource& source, int* at, size_t i,
                                PlacedRaster* placed, std::string* error) {
    ReadResult r = ReadResult::kPage;
    // For page 5 with *at at 2 this skips 2, 3 and 4, leaving the source at the page wanted.
    for (; *at < pages_[i] && r == ReadResult::kPage; ++*at) r = source.Skip(error);
    documents::Page page;
    if (r == ReadResult::kPage) {
        r = source.Next(&page, error);
        ++*at;
    }
    if (r == ReadResult::kPage) {
        try {
            if (!PlaceRaster(page, placement_, options_, device_, placed, error)) {
                *error = name_ + ": page " + std::to_string(pages_[i] + 1) + ": " + *error;
                r = ReadResult::kError;
            }
        } catch (const std::bad_alloc&) {
            *error = name_ + ": out of memory for page " + std::to_string(pages_[i] + 1);
            r = ReadResult::kError;
        }
    }
    return r;
}

// Thread t prepares pages t, t + step, t + 2 * step and so on: of 7 pages on 3 threads, the first
// takes 0, 3 and 6. Next reads the slots in the same rotation, which puts the pages back in order.
void RasterFeed::Work(int thread) {
    const size_t step = slots_.size();
    Slot& slot = slots_[static_cast<size_t>(thread)];
    auto deliver = [&](ReadResult result, PlacedRaster page, std::string error) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits until Next has emptied the slot, so a thread is never more than one finished page
        // ahead of the one it is delivering.
        changed_.wait(lock, [&] { return stop_ || !slot.full; });
        if (stop_) return false;
        slot.full = true;
        slot.result = result;
        slot.page = std::move(page);
        slot.error = std::move(error);
        lock.unlock();
        changed_.notify_all();
        // False after an error or an end, which stops the thread: Next asks for nothing more once
        // it has passed on such a result.
        return result == ReadResult::kPage;
    };
    std::string error;
    std::unique_ptr<documents::PageSource> source = Open(&error);
    if (!source) {
        deliver(ReadResult::kError, {}, error);
        return;
    }
    int at = 0;  // the source's next page
    for (size_t i = static_cast<size_t>(thread); i < pages_.size(); i += step) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
        }
        PlacedRaster placed;
        const ReadResult r = ReadPage(*source, &at, i, &placed, &error);
        if (!deliver(r, std::move(placed), error)) return;
    }
}

ReadResult RasterFeed::Next(PlacedRaster* out, std::string* error) {
    if (next_ >= pages_.size()) return ReadResult::kEnd;
    // No threads were started for a single page, so it is opened and read here on the caller's
    // thread.
    if (threads_.empty()) {
        ReadResult r = ReadResult::kError;
        if (std::unique_ptr<documents::PageSource> source = Open(error)) {
            int at = 0;
            r = ReadPage(*source, &at, next_, out, error);
        }
        next_ = r == ReadResult::kPage ? next_ + 1 : pages_.size();
        return r;
    }
    Slot& slot = slots_[next_ % slots_.size()];
    std::unique_lock<std::mutex> lock(mutex_);
    // The page wanted can come only from this slot, so a page finished early by another thread
    // waits for its turn.
    changed_.wait(lock, [&] { return slot.full; });
    ReadResult r = slot.result;
    *out = std::move(slot.page);
    if (r != ReadResult::kPage) *error = slot.error;
    slot.full = false;
    slot.page = PlacedRaster();
    lock.unlock();
    changed_.notify_all();
    // After a failure the feed counts as finished. Another call must not wait on a slot whose
    // thread has stopped.
    if (r == ReadResult::kPage)
        ++next_;
    else
        next_ = pages_.size();
    return r;
}

// Lays out the pages and cuts them into bands before any thread starts; from then on the layouts
// do not change and bands_ does not grow, so threads can keep references to both. Problems with
// the file or a page are kept as that page's error and come out of Next in its turn.
PdfFeed::PdfFeed(std::string name, documents::Bytes bytes, std::vector<int> pages, int threads,
                 const RasterOptions& options, const RasterDevice& device)
    : name_(std::move(name)), bytes_(std::move(bytes)), options_(options), device_(device) {
    threads = std::max(1, threads);
    std::string error;
    // Opened here only for page sizes and the presence of images; it is closed before the threads
    // start, and each of them opens its own.
    std::unique_ptr<documents::PdfDocument> document =
        documents::PdfDocument::Open(bytes_, name_, &error);
    for (int index : pages) {
        PageLayout l;
        l.index = index;
        double w = 0, h = 0;
        if (!document) {
            l.error = error;
        } else if (!document->PageSize(index, &w, &h, &l.error) || !(w > 0 && h > 0)) {
            if (l.error.empty())
                l.error = name_ + ": page " + std::to_string(index + 1) + " has no size";
        } else {
            l.xDpi = device_.xDpi;
            l.yDpi = device_.yDpi;
            if (options_.fit) {
                // Page sizes are in points, 72 to the inch. A page of 612 x 792 on an area of 2880
                // x 3600 at 360 dpi gets min(0.941, 0.909), so it is rendered at about 327 dpi, as
                // 2782 x 3600 dots.
                const double scale = std::min(device_.width * 72.0 / (w * device_.xDpi),
                                              device_.height * 72.0 / (h * device_.yDpi));
                l.xDpi *= scale;
                l.yDpi *= scale;
            }
            const double width = w * l.xDpi / 72.0 + 0.5, height = h * l.yDpi / 72.0 + 0.5;
            // Checked as doubles, before the conversion to int, which could not hold a very large
            // value.
            if (!(width < documents::kMaxPageSide) || !(height < documents::kMaxPageSide)) {
                l.error = name_ + ": page " + std::to_string(index + 1) +
                          ": the page is too large to print";
            } else {
                l.width = std::max(1, static_cast<int>(width));
                l.height = std::max(1, static_cast<int>(height));
                if (options_.fit) {
                    // Rounding to the nearest dot may pass the area by one; this keeps the page
                    // inside it.
                    l.width = std::min(l.width, device_.width);
                    l.height = std::min(l.height, device_.height);
                    l.x = (device_.width - l.width) / 2;
                    l.y = (device_.height - l.height) / 2;
                } else {
                    l.x = -device_.leftMargin;
                    l.y = -device_.topMargin;
                }
                l.images = document->PageHasImages(index);
            }
        }
        // A band for each thread at least, each small enough for several to
        // be in flight. A band of a page with images is charged for an image
        // scaled to the page's size, which Splash makes for every band when
        // it draws an image itself (turned, masked or smoothed).
        l.firstBand = static_cast<int>(bands_.size());
        if (l.error.empty()) {
            const int64_t dots = int64_t{l.width} * l.height;
            int64_t count = std::max<int64_t>(threads, (dots + kBandDots - 1) / kBandDots);
            count = std::min<int64_t>(count, l.height);
            // Rounded up, so the last band takes what is left: 3600 rows in 7 bands make six of
            // 515 and one of 510.
            const int rows = static_cast<int>((l.height + count - 1) / count);
            for (int top = 0; top < l.height; top += rows) {
                Band band{static_cast<int>(layouts_.size()), top, std::min(rows, l.height - top)};
                band.cost = RenderingCost(int64_t{band.rows} * l.width, l.images ? dots : 0);
                bands_.push_back(band);
            }
        } else {
            // A page with an error still gets one band, without rows. It carries the error to Next
            // in page order, by the same way as rendered bands.
            bands_.push_back({static_cast<int>(layouts_.size()), 0, 0});
        }
        l.bands = static_cast<int>(bands_.size()) - l.firstBand;
        layouts_.push_back(std::move(l));
    }
    document.reset();
    turns_.resize(layouts_.size());
    // More threads than bands would find no work.
    const int count = std::min<int>(threads, std::max<int>(1, static_cast<int>(bands_.size())));
    for (int t = 0; t < count; ++t) threads_.emplace_back(&PdfFeed::Work, this);
}

// For a band of 1,440,000 dots on a page of 10,368,000 with images, this gives 2,880,000 +
// 10,368,000 = 13,248,000.
int64_t PdfFeed::RenderingCost(int64_t dots, int64_t imageDots) {
    // Splash's grey and alpha planes, and the images scaled to the page's
    // size at most.
    return 2 * dots + imageDots;
}

// Called with the mutex held and frontier_, the first band not taken, still inside the list. False
// means that no band fits in memory now, and the caller waits. When consumed_ equals frontier_,
// Next has used up all bands before this one and needs it now; refusing it for its cost would
// leave both sides waiting.
bool PdfFeed::Choose(size_t* item) const {
    // A band of a page with images a few pages ahead goes first, so that the
    // slowest page does not start last.
    const int ahead = bands_[frontier_].page + kPagesAhead;
    for (size_t b = frontier_; b < bands_.size() && bands_[b].page <= ahead; ++b) {
        const Band& band = bands_[b];
        if (!band.taken && layouts_[static_cast<size_t>(band.page)].images &&
            charged_ + band.cost <= kBandMemory) {
            *item = b;
            return true;
        }
    }
    // Then the bands in order, within memory; the band the printing thread
    // waits for is always taken.
    if (charged_ + bands_[frontier_].cost <= kBandMemory || consumed_ == frontier_) {
        *item = frontier_;
        return true;
    }
    return false;
}

PdfFeed::~PdfFeed() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

// Each thread takes a band, renders it alongside the others, waits for the bands above it on the
// page, dithers it and leaves the result in done_. A document that cannot be opened makes each
// band this thread takes an error instead of stopping the thread.
void PdfFeed::Work() {
    std::unique_ptr<documents::PdfDocument> document;
    std::string openError;
    try {
        document = documents::PdfDocument::Open(bytes_, name_, &openError);
    } catch (const std::bad_alloc&) {
        openError = name_ + ": out of memory opening it";
    }
    for (;;) {
        size_t item = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                if (stop_ || frontier_ >= bands_.size()) return;
                if (Choose(&item)) break;
                changed_.wait(lock);
            }
            // Marked and charged under the same lock as the choice, so no other thread takes the
            // band or counts on its memory. The frontier then moves past bands that were taken
            // early.
            bands_[item].taken = true;
            charged_ += bands_[item].cost;
            while (frontier_ < bands_.size() && bands_[frontier_].taken) ++frontier_;
        }
        const Band& band = bands_[item];
        const PageLayout& l = layouts_[static_cast<size_t>(band.page)];
        Done done;
        documents::Page rows;
        // The page's own error goes before the one from opening the file.
        if (!l.error.empty() || !document) {
            done.result = ReadResult::kError;
            done.error = !l.error.empty() ? l.error : openError;
        } else {
            try {
                if (!document->RenderInPlace(l.index, l.xDpi, l.yDpi, l.width, band.top, band.rows,
                                             &rows, &done.error, documents::kMaxPageDots))
                    done.result = ReadResult::kError;
            } catch (const std::bad_alloc&) {
                done.result = ReadResult::kError;
                done.error = name_ + ": out of memory for page " + std::to_string(l.index + 1);
            }
        }
        // Its turn to be dithered comes when the bands above it are.
        const int within = static_cast<int>(item) - l.firstBand;
        Turn& turn = turns_[static_cast<size_t>(band.page)];
        bool failedBefore = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The ditherer carries its state from one band to the next, so they go strictly from
            // top to bottom. Only the thread whose turn it is touches turn.placing, which is why
            // it can work on it without the lock.
            changed_.wait(lock, [&] { return stop_ || turn.placed == within; });
            if (stop_) return;
            failedBefore = turn.failed;
        }
        if (done.result == ReadResult::kPage && !failedBefore) {
            try {
                PlaceBand(l, band, rows, &turn.placing);
                // The page's last band takes the finished raster along; the other bands deliver
                // only their result.
                if (within == l.bands - 1)
                    done.placed = std::make_unique<Placing>(std::move(turn.placing));
            } catch (const std::bad_alloc&) {
                done.result = ReadResult::kError;
                done.error = name_ + ": out of memory for page " + std::to_string(l.index + 1);
            }
        }
        // Frees the rendered rows before the charge for them is given back.
        rows.Clear();
        {
            // Dithered, the band holds nothing more, and a page's last band
            // holds the page's dots.
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted for a failed band too, as the bands below would otherwise wait for ever;
            // turn.failed tells them to skip their dithering.
            ++turn.placed;
            turn.failed = turn.failed || done.result != ReadResult::kPage;
            int64_t held = 0;
            if (done.placed && done.placed->bits)
                held = int64_t{done.placed->bits->height()} * done.placed->bits->widthBytes();
            // Swaps the cost of rendering for what is still held: nothing, or the size of the
            // page's bitmap with its last band. The band's cost is set to the same figure, so Next
            // gives back exactly what remains charged.
            charged_ += held - bands_[item].cost;
            bands_[item].cost = held;
            done_[item] = std::move(done);
        }
        changed_.notify_all();
    }
}

// The part of the page on the printable area; width or height is 0 when it misses. A page 3060
// wide at x = -90 on an area 2880 wide gives x 0, width 2880 and c0 90, the first page column that
// is printed.
PdfFeed::Area PdfFeed::AreaOf(const PageLayout& l) const {
    Area a;
    const int64_t x0 = std::max<int64_t>(0, l.x),
                  x1 = std::min<int64_t>(device_.width, l.x + l.width);
    const int64_t y0 = std::max<int64_t>(0, l.y),
                  y1 = std::min<int64_t>(device_.height, l.y + l.height);
    a.x = static_cast<int>(x0);
    a.y = static_cast<int>(y0);
    a.width = static_cast<int>(std::max<int64_t>(0, x1 - x0));
    a.height = static_cast<int>(std::max<int64_t>(0, y1 - y0));
    a.c0 = static_cast<int>(x0 - l.x);
    return a;
}

void PdfFeed::PlaceBand(const PageLayout& l, const Band& band, const Page& rows, Placing* p) const {
    const Area a = AreaOf(l);
    const int vw = a.width, c0 = a.c0, c1 = c0 + vw;
    // The first band of a page makes the bitmap and the ditherer for all of it. A page with no
    // visible part gets neither, and its rows are then only tested for cut ink.
    if (!p->bits && vw > 0 && a.height > 0) {
        p->bits = std::make_shared<MonoBitmap>(vw, a.height);
        p->ditherer = std::make_unique<dither::Ditherer>(options_.dither, vw);
    }
    const int width = std::min(l.width, rows.width());
    for (int r = 0; r < std::min(band.rows, rows.height()); ++r) {
        // Band rows count from the page's top: with l.y at -60, row 60 of the first band is the
        // first on the area, and the 60 above it can only be cut.
        const int64_t y = l.y + band.top + r;  // on the printable area
        if (y < a.y || y >= a.y + a.height || vw == 0) {
            p->cut = p->cut || RowHasInk(rows, r, 0, width);
            continue;
        }
        // The limits are held to the raster's width, so a raster narrower than the layout is not
        // read past its end.
        p->cut = p->cut || RowHasInk(rows, r, 0, std::min(c0, width)) ||
                 RowHasInk(rows, r, std::min(c1, width), width);
        const int row = static_cast<int>(y - a.y);
        if (c1 <= width) {
            p->ditherer->Row(row, rows.Row(r) + c0, p->bits->Row(row));
        } else {
            // A raster narrower than asked for: white beyond it.
            std::vector<uint8_t> grey(static_cast<size_t>(vw), 255);
            if (width > c0)
                std::memcpy(grey.data(), rows.Row(r) + c0, static_cast<size_t>(width - c0));
            p->ditherer->Row(row, grey.data(), p->bits->Row(row));
        }
    }
}

// Collects the page's bands in order and returns once the last has brought the raster. A failed
// band ends the feed: the error is returned, and later calls give kEnd. A page off the printable
// area still counts as a page, without bits.
ReadResult PdfFeed::Next(PlacedRaster* out, std::string* error) {
    *out = PlacedRaster();
    if (nextPage_ >= layouts_.size()) return ReadResult::kEnd;
    const PageLayout& l = layouts_[nextPage_];
    Placing placing;
    for (int b = 0; b < l.bands; ++b) {
        const size_t item = static_cast<size_t>(l.firstBand + b);
        Done done;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return done_.count(item) != 0; });
            done = std::move(done_[item]);
            done_.erase(item);
        }
        if (done.result != ReadResult::kPage) {
            *error = done.error;
            nextPage_ = layouts_.size();
            return ReadResult::kError;
        }
        if (done.placed) placing = std::move(*done.placed);
        // Drops the band's result before its charge is given back, so the memory is free by the
        // time another band is let in.
        done = Done();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            charged_ -= bands_[item].cost;
            // Moves on even when the band held nothing: Choose compares this count with the
            // frontier to see which band is being waited for. The notification after it wakes
            // threads held back by the memory limit.
            ++consumed_;
        }
        changed_.notify_all();
    }
    ++nextPage_;
    const Area a = AreaOf(l);
    out->bits = std::move(placing.bits);
    out->cut = placing.cut;
    out->x = a.x;
    out->y = a.y;
    return ReadResult::kPage;
}
