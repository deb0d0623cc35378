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
#include <GfxFont.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <Stream.h>
#include <goo/gmem.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>
#include <splash/SplashClip.h>
#include <splash/SplashFont.h>
#include <splash/SplashGlyphBitmap.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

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

// The key of a glyph's dots: see BandDevice::drawChar. Compared and hashed
// as bytes; the fields leave no padding between them.
struct GlyphKey {
    double matrices[10];
    int font[2];
    CharCode code;
    uint32_t unused;
};
static_assert(sizeof(GlyphKey) == 10 * sizeof(double) + 4 * 4, "GlyphKey has no padding");

// The glyphs one output device has drawn, kept for the whole document:
// Splash's own cache keeps only a few of a font's glyphs at this
// resolution, and renders the others again at every use. A glyph that has
// no dots (a space) is kept too, with no data.
class GlyphCache {
public:
    struct Glyph {
        SplashGlyphBitmap bitmap;
        std::vector<unsigned char> bits;
    };

    const Glyph* Find(const GlyphKey& key) const {
        auto found = glyphs_.find(key);
        return found == glyphs_.end() ? nullptr : &found->second;
    }

    // Makes the glyph of key with font (the font Splash has just drawn it
    // with) and keeps it; nothing is kept when there is no such font.
    void Add(const GlyphKey& key, SplashFont* font, SplashClip* clip) {
        if (font == nullptr || clip == nullptr) return;
        if (bytes_ > kMostBytes) {
            glyphs_.clear();
            bytes_ = 0;
        }
        SplashGlyphBitmap made{};
        SplashClipResult clipped;
        Glyph& glyph = glyphs_[key];
        // Splash makes no dots for a glyph that falls outside the clip: the
        // glyph is made with the font's box at the clip's top-left corner, and
        // is not kept if it is outside even so (a clip smaller than the box).
        // A glyph Splash cannot make anywhere (a space) is kept without dots.
        int xMin, yMin, xMax, yMax;
        font->getBBox(&xMin, &yMin, &xMax, &yMax);
        const int x0 = clip->getXMinI() - xMin, y0 = clip->getYMinI() + yMax;
        if (!font->makeGlyph(static_cast<int>(key.code), 0, 0, &made, x0, y0, clip, &clipped))
            return;
        if (clipped == splashClipAllOutside) {
            if (made.freeData) gfree(made.data);
            glyphs_.erase(key);
            return;
        }
        const size_t rowBytes =
            made.aa ? static_cast<size_t>(made.w) : (static_cast<size_t>(made.w) + 7) / 8;
        if (made.data != nullptr && made.w > 0 && made.h > 0) {
            glyph.bits.assign(made.data, made.data + rowBytes * static_cast<size_t>(made.h));
            glyph.bitmap = made;
            glyph.bitmap.data = glyph.bits.data();
            glyph.bitmap.freeData = false;
            bytes_ += glyph.bits.size();
        }
        if (made.freeData) gfree(made.data);
    }

private:
    static constexpr size_t kMostBytes = 16u << 20;

    struct Hash {
        size_t operator()(const GlyphKey& key) const {
            return std::hash<std::string_view>()(
                std::string_view(reinterpret_cast<const char*>(&key), sizeof key));
        }
    };
    struct Equal {
        bool operator()(const GlyphKey& a, const GlyphKey& b) const {
            return std::memcmp(&a, &b, sizeof a) == 0;
        }
    };
    std::unordered_map<GlyphKey, Glyph, Hash, Equal> glyphs_;
    size_t bytes_ = 0;
};

// Splash's grey output device for bands: the page it leaves is the colour
// plane and the alpha plane of what was drawn, which Render puts on white
// paper itself, and hands over without a copy (or lends, keeping the bitmap
// for the next band).
class BandDevice : public SplashOutputDev {
public:
    BandDevice() : SplashOutputDev(splashModeMono8, 4, false, kWhitePaper) {
        setFontAntialias(false);
        setVectorAntialias(false);
        setFreeTypeHinting(false, false);
    }
    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        SplashOutputDev::startPage(pageNum, state, xref);
        page_ = getBitmap();
    }
    void endPage() override {}
    void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* space,
                                bool isolated, bool knockout, bool forSoftMask) override {
        ++groups_;
        SplashOutputDev::beginTransparencyGroup(state, bbox, space, isolated, knockout,
                                                forSoftMask);
    }
    void endTransparencyGroup(GfxState* state) override {
        SplashOutputDev::endTransparencyGroup(state);
        --groups_;
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                   GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                   bool inlineImg) override {
        if (interpolate || maskColors != nullptr ||
            !DrawStraight(state, str, width, height, colorMap, inlineImg)) {
            SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate,
                                       maskColors, inlineImg);
        }
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                  double originY, CharCode code, int nBytes, const Unicode* u, int uLen) override;

private:
    bool DrawsStraight(GfxState* state);
    bool DrawStraight(GfxState* state, Stream* str, int width, int height,
                      GfxImageColorMap* colorMap, bool inlineImg);
    bool FillGlyphStraight(GfxState* state, double x, double y, const SplashGlyphBitmap& glyph);

    SplashBitmap* page_ = nullptr;  // the page's own bitmap, not a group's or a glyph's
    int groups_ = 0;                // transparency groups open
    GlyphCache glyphs_;
};

// Fills a character from the glyph cache. What makes a glyph's dots is all
// in the key: the font (the document's object for it), the text matrix, the
// font size, the horizontal scaling and Splash's matrix, which is what
// Splash makes its scaled font from. A glyph not yet cached is drawn by
// Splash itself, and then taken from the font Splash drew it with.
void BandDevice::drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                          double originY, CharCode code, int nBytes, const Unicode* u, int uLen) {
    const std::shared_ptr<GfxFont>& font = state->getFont();
    Splash* splash = getSplash();
    if (!font || !splash || state->getRender() != 0 || state->getFillColorSpace()->isNonMarking()) {
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
        return;
    }
    GlyphKey key{};
    const double* text = state->getTextMat();
    const SplashCoord* matrix = splash->getMatrix();
    for (int i = 0; i < 4; ++i) {
        key.matrices[i] = text[i];
        key.matrices[4 + i] = matrix[i];
    }
    key.matrices[8] = state->getFontSize();
    key.matrices[9] = state->getHorizScaling();
    key.font[0] = font->getID()->num;
    key.font[1] = font->getID()->gen;
    key.code = code;
    if (const GlyphCache::Glyph* glyph = glyphs_.Find(key)) {
        SplashGlyphBitmap bitmap = glyph->bitmap;
        if (bitmap.data != nullptr && !FillGlyphStraight(state, x - originX, y - originY, bitmap))
            splash->fillGlyph(x - originX, y - originY, &bitmap);
        return;
    }
    SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    glyphs_.Add(key, getCurrentFont(), splash->getClip());
}

// The dots from lo to hi (exclusive) whose centres a span from a to b
// covers; a span narrower than a dot still covers the dot it starts in.
void CoveredDots(double a, double b, int* lo, int* hi) {
    const double from = std::min(a, b), to = std::max(a, b);
    *lo = static_cast<int>(std::ceil(from - 0.5));
    *hi = static_cast<int>(std::ceil(to - 0.5));
    if (*hi <= *lo) {
        *lo = static_cast<int>(std::floor(from));
        *hi = *lo + 1;
    }
}

// The sample of an image n samples across under the centre of dot d, for
// an image that spans from a, span long (negative when it is mirrored).
inline int SampleUnder(int d, double a, double span, int n) {
    const double s = std::floor((d + 0.5 - a) / span * n);
    return static_cast<int>(std::clamp(s, 0.0, n - 1.0));
}

// Whether what is drawn now may be put into the page's dots directly, as
// Splash would put them: on the page itself, not a group's or a glyph's
// bitmap, opaque, in the normal blend, with no soft mask or transfer
// function, under a rectangular clip.
bool BandDevice::DrawsStraight(GfxState* state) {
    Splash* splash = getSplash();
    SplashBitmap* bitmap = splash ? splash->getBitmap() : nullptr;
    if (bitmap == nullptr || bitmap != page_ || groups_ != 0 ||
        bitmap->getMode() != splashModeMono8 || bitmap->getAlphaPtr() == nullptr)
        return false;
    if (splash->getSoftMask() != nullptr || splash->getFillAlpha() != 1 ||
        state->getBlendMode() != gfxBlendNormal || splash->getClip()->getNumPaths() != 0)
        return false;
    Function** transfer = state->getTransfer();
    for (int i = 0; i < 4; ++i)
        if (transfer[i] != nullptr) return false;
    return true;
}

// Fills a cached glyph in a solid grey as Splash's fillGlyph would, dot for
// dot, without its per-dot drawing pipe.
bool BandDevice::FillGlyphStraight(GfxState* state, double x, double y,
                                   const SplashGlyphBitmap& glyph) {
    if (glyph.aa || !DrawsStraight(state) || state->getFillColorSpace()->getMode() == csPattern)
        return false;
    Splash* splash = getSplash();
    SplashBitmap* bitmap = splash->getBitmap();
    SplashClip* clip = splash->getClip();
    GfxGray grey;
    state->getFillGray(&grey);
    const uint8_t colour = colToByte(grey);
    // Where Splash puts the glyph's origin: the dot the point falls in.
    const SplashCoord* m = splash->getMatrix();
    const SplashCoord xt = x * m[0] + y * m[2] + m[4], yt = x * m[1] + y * m[3] + m[5];
    if (!std::isfinite(xt) || !std::isfinite(yt) || std::fabs(xt) > 1e9 || std::fabs(yt) > 1e9)
        return false;
    const int left = static_cast<int>(std::floor(xt)) - glyph.x;
    const int top = static_cast<int>(std::floor(yt)) - glyph.y;
    const int x0 = std::max({left, clip->getXMinI(), 0});
    const int x1 = std::min({left + glyph.w, clip->getXMaxI() + 1, bitmap->getWidth()});
    const int y0 = std::max({top, clip->getYMinI(), 0});
    const int y1 = std::min({top + glyph.h, clip->getYMaxI() + 1, bitmap->getHeight()});
    const size_t rowBytes = (static_cast<size_t>(glyph.w) + 7) / 8;
    const size_t stride = static_cast<size_t>(bitmap->getRowSize());
    const size_t alphaStride = static_cast<size_t>(bitmap->getWidth());
    for (int yy = y0; yy < y1; ++yy) {
        const unsigned char* bits = glyph.data + static_cast<size_t>(yy - top) * rowBytes;
        uint8_t* out = bitmap->getDataPtr() + static_cast<size_t>(yy) * stride;
        uint8_t* alpha = bitmap->getAlphaPtr() + static_cast<size_t>(yy) * alphaStride;
        for (int xx = x0; xx < x1; ++xx) {
            const int i = xx - left;
            if (bits[i >> 3] & (0x80 >> (i & 7))) {
                out[xx] = colour;
                alpha[xx] = 0xFF;
            }
        }
    }
    return true;
}

// Draws an image the way Splash would only sample it, without Splash's
// scaling: upright or mirrored, and drawn straight into the page. Each dot
// takes the sample under its centre, and only the rows of the band are read
// and placed, where Splash scales the whole image for every band. Anything
// else is left to Splash (false).
bool BandDevice::DrawStraight(GfxState* state, Stream* str, int width, int height,
                              GfxImageColorMap* colorMap, bool inlineImg) {
    if (!DrawsStraight(state)) return false;
    Splash* splash = getSplash();
    SplashBitmap* bitmap = splash->getBitmap();
    const double* ctm = state->getCTM();
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(ctm[i])) return false;
    // Upright: image x runs along the page's x, image rows along its y.
    if (ctm[1] != 0 || ctm[2] != 0 || ctm[0] == 0 || ctm[3] == 0) return false;
    const int comps = colorMap->getNumPixelComps(), bits = colorMap->getBits();
    if (width <= 0 || height <= 0 || comps < 1 || bits < 1 || bits > 8) return false;

    // The image's first row is the top of its unit square. An image that
    // reaches far off the page is left to Splash.
    const double left = ctm[4], across = ctm[0], top = ctm[3] + ctm[5], down = -ctm[3];
    for (double edge : {left, left + across, top, top + down})
        if (!(std::fabs(edge) < 1e9)) return false;
    SplashClip* clip = splash->getClip();
    int x0, x1, y0, y1;
    CoveredDots(left, left + across, &x0, &x1);
    CoveredDots(top, top + down, &y0, &y1);
    x0 = std::max({x0, clip->getXMinI(), 0});
    x1 = std::min({x1, clip->getXMaxI() + 1, bitmap->getWidth()});
    y0 = std::max({y0, clip->getYMinI(), 0});
    y1 = std::min({y1, clip->getYMaxI() + 1, bitmap->getHeight()});

    ImageStream image(str, width, comps, bits);
    image.reset();
    int read = 0;  // rows of the image read so far
    if (x0 < x1 && y0 < y1) {
        std::vector<int> columns(static_cast<size_t>(x1 - x0));
        for (int x = x0; x < x1; ++x) columns[x - x0] = SampleUnder(x, left, across, width);
        // One-component images go through a table of their few values, as
        // Splash does it.
        std::vector<uint8_t> lookup;
        if (comps == 1) {
            lookup.resize(size_t{1} << bits);
            for (size_t i = 0; i < lookup.size(); ++i) {
                unsigned char pixel = static_cast<unsigned char>(i);
                GfxGray grey;
                colorMap->getGray(&pixel, &grey);
                lookup[i] = colToByte(grey);
            }
        }
        std::vector<uint8_t> grey(static_cast<size_t>(width));
        uint8_t* const data = bitmap->getDataPtr();
        uint8_t* const alpha = bitmap->getAlphaPtr();
        const size_t stride = static_cast<size_t>(bitmap->getRowSize());
        const size_t alphaStride = static_cast<size_t>(bitmap->getWidth());
        // The stream is read forwards, so rows are placed in the order of
        // the image's rows: bottom up when the image is mirrored.
        const int first = down > 0 ? y0 : y1 - 1, step = down > 0 ? 1 : -1;
        const uint8_t* previous = nullptr;
        int shown = -1;  // the image row in the dots placed last
        for (int y = first; y >= y0 && y < y1; y += step) {
            const int row = SampleUnder(y, top, down, height);
            uint8_t* out = data + static_cast<size_t>(y) * stride;
            if (row != shown) {
                for (; read < row; ++read) image.skipLine();
                unsigned char* line = image.getLine();
                if (line == nullptr) break;  // the image's data ends early
                ++read;
                if (comps == 1) {
                    for (int i = 0; i < width; ++i) grey[i] = lookup[line[i]];
                } else {
                    colorMap->getGrayLine(line, grey.data(), width);
                }
                for (int x = x0; x < x1; ++x) out[x] = grey[columns[x - x0]];
                shown = row;
            } else {
                std::memcpy(out + x0, previous + x0, static_cast<size_t>(x1 - x0));
            }
            std::memset(alpha + static_cast<size_t>(y) * alphaStride + x0, 0xFF,
                        static_cast<size_t>(x1 - x0));
            previous = out;
        }
    }
    // An image inside the content stream is read to its end, so the
    // operators after it are read from the right place.
    if (inlineImg)
        for (; read < height; ++read) image.skipLine();
    image.close();
    return true;
}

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
                std::string* error, int64_t maxDots) override {
        return RenderRows(index, xDpi, yDpi, width, top, rows, page, error, maxDots, false);
    }
    bool RenderInPlace(int index, double xDpi, double yDpi, int width, int top, int rows,
                       Page* page, std::string* error, int64_t maxDots) override {
        return RenderRows(index, xDpi, yDpi, width, top, rows, page, error, maxDots, true);
    }

private:
    // The most dots of a band whose device bitmap is kept for the next band.
    static constexpr int64_t kKeptDots = int64_t{4} << 20;

    PopplerDocument(Bytes bytes, std::string name);
    bool RenderRows(int index, double xDpi, double yDpi, int width, int top, int rows, Page* page,
                    std::string* error, int64_t maxDots, bool inPlace);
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

bool PopplerDocument::RenderRows(int index, double xDpi, double yDpi, int width, int top, int rows,
                                 Page* page, std::string* error, int64_t maxDots, bool inPlace) {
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
    if (inPlace && int64_t{w} * h <= kKeptDots) {
        // The device keeps its bitmap, and draws the next band of this size
        // into it.
        *page = Page(w, h, PixelFormat::kGrey8, stride,
                     std::shared_ptr<uint8_t>(grey, [](uint8_t*) {}));
        page->SetResolution(xDpi, yDpi);
        return true;
    }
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
