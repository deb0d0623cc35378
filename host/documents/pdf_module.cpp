// PDF through poppler's own renderer (Splash), in a module of its own that
// the program loads when it first meets a PDF: poppler and the libraries it
// stands on cost every command their loading time otherwise. Pages are
// rendered when asked for, a band of rows at a time, in grey at the
// resolution asked for, with no anti-aliasing of text or line art: their
// edges stay solid black, and only what the document really has in grey is
// grey. Each document keeps one output device for all its bands and pages,
// so its font engine and the fonts it has loaded are made once. A band
// takes two bytes a dot while it is rendered and one once it is.
#include <Error.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <goo/gmem.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/documents/pdf_module.h"

namespace documents {

namespace {

// Poppler's last message on each thread, kept for the error of the page
// being read instead of going to the standard error stream. Poppler calls
// back on the thread that meets the problem. A table, not thread-local
// storage: in a module loaded at run time that would be dynamic TLS, which
// the sanitizers' leak checker misreads on this system's C library.
class PopplerMessages {
public:
    void Set(std::string message) {
        std::lock_guard<std::mutex> lock(mutex_);
        last_[std::this_thread::get_id()] = std::move(message);
    }
    std::string Last() {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = last_.find(std::this_thread::get_id());
        return found == last_.end() ? std::string() : found->second;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        last_.erase(std::this_thread::get_id());
    }

private:
    std::mutex mutex_;
    std::map<std::thread::id, std::string> last_;
};

PopplerMessages& Messages() {
    static PopplerMessages* messages = new PopplerMessages;  // outlives every thread
    return *messages;
}

void OnPopplerMessage(ErrorCategory, Goffset pos, const char* message) {
    Messages().Set((pos >= 0 ? "error (" + std::to_string(pos) + "): " : std::string("error: ")) +
                   message);
}

// Poppler's settings and font lookup (globalParams), shared by every
// document on every thread and guarded by poppler's own locks, are made
// once, before the first document, and kept until the process ends. So is
// the colour profile every drawing state shares, which poppler makes
// unguarded with the first state.
void StartPoppler() {
    static std::once_flag once;
    std::call_once(once, [] {
        static GlobalParamsIniter* params = new GlobalParamsIniter(OnPopplerMessage);
        (void)params;
        const PDFRectangle box(0, 0, 1, 1);
        GfxState first(72, 72, &box, 0, true);
    });
}

// A whole PDF has its end-of-file marker within its last 1024 bytes (writers
// may add a little after it); a file without one was cut short.
bool HasEndMarker(const std::vector<uint8_t>& bytes) {
    static const char kMarker[] = "%%EOF";
    auto from = bytes.end() - static_cast<ptrdiff_t>(std::min<size_t>(bytes.size(), 1024 + 5));
    return std::search(from, bytes.end(), kMarker, kMarker + 5) != bytes.end();
}

SplashColor kWhitePaper = {255, 255, 255, 255};

// Splash's grey output device for bands: the page it leaves is the colour
// plane and the alpha plane of what was drawn, which Render puts on white
// paper itself, and hands over without a copy.
class BandDevice : public SplashOutputDev {
public:
    BandDevice() : SplashOutputDev(splashModeMono8, 4, false, kWhitePaper) {
        setFontAntialias(false);
        setVectorAntialias(false);
        setFreeTypeHinting(false, false);
    }
    void endPage() override {}
};

// Puts a row of grey with its coverage on white paper, in place: a dot of
// coverage a and grey c is (a * c + (255 - a) * 255) / 255, rounded as
// Splash rounds it, which leaves c where a is 255 and white where nothing
// was drawn. Eight dots at a time where none or all of them were drawn on.
inline uint8_t OnWhitePaper(unsigned grey, unsigned alpha) {
    const unsigned t = 65025u - alpha * (255u - grey);
    return static_cast<uint8_t>((t + (t >> 8) + 0x80) >> 8);
}

void OnWhitePaper(uint8_t* grey, const uint8_t* alpha, int width) {
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        uint64_t a;
        std::memcpy(&a, alpha + x, 8);
        if (a == 0) {
            std::memset(grey + x, 0xFF, 8);
        } else if (a != ~uint64_t{0}) {
            for (int i = x; i < x + 8; ++i) grey[i] = OnWhitePaper(grey[i], alpha[i]);
        }
    }
    for (; x < width; ++x) grey[x] = OnWhitePaper(grey[x], alpha[x]);
}

// Whether a resource dictionary draws an image, itself or in the forms it
// uses (seen holds the forms already looked into).
bool DrawsImages(Dict* resources, std::set<int>* seen, int depth) {
    if (resources == nullptr || depth > 8) return false;
    Object xObjects = resources->lookup("XObject");
    if (!xObjects.isDict()) return false;
    Dict* d = xObjects.getDict();
    for (int i = 0; i < d->getLength(); ++i) {
        const Object& ref = d->getValNF(i);
        if (ref.isRef() && !seen->insert(ref.getRef().num).second) continue;
        Object x = d->getVal(i);
        if (!x.isStream()) continue;
        Dict* dict = x.streamGetDict();
        Object subtype = dict->lookup("Subtype");
        if (subtype.isName("Image")) return true;
        if (subtype.isName("Form")) {
            Object inner = dict->lookup("Resources");
            if (inner.isDict() && DrawsImages(inner.getDict(), seen, depth + 1)) return true;
        }
    }
    return false;
}

class PopplerDocument : public PdfDocument {
public:
    static std::unique_ptr<PopplerDocument> Open(Bytes bytes, const std::string& name,
                                                 std::string* error);
    ~PopplerDocument() override;

    int PageCount() const override { return pages_; }
    const std::string& name() const override { return name_; }
    bool PageSize(int index, double* width, double* height, std::string* error) override;
    bool PageHasImages(int index) override;
    bool Render(int index, double xDpi, double yDpi, int width, int top, int rows, Page* page,
                std::string* error, int64_t maxDots) override;

private:
    PopplerDocument(Bytes bytes, std::string name);
    std::string Problem(const std::string& what) const;
    ::Page* PageAt(int index) {
        return index >= 0 && index < pages_ ? document_->getPage(index + 1) : nullptr;
    }

    Bytes bytes_;
    std::string name_;
    std::unique_ptr<PDFDoc> document_;
    std::unique_ptr<BandDevice> device_;
    int pages_ = 0;
};

PopplerDocument::PopplerDocument(Bytes bytes, std::string name)
    : bytes_(std::move(bytes)), name_(std::move(name)) {}

// The device goes before the document it draws.
PopplerDocument::~PopplerDocument() { device_.reset(); }

std::string PopplerDocument::Problem(const std::string& what) const {
    std::string message = name_ + ": " + what;
    if (const std::string last = Messages().Last(); !last.empty()) message += ": " + last;
    return message;
}

std::unique_ptr<PopplerDocument> PopplerDocument::Open(Bytes bytes, const std::string& name,
                                                       std::string* error) {
    StartPoppler();
    if (!HasEndMarker(*bytes)) {
        *error = name + ": the PDF has no end-of-file marker (truncated)";
        return nullptr;
    }
    if (bytes->size() > static_cast<size_t>(INT32_MAX)) {
        *error = name + ": the PDF is too large";
        return nullptr;
    }
    std::unique_ptr<PopplerDocument> d(new PopplerDocument(std::move(bytes), name));
    Messages().Clear();
    // The document reads the bytes in place; it owns the stream over them.
    d->document_ = std::make_unique<PDFDoc>(
        new MemStream(reinterpret_cast<const char*>(d->bytes_->data()), 0,
                      static_cast<Goffset>(d->bytes_->size()), Object(objNull)));
    if (!d->document_->isOk()) {
        if (d->document_->getErrorCode() == errEncrypted) {
            *error = name + ": the PDF is protected by a password";
        } else {
            *error = d->Problem("not a readable PDF document");
        }
        return nullptr;
    }
    d->pages_ = d->document_->getNumPages();
    if (d->pages_ <= 0) {
        *error = d->Problem("the PDF has no pages");
        return nullptr;
    }
    return d;
}

bool PopplerDocument::PageSize(int index, double* width, double* height, std::string* error) {
    Messages().Clear();
    ::Page* p = PageAt(index);
    if (!p) {
        *error = Problem("page " + std::to_string(index + 1) + " cannot be read");
        return false;
    }
    // The page's own rotation turns it.
    const PDFRectangle* box = p->getMediaBox();
    *width = box->x2 - box->x1;
    *height = box->y2 - box->y1;
    const int rotate = ((p->getRotate() % 360) + 360) % 360;
    if (rotate == 90 || rotate == 270) std::swap(*width, *height);
    return true;
}

bool PopplerDocument::PageHasImages(int index) {
    ::Page* p = PageAt(index);
    if (!p) return false;
    std::set<int> seen;
    return DrawsImages(p->getResourceDict(), &seen, 0);
}

bool PopplerDocument::Render(int index, double xDpi, double yDpi, int width, int top, int rows,
                             Page* page, std::string* error, int64_t maxDots) {
    std::string pageName = "page " + std::to_string(index + 1);
    Messages().Clear();
    if (!PageAt(index)) {
        *error = Problem(pageName + " cannot be read");
        return false;
    }
    // The size the raster will have, refused before poppler is asked for it.
    std::string problem;
    if (!(xDpi > 0 && yDpi > 0) || !PageSizeAllowed(width, rows, &problem) ||
        int64_t{width} * rows > maxDots) {
        *error = name_ + ": " + pageName + ": " +
                 (problem.empty() ? "the page is too large to print" : problem);
        return false;
    }
    if (!device_) {
        device_ = std::make_unique<BandDevice>();
        device_->startDoc(document_.get());
    }
    // The crop box at the page's own rotation, as poppler shows a page.
    document_->displayPageSlice(device_.get(), index + 1, xDpi, yDpi, 0, false, true, false, 0, top,
                                width, rows);
    SplashBitmap* bitmap = device_->getBitmap();
    const int w = bitmap ? bitmap->getWidth() : 0, h = bitmap ? bitmap->getHeight() : 0;
    if (w <= 0 || h <= 0 || bitmap->getDataPtr() == nullptr || bitmap->getAlphaPtr() == nullptr) {
        *error = Problem(pageName + " cannot be rendered");
        return false;
    }
    uint8_t* grey = bitmap->getDataPtr();
    const uint8_t* alpha = bitmap->getAlphaPtr();
    const size_t stride = static_cast<size_t>(bitmap->getRowSize());
    for (int y = 0; y < h; ++y)
        OnWhitePaper(grey + y * stride, alpha + static_cast<size_t>(y) * w, w);
    // The grey plane becomes the page; the alpha plane goes at once, and the
    // device makes a new bitmap for the next band.
    std::unique_ptr<SplashBitmap> taken(device_->takeBitmap());
    std::shared_ptr<uint8_t> pixels(taken->takeData(), [](uint8_t* p) { gfree(p); });
    taken.reset();
    *page = Page(w, h, PixelFormat::kGrey8, stride, std::move(pixels));
    page->SetResolution(xDpi, yDpi);
    return true;
}

}  // namespace

}  // namespace documents

extern "C" documents::PdfDocument* rx40j_open_pdf(const documents::Bytes* bytes,
                                                  const std::string* name, std::string* error) {
    try {
        return documents::PopplerDocument::Open(*bytes, *name, error).release();
    } catch (const std::bad_alloc&) {
        *error = *name + ": out of memory opening it";
        return nullptr;
    }
}
