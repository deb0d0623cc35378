// GDI's own fonts: realization into a raster FONTINFO with a cache
// reference, and DMSTRBLT drawing and measuring into monochrome bitmaps.
// Glyph shapes depend on the installed outlines and the rasterizer, so
// drawings are compared with other drawings of the same font and checked
// for properties (where the ink lies, which dots change), not against
// stored images.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/raster.h"
#include "platform/gdi/raster_font.h"
#include "tests/support/test_support.h"

namespace {

// Realizes GDI fonts through DMREALIZEOBJECT and draws or measures strings with DMSTRBLT, checking
// metrics, dots and the number of cached fonts. A Font owns one realized object and releases it
// when destroyed, and a Canvas owns the monochrome bitmap that receives the ink. Draw and Measure
// wrap the same string call, where a negative character count selects measuring. The fixture notes
// the cache count before a test and compares it afterwards, so fonts realized in a test must be
// released before TearDown. Value hands the test macros a copy of a field instead of a reference
// to it.
template <typename T>
T Value(T v) {
    return v;
}

LOGFONT MakeLogFont(int16_t height, const char* face = "", int16_t weight = FW_NORMAL,
                    BYTE italic = 0, BYTE pitchAndFamily = 0) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The structure starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the name
    // stays terminated even if face is too long.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A realized font, deleted when it goes.
class Font {
public:
    explicit Font(const LOGFONT& lf) {
        // The returned size doubles as the ownership flag. A refused request gives 0, which makes
        // ok() false and keeps the destructor from deleting an object that was never realized.
        size_ = DMREALIZEOBJECT(nullptr, OBJ_FONT, &lf, &rf_, &xform_);
    }
    ~Font() {
        // The negated object type asks for deletion, with the realized object passed where a
        // realization takes its LOGFONT.
        if (size_ != 0) DMREALIZEOBJECT(nullptr, -OBJ_FONT, &rf_, nullptr, nullptr);
    }
    // A copy would carry the same cache reference, and both destructors would then release it.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    bool ok() const { return size_ != 0; }
    DWORD size() const { return size_; }
    const RASTERFONT& rf() const { return rf_; }
    const FONTINFO& fi() const { return rf_.fi; }
    const TEXTXFORM& xform() const { return xform_; }
    // strnlen bounds the read to the field, so a face name that fills it without a terminator is
    // still read correctly.
    std::string face() const { return std::string(rf_.rfFace, strnlen(rf_.rfFace, LF_FACESIZE)); }
    const void* ptr() const { return &rf_; }

private:
    RASTERFONT rf_{};
    TEXTXFORM xform_{};
    DWORD size_ = 0;
};

// A bitmap in a store with guard bytes on both sides and two spare bytes
// a row; guards, spare bytes and padding bits start random, so comparing
// whole stores shows any write outside the bitmap's dots.
class Canvas {
public:
    static constexpr int kGuard = 16;

    // A row holds the dots rounded up to whole bytes plus two spare bytes. For width 45 that is 52
    // / 8 = 6, plus 2, so 8 bytes, with three padding bits at the end of the sixth.
    Canvas(int width, int height, BYTE fill, unsigned seed = 1)
        : width_(width), height_(height), widthBytes_((width + 7) / 8 + 2) {
        store_.resize(static_cast<size_t>(kGuard * 2 + widthBytes_ * height_));
        // Canvases of equal size, fill and seed start byte for byte the same. The clipping test
        // relies on this when it compares a whole drawn store with an expected one.
        std::mt19937 rng(seed);
        for (BYTE& b : store_) b = static_cast<BYTE>(rng());
        // Only real dots are set here, so the guards, spare bytes and padding bits keep their
        // random values.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) Set(x, y, fill != 0);
        bm_.bmWidth = static_cast<int16_t>(width);
        bm_.bmHeight = static_cast<int16_t>(height);
        bm_.bmWidthBytes = static_cast<int16_t>(widthBytes_);
        bm_.bmPlanes = 1;
        bm_.bmBitsPixel = 1;
        // The header points into the vector's own buffer, so store_ must not be resized after
        // this.
        bm_.bmBits = store_.data() + kGuard;
    }

    // Moving keeps the bits where the header points; copies would not.
    Canvas(Canvas&&) = default;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    BITMAP* bm() { return &bm_; }
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<BYTE>& store() const { return store_; }

    // The leftmost dot is the high bit of its byte. For x = 10 the byte is the row's second one
    // and the shift is 7 - 2 = 5. A result of 1 is white and 0 is black.
    int Dot(int x, int y) const { return (store_[Index(x, y)] >> (7 - (x & 7))) & 1; }
    void Set(int x, int y, bool white) {
        BYTE& b = store_[Index(x, y)];
        const auto m = static_cast<BYTE>(0x80 >> (x & 7));
        // Either branch changes a single bit, so setting the last dots of a row leaves the padding
        // bits beside them as they were.
        b = static_cast<BYTE>(white ? (b | m) : (b & ~m));
    }
    // Dots of the given colour.
    int Count(int colour) const {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) n += Dot(x, y) == colour;
        return n;
    }
    // The box of dots of the colour: {left, top, right, bottom}, right and
    // bottom exclusive; all zero when there are none.
    std::array<int, 4> Bounds(int colour) const {
        // The box starts inside out, with left and top at their largest and right and bottom at 0,
        // so the first matching dot sets all four sides.
        std::array<int, 4> b{width_, height_, 0, 0};
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (Dot(x, y) == colour) {
                    b[0] = std::min(b[0], x);
                    b[1] = std::min(b[1], y);
                    b[2] = std::max(b[2], x + 1);
                    b[3] = std::max(b[3], y + 1);
                }
        // A matching dot makes the right side at least 1, so 0 here means that none was found.
        if (b[2] == 0) b = {0, 0, 0, 0};
        return b;
    }
    // The dots as one string of '0' and '1', row by row.
    std::string Dots() const {
        std::string s;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) s.push_back(static_cast<char>('0' + Dot(x, y)));
        return s;
    }

private:
    // Both coordinates must lie within the bitmap. With 8 bytes a row, dot (10, 2) is in byte 16 +
    // 2 * 8 + 1 = 33 of the store.
    size_t Index(int x, int y) const {
        return static_cast<size_t>(kGuard + y * widthBytes_ + x / 8);
    }
    int width_, height_, widthBytes_;
    std::vector<BYTE> store_;
    BITMAP bm_{};
};

// The defaults put black ink on an untouched ground, so on a white canvas the black dots are
// exactly the ink.
DRAWMODE Mode(DWORD text = PHYS_BLACK, int16_t bkMode = TRANSPARENT, DWORD bk = PHYS_WHITE,
              int16_t characterExtra = 0) {
    DRAWMODE dm{};
    dm.Rop2 = R2_COPYPEN;
    dm.bkMode = bkMode;
    dm.bkColor = bk;
    dm.TextColor = text;
    dm.CharacterExtra = characterExtra;
    return dm;
}

// The result is signed because callers negate it to ask for a measurement.
int16_t Count(const std::string& s) { return static_cast<int16_t>(s.size()); }

DWORD DrawWith(Canvas& c, int x, int y, const std::string& s, const void* font, const DRAWMODE& dm,
               const RECT* clip = nullptr) {
    return DMSTRBLT(c.bm(), static_cast<int16_t>(x), static_cast<int16_t>(y), clip, s.data(),
                    Count(s), font, &dm, nullptr);
}

DWORD Draw(Canvas& c, int x, int y, const std::string& s, const Font& f, const DRAWMODE& dm,
           const RECT* clip = nullptr) {
    return DrawWith(c, x, y, s, f.ptr(), dm, clip);
}

DWORD Measure(const std::string& s, const Font& f, int16_t characterExtra = 0) {
    const DRAWMODE dm = Mode(PHYS_BLACK, TRANSPARENT, PHYS_WHITE, characterExtra);
    // Measuring needs no bitmap. The draw mode is passed because its CharacterExtra changes the
    // width.
    return DMSTRBLT(nullptr, 0, 0, nullptr, s.data(), static_cast<int16_t>(-Count(s)), f.ptr(), &dm,
                    nullptr);
}

// An extent packs the width in the low 16 bits and the height in the high 16. A string 100 wide
// and 40 high gives 0x00280064.
int Width(DWORD extent) { return static_cast<int>(extent & 0xFFFF); }
int Height(DWORD extent) { return static_cast<int>(extent >> 16); }

class RasterFontTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The count is compared with this starting value, not with 0, so entries that were there
        // before the test do not matter.
        baseline_ = RasterFontCacheEntries();
    }
    void TearDown() override {
        // Every font a test realized is deleted by then.
        EXPECT_EQ(RasterFontCacheEntries(), baseline_);
        DriverTest::TearDown();
    }
    int baseline_ = 0;
};

TEST_F(RasterFontTest, RealizesARasterFontThatIsNotADeviceFont) {
    // With neither a logical font nor an output object, the call only reports how large the object
    // is. A null logical font together with an output buffer gives 0 instead, as the height test
    // checks.
    const DWORD size = DMREALIZEOBJECT(nullptr, OBJ_FONT, nullptr, nullptr, nullptr);
    EXPECT_EQ(size, sizeof(RASTERFONT));
    EXPECT_LE(size, 256u);

    // The object may take at most 256 bytes, so a buffer of 300 always leaves a patterned tail in
    // which an overrun would show.
    std::vector<BYTE> out(300, 0xA5);
    const LOGFONT lf = MakeLogFont(0, "Helv");
    TEXTXFORM xform{};
    // A nonzero fill makes the later checks for 0 meaningful: italic, escapement and overhang must
    // really have been written.
    std::memset(&xform, 0x5A, sizeof xform);
    ASSERT_EQ(DMREALIZEOBJECT(nullptr, OBJ_FONT, &lf, out.data(), &xform), size);
    for (size_t i = size; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xA5) << "written past the object at " << i;
    RASTERFONT rf;
    std::memcpy(&rf, out.data(), sizeof rf);
    const FONTINFO& fi = rf.fi;
    EXPECT_EQ(Value(fi.dfType), 0);
    EXPECT_EQ(Value(fi.dfDevice), 0u);
    // dfFace is an offset from the start of the object, not a pointer, which is why the next check
    // adds it to the buffer's address.
    EXPECT_EQ(Value(fi.dfFace), offsetof(RASTERFONT, rfFace));
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + fi.dfFace), "DejaVu Sans");
    EXPECT_EQ(Value(fi.dfVertRes), 360);
    EXPECT_EQ(Value(fi.dfHorizRes), 360);
    EXPECT_EQ(Value(fi.dfPixHeight), RASTERFONT_DEFAULT_HEIGHT);
    EXPECT_GT(Value(fi.dfAscent), fi.dfPixHeight / 2);
    EXPECT_LT(Value(fi.dfAscent), Value(fi.dfPixHeight));
    // The character height, which is the cell without internal leading, is converted from 360 dots
    // an inch to 72 points an inch. Adding 180 rounds to nearest: 48 dots give (3456 + 180) / 360
    // = 10, where plain division would give 9.
    EXPECT_EQ(Value(fi.dfPoints), ((fi.dfPixHeight - fi.dfInternalLeading) * 72 + 180) / 360);
    EXPECT_EQ(Value(fi.dfPixWidth), 0) << "proportional";
    EXPECT_EQ(fi.dfPitchAndFamily, FF_SWISS | 1) << "bit 0 set: variable pitch";
    EXPECT_EQ(Value(fi.dfFlags), DFF_PROPORTIONAL);
    EXPECT_GT(Value(fi.dfAvgWidth), 0);
    EXPECT_GT(Value(fi.dfMaxWidth), Value(fi.dfAvgWidth));
    EXPECT_EQ(fi.dfFirstChar, 0x20);
    EXPECT_EQ(fi.dfLastChar, 0xFF);
    EXPECT_EQ(fi.dfBreakChar, 0);
    EXPECT_EQ(Value(fi.dfWeight), FW_NORMAL);
    EXPECT_EQ(fi.dfItalic, 0);
    EXPECT_EQ(fi.dfCharSet, ANSI_CHARSET);
    EXPECT_EQ(Value(rf.rfMagic), RASTERFONT_MAGIC);
    EXPECT_NE(Value(rf.rfKey), 0);

    EXPECT_EQ(Value(xform.txfHeight), Value(fi.dfPixHeight));
    EXPECT_EQ(Value(xform.txfWidth), Value(fi.dfAvgWidth));
    EXPECT_EQ(Value(xform.txfWeight), FW_NORMAL);
    EXPECT_EQ(xform.txfItalic, 0);
    EXPECT_EQ(Value(xform.txfEscapement), 0);
    EXPECT_EQ(Value(xform.txfOverhang), 0);

    // Every character is no wider than dfMaxWidth.
    for (int c = 0x20; c <= 0xFF; ++c) {
        const char ch = static_cast<char>(c);
        // A single char has no terminator behind it, so this also relies on the count alone
        // deciding how much is read.
        EXPECT_LE(Width(DMSTRBLT(nullptr, 0, 0, nullptr, &ch, -1, &rf, nullptr, nullptr)),
                  Value(fi.dfMaxWidth))
            << c;
    }
    // No Font owns this object, so it is deleted by hand. The copy in rf serves as well as the
    // buffer it came from, because the font is identified by the object's contents and not by its
    // address.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &rf, nullptr, nullptr), 1u);

    // A fixed-pitch face: every character dfPixWidth wide.
    const Font mono(MakeLogFont(48, "Courier"));
    ASSERT_TRUE(mono.ok());
    EXPECT_EQ(mono.fi().dfPitchAndFamily, FF_MODERN) << "bit 0 clear: fixed pitch";
    EXPECT_EQ(Value(mono.fi().dfFlags), DFF_FIXED);
    EXPECT_GT(Value(mono.fi().dfPixWidth), 0);
    EXPECT_EQ(Value(mono.fi().dfAvgWidth), Value(mono.fi().dfPixWidth));
    EXPECT_EQ(Value(mono.fi().dfMaxWidth), Value(mono.fi().dfPixWidth));
    // An accented letter, a code above 0x7F and a space must advance as far as the plain letters,
    // which gives five equal widths.
    EXPECT_EQ(Width(Measure("iW\xE9\x80 ", mono)), 5 * mono.fi().dfPixWidth);
    // Without a TEXTXFORM the font is realized all the same.
    const LOGFONT plain = MakeLogFont(30);
    RASTERFONT other{};
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_FONT, &plain, &other, nullptr), size);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &other, nullptr, nullptr), 1u);
}

TEST_F(RasterFontTest, HeightsFromCellOrCharacterHeight) {
    struct Case {
        int16_t lfHeight;
        bool realized;
    };
    // The limit applies to both signs, and one step past it is refused. -32768 is included because
    // its negation does not fit in 16 bits.
    for (const Case c :
         {Case{1, true}, Case{12, true}, Case{48, true}, Case{61, true}, Case{300, true},
          Case{-12, true}, Case{-48, true}, Case{-200, true}, Case{RASTERFONT_MAX_HEIGHT, true},
          Case{RASTERFONT_MAX_HEIGHT + 1, false}, Case{-RASTERFONT_MAX_HEIGHT - 1, false},
          Case{-32768, false}, Case{32767, false}}) {
        SCOPED_TRACE(c.lfHeight);
        const Font f(MakeLogFont(c.lfHeight, "Times New Roman"));
        ASSERT_EQ(f.ok(), c.realized);
        if (!c.realized) continue;
        const FONTINFO& fi = f.fi();
        // A positive height asks for the whole cell, a negative one for the characters without
        // internal leading. For -48, the cell height less the leading must be 48, so the cell
        // itself comes out taller.
        if (c.lfHeight > 0) {
            EXPECT_EQ(Value(fi.dfPixHeight), c.lfHeight) << "cell height";
        } else {
            EXPECT_EQ(fi.dfPixHeight - fi.dfInternalLeading, -c.lfHeight) << "character height";
            EXPECT_GT(Value(fi.dfPixHeight), -c.lfHeight);
        }
        EXPECT_GE(Value(fi.dfAscent), 0);
        EXPECT_LE(Value(fi.dfAscent), Value(fi.dfPixHeight));
        EXPECT_EQ(Height(Measure("Hg", f)), Value(fi.dfPixHeight));
        EXPECT_EQ(Value(f.xform().txfHeight), Value(fi.dfPixHeight));
    }
    // A taller font has wider characters.
    const Font small(MakeLogFont(-20)), large(MakeLogFont(-80));
    // The heights differ by a factor of four, but only more than three is demanded, which leaves
    // room for widths rounded to whole dots.
    EXPECT_LT(Width(Measure("Hello", small)) * 3, Width(Measure("Hello", large)));

    EXPECT_EQ(DMREALIZEOBJECT(nullptr, OBJ_FONT, nullptr, std::array<BYTE, 128>{}.data(), nullptr),
              0u)
        << "no logical font";
}

TEST_F(RasterFontTest, FaceFollowsNamePitchAndFamily) {
    struct Case {
        const char* name;
        BYTE pitchAndFamily;
        int16_t weight;
        BYTE italic;
        const char* face;
        int16_t dfWeight;
        BYTE dfItalic;
        BYTE dfPitchAndFamily;
    };
    // A fixed pitch request wins over the name, as "Helv" with FIXED_PITCH shows. Otherwise a
    // known name wins over the family, so "Tms Rmn" with FF_SWISS is still a serif face. The
    // family decides only when the name is empty: "Unknown Face" with FF_MODERN gets the sans
    // face. In the expected byte, 0x11 and 0x21 are the roman and swiss families with bit 0 set
    // for variable pitch.
    const Case cases[] = {
        {"Courier", 0, FW_NORMAL, 0, "DejaVu Sans Mono", FW_NORMAL, 0, FF_MODERN},
        {"courier new", VARIABLE_PITCH, FW_NORMAL, 0, "DejaVu Sans Mono", FW_NORMAL, 0, FF_MODERN},
        {"", FIXED_PITCH, FW_NORMAL, 0, "DejaVu Sans Mono", FW_NORMAL, 0, FF_MODERN},
        {"Helv", FIXED_PITCH | FF_SWISS, FW_NORMAL, 0, "DejaVu Sans Mono", FW_NORMAL, 0, FF_MODERN},
        {"", FF_MODERN, FW_NORMAL, 0, "DejaVu Sans Mono", FW_NORMAL, 0, FF_MODERN},
        {"Times New Roman", 0, FW_NORMAL, 0, "DejaVu Serif", FW_NORMAL, 0, 0x11},
        {"Tms Rmn", FF_SWISS, FW_NORMAL, 0, "DejaVu Serif", FW_NORMAL, 0, 0x11},
        {"Roman", 0, FW_NORMAL, 0, "DejaVu Serif", FW_NORMAL, 0, 0x11},
        {"", 0x10 /* roman */, FW_NORMAL, 0, "DejaVu Serif", FW_NORMAL, 0, 0x11},
        {"MS Sans Serif", 0x10, FW_NORMAL, 0, "DejaVu Sans", FW_NORMAL, 0, 0x21},
        {"Helv", 0, FW_NORMAL, 0, "DejaVu Sans", FW_NORMAL, 0, 0x21},
        {"Unknown Face", FF_MODERN, FW_NORMAL, 0, "DejaVu Sans", FW_NORMAL, 0, 0x21},
        {"", 0, 0 /* don't care */, 0, "DejaVu Sans", FW_NORMAL, 0, 0x21},
        {"Arial", 0, 599, 0, "DejaVu Sans", FW_NORMAL, 0, 0x21},
        {"Arial", 0, 600, 0, "DejaVu Sans", FW_BOLD, 0, 0x21},
        {"Arial", 0, FW_NORMAL, 1, "DejaVu Sans", FW_NORMAL, 1, 0x21},
        {"Courier", 0, 900, 1, "DejaVu Sans Mono", FW_BOLD, 1, FF_MODERN},
        {"Times", 0, FW_BOLD, 1, "DejaVu Serif", FW_BOLD, 1, 0x11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pitchAndFamily) + " " +
                     std::to_string(c.weight) + " " + std::to_string(c.italic));
        const Font f(MakeLogFont(40, c.name, c.weight, c.italic, c.pitchAndFamily));
        ASSERT_TRUE(f.ok());
        EXPECT_EQ(f.face(), c.face);
        // Requested weights come down to two. 0 and 599 are realized as normal, 600 and 900 as
        // bold.
        EXPECT_EQ(Value(f.fi().dfWeight), c.dfWeight);
        EXPECT_EQ(f.fi().dfItalic, c.dfItalic);
        EXPECT_EQ(f.fi().dfPitchAndFamily, c.dfPitchAndFamily);
        EXPECT_EQ(Value(f.xform().txfWeight), c.dfWeight);
        EXPECT_EQ(f.xform().txfItalic, static_cast<char>(c.dfItalic));
    }
    // A face name fills the whole field without a terminator.
    LOGFONT full = MakeLogFont(40);
    // The field becomes "Courier" followed by x up to its last byte, so a reader has to stop at
    // LF_FACESIZE. The expected face also shows that a name merely starting with Courier is
    // enough.
    std::memset(full.lfFaceName, 'x', LF_FACESIZE);
    std::memcpy(full.lfFaceName, "Courier", 7);
    const Font f(full);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.face(), "DejaVu Sans Mono");
}

TEST_F(RasterFontTest, WeightsAndSlantsDrawDifferentInk) {
    std::vector<std::string> drawings;
    std::vector<int> ink;
    for (const char* face : {"Helv", "Courier", "Times"}) {
        for (int16_t weight : {FW_NORMAL, FW_BOLD}) {
            for (BYTE italic : {0, 1}) {
                const Font f(MakeLogFont(40, face, weight, italic));
                ASSERT_TRUE(f.ok());
                Canvas c(200, 50, 1);
                Draw(c, 4, 2, "Hamburg", f, Mode());
                // The nested loops fix the order, so a drawing's index is face * 4 + 2 for bold +
                // 1 for italic. Bold italic Courier, for example, is 4 + 2 + 1 = 7. The bold check
                // below depends on this order.
                drawings.push_back(c.Dots());
                // Bold must exceed normal by more than a tenth. If the normal weight had 500 black
                // dots, bold would need more than 500 * 11 / 10 = 550.
                ink.push_back(c.Count(0));
            }
        }
    }
    // Comparing each pair of the twelve drawings catches a style that quietly falls back to the
    // outlines of another.
    for (size_t i = 0; i < drawings.size(); ++i)
        for (size_t j = i + 1; j < drawings.size(); ++j)
            EXPECT_NE(drawings[i], drawings[j]) << i << " " << j;
    // Bold puts down more ink than the normal weight of the same face and slant.
    for (size_t face = 0; face < 3; ++face)
        for (size_t italic = 0; italic < 2; ++italic)
            EXPECT_GT(ink[face * 4 + 2 + italic], ink[face * 4 + italic] * 11 / 10)
                << face << " " << italic;
}

TEST_F(RasterFontTest, MeasuringGivesTheDrawnExtentAndDrawsNothing) {
    const Font f(MakeLogFont(40, "Helv"));
    ASSERT_TRUE(f.ok());
    const std::string s = "HIHNMH";  // upright straight sides, ink inside the cells
    Canvas c(300, 60, 1);
    const std::vector<BYTE> before = c.store();
    const DRAWMODE dm = Mode();
    const DWORD measured =
        DMSTRBLT(c.bm(), 10, 5, nullptr, s.data(), -Count(s), f.ptr(), &dm, nullptr);
    EXPECT_EQ(c.store(), before) << "measuring draws nothing";
    EXPECT_EQ(Height(measured), Value(f.fi().dfPixHeight));

    const DWORD drawn = Draw(c, 10, 5, s, f, Mode());
    EXPECT_EQ(drawn, measured);
    int sum = 0;
    // The width of the string must equal the sum of its characters measured alone, so no kerning
    // is applied between neighbours.
    for (char ch : s) sum += Width(Measure(std::string(1, ch), f));
    EXPECT_EQ(Width(measured), sum);
    const auto ink = c.Bounds(0);
    EXPECT_GE(ink[0], 10);
    EXPECT_LE(ink[2], 10 + Width(measured));
    // The ink has to reach into the last tenth of the extent, which fails if trailing characters
    // are dropped.
    EXPECT_GT(ink[2], 10 + Width(measured) * 9 / 10);
    EXPECT_GE(ink[1], 5);
    EXPECT_LE(ink[3], 5 + f.fi().dfPixHeight);

    // A null string of no characters has no width; of some, it is refused.
    EXPECT_EQ(DMSTRBLT(c.bm(), 0, 0, nullptr, nullptr, 0, f.ptr(), &dm, nullptr),
              static_cast<DWORD>(f.fi().dfPixHeight) << 16);
    // A refusal is 0x80000000, which cannot be confused with the valid zero-width extent above,
    // where only the height is set.
    EXPECT_EQ(DMSTRBLT(c.bm(), 0, 0, nullptr, nullptr, 3, f.ptr(), &dm, nullptr), 0x80000000u);
    EXPECT_EQ(DMSTRBLT(c.bm(), 0, 0, nullptr, nullptr, -3, f.ptr(), &dm, nullptr), 0x80000000u);
}

TEST_F(RasterFontTest, GlyphsSitOnTheBaselineWithinTheirCells) {
    // 'l' is a bar from above the x-height down to the baseline; '-' a bar
    // wider than tall between baseline and ascent.
    const Font sans(MakeLogFont(60, "Helv")), mono(MakeLogFont(60, "Courier"));
    ASSERT_TRUE(sans.ok());
    ASSERT_TRUE(mono.ok());
    struct Case {
        const Font* font;
        char ch;
        bool tall;
    };
    for (const Case k : {Case{&sans, 'l', true}, Case{&mono, '-', false}}) {
        SCOPED_TRACE(k.ch);
        Canvas c(100, 80, 1);
        Draw(c, 20, 7, std::string(1, k.ch), *k.font, Mode());
        const auto b = c.Bounds(0);
        ASSERT_LT(b[0], b[2]);
        // Ink that fills its whole bounding box has no gaps or serifs. A bar 5 wide and 44 high
        // would need exactly 220 black dots.
        EXPECT_EQ(c.Count(0), (b[2] - b[0]) * (b[3] - b[1])) << "a solid bar";
        // The cell starts at row 7 and the ascent is counted down from there. The bottom of the
        // box is exclusive, so equality with the baseline means that the last inked row lies just
        // above it.
        const int baseline = 7 + k.font->fi().dfAscent;
        if (k.tall) {
            EXPECT_EQ(b[3], baseline) << "ends on the baseline";
            EXPECT_GT(b[3] - b[1], (b[2] - b[0]) * 4);
            EXPECT_GE(b[1], 7);
        } else {
            EXPECT_GT(b[2] - b[0], (b[3] - b[1]) * 2);
            EXPECT_LT(b[3], baseline);
            EXPECT_GT(b[1], 7);
        }
    }
    // Ink stays within the rows of the cells, even where hinting lifts the
    // accents of capitals above the face's ascent (bold at 30 dots does).
    for (const char* face : {"Helv", "Times"}) {
        for (BYTE italic : {0, 1}) {
            const Font f(MakeLogFont(30, face, FW_BOLD, italic));
            ASSERT_TRUE(f.ok());
            std::string capitals;
            for (int ch = 0xC0; ch <= 0xDD; ++ch) capitals.push_back(static_cast<char>(ch));
            // The text starts at row 25 so that there are free rows above the cells. Ink rising
            // out of a cell then shows up there instead of being cut off by the bitmap's edge.
            Canvas c(1400, 80, 1);
            const DWORD extent = Draw(c, 10, 25, capitals, f, Mode());
            const auto b = c.Bounds(0);
            EXPECT_GE(b[1], 25) << face << " " << int{italic};
            EXPECT_LE(b[3], 25 + Height(extent)) << face << " " << int{italic};
        }
    }
}

TEST_F(RasterFontTest, TransparentLeavesTheBackgroundOpaqueFillsTheCells) {
    const Font f(MakeLogFont(40, "Times"));
    ASSERT_TRUE(f.ok());
    const std::string s = "Wave";
    const int x = 13, y = 9;

    // Transparent black on a white bitmap: only ink changes.
    Canvas plain(200, 70, 1);
    // This drawing is the ink mask for the rest of the test. The others use the same string and
    // position, so a black dot here marks ink in each of them.
    const DWORD extent = Draw(plain, x, y, s, f, Mode());
    const int w = Width(extent), h = Height(extent);
    ASSERT_GT(plain.Count(0), 0);

    // Opaque, white text on black cells over a white bitmap: the cells are
    // black except where the ink is, the rest stays white.
    Canvas opaque(200, 70, 1);
    EXPECT_EQ(Draw(opaque, x, y, s, f, Mode(PHYS_WHITE, OPAQUE, PHYS_BLACK)), extent);
    for (int py = 0; py < opaque.height(); ++py) {
        for (int px = 0; px < opaque.width(); ++px) {
            const bool inCells = px >= x && px < x + w && py >= y && py < y + h;
            // Inside the cells the colours are the reverse of the mask: ink is white and the rest
            // black. Outside them the white ground must be untouched.
            const int expected = inCells ? (plain.Dot(px, py) == 0 ? 1 : 0) : 1;
            ASSERT_EQ(opaque.Dot(px, py), expected) << px << "," << py;
        }
    }
    // Opaque with a white background over a black bitmap: the cells turn
    // white with the black ink in them, as on the white bitmap.
    Canvas dark(200, 70, 0);
    Draw(dark, x, y, s, f, Mode(PHYS_BLACK, OPAQUE, PHYS_WHITE));
    for (int py = 0; py < dark.height(); ++py)
        for (int px = 0; px < dark.width(); ++px) {
            const bool inCells = px >= x && px < x + w && py >= y && py < y + h;
            // Outside the cells the bitmap must stay black, which shows that the opaque fill ends
            // exactly at the extent.
            ASSERT_EQ(dark.Dot(px, py), inCells ? plain.Dot(px, py) : 0) << px << "," << py;
        }
    // Transparent over a pattern: dots away from the ink keep their colour.
    auto patternDot = [](int px, int py) { return (px + py) % 3 != 0 ? 1 : 0; };
    Canvas drawn(200, 70, 1);
    for (int py = 0; py < drawn.height(); ++py)
        for (int px = 0; px < drawn.width(); ++px) drawn.Set(px, py, patternDot(px, py) != 0);
    // The diagonal pattern, black at every third dot, puts both colours around the glyphs, so a
    // stray write of either colour away from the ink is noticed.
    Draw(drawn, x, y, s, f, Mode());
    for (int py = 0; py < drawn.height(); ++py)
        for (int px = 0; px < drawn.width(); ++px)
            ASSERT_EQ(drawn.Dot(px, py), plain.Dot(px, py) == 0 ? 0 : patternDot(px, py))
                << px << "," << py;
}

TEST_F(RasterFontTest, TextColourIsBlackOrWhiteByLuminance) {
    const Font f(MakeLogFont(36, "Helv"));
    ASSERT_TRUE(f.ok());
    Canvas reference(150, 50, 1);
    Draw(reference, 5, 5, "Text", f, Mode());
    struct Case {
        DWORD text;
        BYTE ground;
    };
    // The ground is the opposite of the colour expected for the text, so the ink is visible. The
    // values 0xFFFFFFFF and 0xFF000000 show that the top byte does not count, as the second is
    // still black.
    for (const Case c : {Case{PHYS_WHITE, 0}, Case{0xFFFFFFFF, 0}, Case{RGB(200, 200, 200), 0},
                         Case{RGB(100, 100, 100), 1}, Case{0xFF000000, 1}, Case{PHYS_BLACK, 1}}) {
        SCOPED_TRACE(c.text);
        Canvas canvas(150, 50, c.ground);
        Draw(canvas, 5, 5, "Text", f, Mode(c.text));
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                const bool ink = reference.Dot(x, y) == 0;
                // On a ground of 0 the ink must be 1, and on a ground of 1 it must be 0, at
                // exactly the dots inked in the reference.
                ASSERT_EQ(canvas.Dot(x, y), ink ? 1 - c.ground : c.ground) << x << "," << y;
            }
    }
}

TEST_F(RasterFontTest, ClippedToTheRectangleAndTheBitmapAtEveryEdge) {
    // Each drawing is checked against the same text drawn unclipped into a
    // larger bitmap: inside the visible area the dots match, elsewhere (and
    // in guards, spare bytes and padding bits) nothing changes.
    const Font f(MakeLogFont(30, "Times", FW_BOLD, 1));
    ASSERT_TRUE(f.ok());
    const std::string s = "Wgj|\xC9";
    // kM is a margin wide enough for the starting positions used below. A drawing at x = -60
    // begins at column 140 of the large canvas, so its left part is not cut there.
    constexpr int kW = 45, kH = 23, kM = 200;
    struct Case {
        int x, y;
        bool clip;
        RECT rect;
    };
    // The positions push the text over each edge of the bitmap in turn, and the rectangles lie
    // inside, across and beyond it. Right and bottom are exclusive, so {0, 8, kW, 9} leaves only
    // row 8 visible.
    const Case cases[] = {
        {3, 2, false, {}},
        {-17, -9, false, {}},
        {-60, 5, false, {}},
        {30, 12, false, {}},
        {kW - 2, -20, false, {}},
        {5, kH - 3, false, {}},
        {-5, -25, false, {}},
        {2, 0, true, {5, 4, 30, 15}},
        {-10, -5, true, {-100, -100, 1000, 1000}},
        {0, 0, true, {10, -5, 12, 40}},
        {0, 0, true, {0, 8, kW, 9}},
        {4, 1, true, {20, 10, 20, 30}},  // empty
        {4, 1, true, {30, 10, 20, 30}},  // inverted
        {4, 1, true, {-30, -30, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) +
                     (c.clip ? " clip " + std::to_string(c.rect.left) + "," +
                                   std::to_string(c.rect.top) + "," + std::to_string(c.rect.right) +
                                   "," + std::to_string(c.rect.bottom)
                             : ""));
        for (const DRAWMODE dm : {Mode(), Mode(PHYS_WHITE, OPAQUE, PHYS_BLACK)}) {
            // The seed differs from that of the small canvases, which does no harm because only
            // dots are copied from here, never padding or guards.
            Canvas big(kW + 2 * kM, kH + 2 * kM, 1, 7);
            Draw(big, c.x + kM, c.y + kM, s, f, dm);
            Canvas small(kW, kH, 1, 9);
            const std::vector<BYTE> before = small.store();
            const RECT rect = c.rect;
            const DWORD extent = Draw(small, c.x, c.y, s, f, dm, c.clip ? &rect : nullptr);
            // The extent depends on the text alone, so clipping must not make it smaller, even
            // when nothing is visible.
            EXPECT_EQ(extent, Measure(s, f));
            // This starts with the same bytes as the small canvas, and only visible dots are then
            // taken from the large one. Comparing whole stores therefore also covers the guards,
            // spare bytes and padding bits.
            Canvas expected(kW, kH, 1, 9);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool visible = !c.clip || (x >= rect.left && x < rect.right &&
                                                     y >= rect.top && y < rect.bottom);
                    if (visible) expected.Set(x, y, big.Dot(x + kM, y + kM) != 0);
                }
            ASSERT_EQ(expected.store().size(), before.size());
            EXPECT_EQ(small.store(), expected.store());
        }
    }
    // Far outside the bitmap, at the ends of the coordinates: nothing drawn.
    for (const int x : {-32768, -32000, 32000, 32767}) {
        for (const int y : {-32768, 0, 32767}) {
            Canvas c(kW, kH, 1, 5);
            const std::vector<BYTE> before = c.store();
            Draw(c, x, y, s, f, Mode(PHYS_BLACK, OPAQUE, PHYS_BLACK));
            EXPECT_EQ(c.store(), before) << x << "," << y;
        }
    }
    // A long string reaching from left of the bitmap to past its right edge.
    Canvas c(kW, kH, 1, 3);
    const std::string run(200, 'W');
    const RECT all{-32768, -32768, 32767, 32767};
    // The first characters lie wholly left of the bitmap, so drawing must skip past them and not
    // stop at the first invisible one.
    Draw(c, -1000, 0, run, f, Mode(PHYS_BLACK, OPAQUE, PHYS_WHITE), &all);
    EXPECT_GT(c.Count(0), 0);
}

TEST_F(RasterFontTest, CharacterExtraAddsAfterEachCharacter) {
    const Font f(MakeLogFont(32, "Helv"));
    ASSERT_TRUE(f.ok());
    const std::string s = "AVlo";
    const int natural = Width(Measure(s, f));
    for (const int16_t extra : {int16_t{1}, int16_t{7}, int16_t{-2}}) {
        SCOPED_TRACE(extra);
        // The extra follows the last character too, so four characters add it four times: 7 gives
        // 28 more dots and -2 gives 8 fewer.
        EXPECT_EQ(Width(Measure(s, f, extra)), natural + 4 * extra);
        // Drawn as the characters one by one at their advanced positions.
        Canvas whole(300, 40, 1), pieces(300, 40, 1);
        EXPECT_EQ(Width(Draw(whole, 20, 3, s, f, Mode(PHYS_BLACK, TRANSPARENT, PHYS_WHITE, extra))),
                  natural + 4 * extra);
        int x = 20;
        for (char ch : s) {
            const std::string one(1, ch);
            Draw(pieces, x, 3, one, f, Mode());
            // Each piece moves on by its own width plus the extra. The two images match only if
            // the whole string places its characters in the same way, even for a pair such as
            // "AV".
            x += Width(Measure(one, f)) + extra;
        }
        EXPECT_EQ(whole.Dots(), pieces.Dots());
    }
    // Under OPAQUE the extra dots are part of the cells.
    Canvas c(300, 40, 1);
    const DWORD extent = Draw(c, 0, 0, "ll", f, Mode(PHYS_BLACK, OPAQUE, PHYS_BLACK, 50));
    // Black text on black cells makes one solid block, so its box must equal the extent, including
    // the 50 extra dots after each character.
    EXPECT_EQ(c.Bounds(0), (std::array<int, 4>{0, 0, Width(extent), Height(extent)}));
    EXPECT_EQ(c.Count(0), Width(extent) * Height(extent));
    // Extra that takes the width below 0 measures 0.
    EXPECT_EQ(Width(Measure("ab", f, -1000)), 0);
}

TEST_F(RasterFontTest, AnsiCharactersOfTheCodePage) {
    const Font f(MakeLogFont(40, "Times"));
    ASSERT_TRUE(f.ok());
    auto drawing = [&](const std::string& s) {
        Canvas c(80, 50, 1);
        Draw(c, 10, 2, s, f, Mode());
        // Canvas cannot be copied, so it is returned by move or built in place. Either way the
        // header keeps pointing at the right buffer.
        return c;
    };
    const Canvas eAcute = drawing("\xE9"), e = drawing("e"), euro = drawing("\x80"),
                 box = drawing("\x81");
    EXPECT_GT(eAcute.Count(0), e.Count(0)) << "the accent adds ink";
    // Rows count downwards, so the smaller top value is the higher one.
    EXPECT_LT(eAcute.Bounds(0)[1], e.Bounds(0)[1]) << "the accent lies above the e";
    EXPECT_GT(euro.Count(0), 0);
    EXPECT_NE(euro.Dots(), box.Dots());
    EXPECT_NE(drawing("\x9C").Dots(), drawing("\xBD").Dots()) << "oe ligature is not the half";
    // Drawing the same character twice must give identical dots. The other comparisons in these
    // tests depend on that.
    EXPECT_EQ(drawing("\x93").Dots(), drawing("\x93").Dots());
    // Holes of the code page and control codes all show the default
    // character, the missing-glyph box.
    EXPECT_GT(box.Count(0), 0);
    for (const char* other : {"\x7F", "\x01", "\x1F", "\x8D", "\x90", "\x9D"})
        EXPECT_EQ(drawing(other).Dots(), box.Dots())
            << static_cast<int>(static_cast<BYTE>(other[0]));
    // The string is built from a count and a character because the literal "\0" would convert to
    // an empty string.
    EXPECT_EQ(Width(Measure("\x81", f)), Width(Measure(std::string(1, '\0'), f)));
    // A space advances and draws nothing.
    EXPECT_EQ(drawing(" ").Count(0), 0);
    EXPECT_GT(Width(Measure(" ", f)), 0);
}

TEST_F(RasterFontTest, RefusesWhatIsNotOneOfItsFonts) {
    const Font f(MakeLogFont(30));
    ASSERT_TRUE(f.ok());
    Canvas c(60, 40, 1);
    const std::vector<BYTE> before = c.store();
    const DRAWMODE dm = Mode();

    std::array<BYTE, sizeof(RASTERFONT)> garbage{};
    garbage.fill(0x41);
    // Each altered copy differs from a valid font in a single field, so the device, key and serial
    // checks are each tested on their own.
    RASTERFONT deviceLike = f.rf();
    deviceLike.fi.dfDevice = 0x100;
    RASTERFONT badKey = f.rf();
    badKey.rfKey = 0x7777;
    RASTERFONT badSerial = f.rf();
    badSerial.rfSerial = static_cast<uint16_t>(badSerial.rfSerial + 1);
    for (const void* font :
         {static_cast<const void*>(nullptr), static_cast<const void*>(garbage.data()),
          static_cast<const void*>(&deviceLike), static_cast<const void*>(&badKey),
          static_cast<const void*>(&badSerial)}) {
        EXPECT_EQ(DMSTRBLT(c.bm(), 5, 5, nullptr, "ab", 2, font, &dm, nullptr), 0x80000000u);
        EXPECT_EQ(DMSTRBLT(c.bm(), 5, 5, nullptr, "ab", -2, font, &dm, nullptr), 0x80000000u);
        // A refused delete must leave the cache reference of f alone, since the destructor of f
        // still has to release it.
        EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, font, nullptr, nullptr), 0u);
    }
    // Drawing needs a bitmap and a draw mode; measuring neither.
    BITMAP notMono = *c.bm();
    notMono.bmBitsPixel = 4;
    // An unusable bitmap or a missing draw mode gives 0, unlike the 0x80000000 returned for a font
    // that is not recognized.
    EXPECT_EQ(DMSTRBLT(&notMono, 5, 5, nullptr, "ab", 2, f.ptr(), &dm, nullptr), 0u);
    EXPECT_EQ(DMSTRBLT(nullptr, 5, 5, nullptr, "ab", 2, f.ptr(), &dm, nullptr), 0u);
    EXPECT_EQ(DMSTRBLT(c.bm(), 5, 5, nullptr, "ab", 2, f.ptr(), nullptr, nullptr), 0u);
    EXPECT_EQ(DMSTRBLT(nullptr, 5, 5, nullptr, "ab", -2, f.ptr(), nullptr, nullptr),
              Measure("ab", f));
    EXPECT_EQ(c.store(), before);
}

TEST_F(RasterFontTest, EqualRequestsShareACacheEntryUntilTheLastDelete) {
    const int start = RasterFontCacheEntries();
    const LOGFONT lf = MakeLogFont(44, "Courier", FW_BOLD);
    // Plain objects are used here instead of Font because the test chooses when each reference is
    // released and then keeps using the stale objects.
    RASTERFONT a{}, b{}, other{};
    ASSERT_NE(DMREALIZEOBJECT(nullptr, OBJ_FONT, &lf, &a, nullptr), 0u);
    ASSERT_NE(DMREALIZEOBJECT(nullptr, OBJ_FONT, &lf, &b, nullptr), 0u);
    // Byte equality includes the key and serial, so either object leads to the same cache entry.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the same request, the same physical font";
    EXPECT_EQ(RasterFontCacheEntries(), start + 1);
    const LOGFONT taller = MakeLogFont(45, "Courier", FW_BOLD);
    ASSERT_NE(DMREALIZEOBJECT(nullptr, OBJ_FONT, &taller, &other, nullptr), 0u);
    EXPECT_EQ(RasterFontCacheEntries(), start + 2);
    EXPECT_NE(Value(other.rfKey), Value(a.rfKey));

    Canvas first(200, 50, 1);
    DrawWith(first, 3, 3, "Cache", &a, Mode());
    ASSERT_GT(first.Count(0), 0);

    // Deleting one of two leaves the entry to the other.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &a, nullptr, nullptr), 1u);
    // The count is unchanged because b still holds the shared entry, and the taller font has its
    // own.
    EXPECT_EQ(RasterFontCacheEntries(), start + 2);
    Canvas second(200, 50, 1);
    DrawWith(second, 3, 3, "Cache", &b, Mode());
    EXPECT_EQ(second.Dots(), first.Dots());

    // The last delete (the object given in the output's place) frees it;
    // the objects are stale from then on, and a second delete does nothing.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, nullptr, &b, nullptr), 1u);
    EXPECT_EQ(RasterFontCacheEntries(), start + 1);
    const DRAWMODE dm = Mode();
    EXPECT_EQ(DMSTRBLT(second.bm(), 3, 3, nullptr, "C", 1, &b, &dm, nullptr), 0x80000000u);
    // Object a went stale together with b, although it was deleted earlier: until the last
    // reference went, its bytes still matched a live entry.
    EXPECT_EQ(DMSTRBLT(second.bm(), 3, 3, nullptr, "C", -1, &a, &dm, nullptr), 0x80000000u);
    // Only the call that really releases a reference returns 1. The repeated delete returns 0 and
    // leaves the count as it was.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &b, nullptr, nullptr), 0u);
    EXPECT_EQ(RasterFontCacheEntries(), start + 1);

    // Realized again, the font draws the same dots.
    RASTERFONT again{};
    ASSERT_NE(DMREALIZEOBJECT(nullptr, OBJ_FONT, &lf, &again, nullptr), 0u);
    // The count covers the taller font and the newly built entry.
    EXPECT_EQ(RasterFontCacheEntries(), start + 2);
    Canvas third(200, 50, 1);
    DrawWith(third, 3, 3, "Cache", &again, Mode());
    EXPECT_EQ(third.Dots(), first.Dots());
    EXPECT_EQ(DMSTRBLT(third.bm(), 3, 3, nullptr, "C", -1, &b, &dm, nullptr), 0x80000000u)
        << "an old object does not reach the new entry";

    // Nothing releases these plain objects automatically, so both are deleted here before TearDown
    // compares the cache count.
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &again, nullptr, nullptr), 1u);
    EXPECT_EQ(DMREALIZEOBJECT(nullptr, -OBJ_FONT, &other, nullptr, nullptr), 1u);
    EXPECT_EQ(RasterFontCacheEntries(), start);
}

}  // namespace
