// The PNG, JPEG, TIFF and netpbm readers, on fixtures written with the
// formats' own libraries (and by hand for netpbm).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <png.h>
#include <sys/stat.h>
#include <string>
#include <tiffio.h>
#include <unistd.h>
#include <vector>

#include "host/documents/documents.h"
#include "host/documents/readers.h"
#include "tests/host/documents/fixtures.h"
#include "tests/support/test_support.h"
// After the platform's TRUE and FALSE, which jpeglib.h would define as macros;
// it needs size_t and FILE declared before it.
#include <jpeglib.h>

using documents::Page;
using documents::PixelFormat;
using documents::ReadResult;

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

documents::Bytes AsBytes(const std::string& s) {
    return std::make_shared<std::vector<uint8_t>>(s.begin(), s.end());
}

// Every page of a document, or the first error.
struct Read {
    std::vector<Page> pages;
    std::string error;
};

Read ReadAll(const std::string& bytes, const std::string& name = "fixture") {
    Read r;
    auto source = documents::OpenPages(AsBytes(bytes), name, documents::Options{}, &r.error);
    if (!source) return r;
    for (;;) {
        Page page;
        ReadResult result = source->Next(&page, &r.error);
        if (result == ReadResult::kEnd) break;
        if (result == ReadResult::kError) {
            r.pages.clear();
            break;
        }
        r.pages.push_back(page);
    }
    return r;
}

bool MonoBlack(const Page& page, int x, int y) {
    return (page.Row(y)[x / 8] & (0x80 >> (x % 8))) == 0;
}

// The dots of a black-and-white test pattern: a checkerboard of 3-dot cells
// with a solid first row.
bool PatternBlack(int x, int y) { return y == 0 || ((x / 3) + (y / 3)) % 2 == 0; }

void ExpectPattern(const Page& page, int width, int height) {
    ASSERT_EQ(page.format(), PixelFormat::kMono1);
    ASSERT_EQ(page.width(), width);
    ASSERT_EQ(page.height(), height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) wrong += MonoBlack(page, x, y) != PatternBlack(x, y);
    }
    EXPECT_EQ(wrong, 0);
}

// Packed rows of the pattern, a set bit meaning black when inkIsOne.
Rows PatternBits(int width, int height, bool inkIsOne) {
    Rows rows(height, std::vector<uint8_t>((width + 7) / 8, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PatternBlack(x, y) == inkIsOne) {
                rows[y][x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return rows;
}

// --- PNG ---------------------------------------------------------------------

// One row of grey values as a page of the given channels' bytes.
Rows Repeat(const std::vector<uint8_t>& row, int height) { return Rows(height, row); }

TEST(PngReader, GreyColourAndAlphaBecomeLuminanceOverWhite) {
    struct Case {
        const char* what;
        PngImage image;
        std::vector<uint8_t> grey;  // the page's first row
    };
    std::vector<Case> cases = {
        {"grey 8", {3, 2, PNG_COLOR_TYPE_GRAY, 8, Repeat({0, 100, 255}, 2)}, {0, 100, 255}},
        {"grey 16",
         {2, 2, PNG_COLOR_TYPE_GRAY, 16, Repeat({0x40, 0x00, 0xFF, 0xFF}, 2)},
         {64, 255}},
        {"grey 4", {2, 2, PNG_COLOR_TYPE_GRAY, 4, Repeat({0x0F}, 2)}, {0, 255}},
        {"grey + alpha",
         {3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Repeat({0, 255, 0, 0, 0, 128}, 2)},
         {0, 255, 127}},
        {"RGB",
         {3, 2, PNG_COLOR_TYPE_RGB, 8, Repeat({255, 0, 0, 0, 255, 0, 0, 0, 255}, 2)},
         {77, 149, 29}},
        {"RGBA",
         {2, 2, PNG_COLOR_TYPE_RGBA, 8, Repeat({0, 0, 0, 0, 255, 255, 255, 255}, 2)},
         {255, 255}},
        {"interlaced grey",
         {3, 9, PNG_COLOR_TYPE_GRAY, 8, Repeat({10, 20, 30}, 9), 0, true},
         {10, 20, 30}},
    };
    PngImage palette{3, 2, PNG_COLOR_TYPE_PALETTE, 8, Repeat({0, 1, 2}, 2)};
    palette.palette = {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}};
    palette.paletteAlpha = {255, 255, 0};  // the third colour transparent
    cases.push_back({"palette with transparency", palette, {0, 255, 255}});
    for (const Case& c : cases) {
        Read r = ReadAll(WritePng(c.image));
        ASSERT_EQ(r.pages.size(), 1u) << c.what << ": " << r.error;
        const Page& page = r.pages[0];
        EXPECT_EQ(page.format(), PixelFormat::kGrey8) << c.what;
        ASSERT_EQ(page.width(), static_cast<int>(c.grey.size())) << c.what;
        EXPECT_EQ(page.height(), c.image.height) << c.what;
        for (int y = 0; y < page.height(); ++y) {
            EXPECT_EQ(std::vector<uint8_t>(page.Row(y), page.Row(y) + page.width()), c.grey)
                << c.what << " row " << y;
        }
        EXPECT_EQ(page.xDpi(), 0) << c.what;
    }
}

TEST(PngReader, OneBitImagesPassDotForDotWithTheirResolution) {
    for (bool interlace : {false, true}) {
        PngImage image{21, 13, PNG_COLOR_TYPE_GRAY, 1, PatternBits(21, 13, false), 300, interlace};
        Read r = ReadAll(WritePng(image));
        ASSERT_EQ(r.pages.size(), 1u) << r.error;
        ExpectPattern(r.pages[0], 21, 13);
        EXPECT_NEAR(r.pages[0].xDpi(), 300, 0.01);
        EXPECT_NEAR(r.pages[0].yDpi(), 300, 0.01);
    }
}

// How far the process's resident memory rises above where it was while
// `run` runs, in kilobytes; -1 where the system cannot tell.
long PeakGrowthKb(const std::function<void()>& run) {
    auto status = [](const char* key) {
        std::FILE* f = std::fopen("/proc/self/status", "r");
        long kb = -1;
        char line[256];
        while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr)
            if (std::strncmp(line, key, std::strlen(key)) == 0)
                kb = std::atol(line + std::strlen(key));
        if (f != nullptr) std::fclose(f);
        return kb;
    };
    // Writing 5 sets the peak back to what the process holds now.
    const int clear = open("/proc/self/clear_refs", O_WRONLY);
    const bool reset = clear >= 0 && write(clear, "5", 1) == 1;
    if (clear >= 0) close(clear);
    const long before = status("VmRSS:");
    if (!reset || before < 0) return -1;
    run();
    const long peak = status("VmHWM:");
    return peak < 0 ? -1 : peak - before;
}

TEST(PngReader, AChunkStatingGigabytesTakesNoRoomForThem) {
    // A chunk after the header that states 1.7 GB, and the file ends. libpng
    // makes room for the whole of some chunks before it reads them.
    const std::string png =
        WritePng({16, 16, PNG_COLOR_TYPE_GRAY, 8, Repeat(std::vector<uint8_t>(16, 7), 16)});
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "prVt"}) {
        const std::string bytes = png.substr(0, 33) + std::string("\x69\x7A\x80\x20", 4) + type;
        Read r;
        const long kb = PeakGrowthKb([&] { r = ReadAll(bytes, "huge.png"); });
        if (kb < 0) GTEST_SKIP() << "the system does not tell a process's peak memory";
        EXPECT_TRUE(r.pages.empty()) << type;
        EXPECT_EQ(r.error.rfind("huge.png: ", 0), 0u) << type << ": " << r.error;
        EXPECT_LT(kb, 64 * 1024) << type << ": kilobytes taken";
    }
}

// --- JPEG --------------------------------------------------------------------

// A 64 x 64 picture: the left half black, the right half one colour.
std::vector<uint8_t> HalfAndHalf(bool colour, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (colour) {
                pixels.insert(pixels.end(), {x < 32 ? uint8_t{0} : r, x < 32 ? uint8_t{0} : g,
                                             x < 32 ? uint8_t{0} : b});
            } else {
                pixels.push_back(x < 32 ? 0 : r);
            }
        }
    }
    return pixels;
}

TEST(JpegReader, GreyAndColourBecomeLuminanceWithTheirDensity) {
    struct Case {
        const char* what;
        bool colour;
        uint8_t r, g, b;
        int unit, density;
        double dpi;
        int grey;
    };
    const Case cases[] = {
        {"grey, dots per inch", false, 200, 0, 0, 1, 200, 200, 200},
        {"colour, dots per cm", true, 0, 0, 255, 2, 100, 254, 29},
        {"colour, aspect only", true, 255, 255, 255, 0, 1, 0, 255},
    };
    for (const Case& c : cases) {
        Read r = ReadAll(
            WriteJpeg(64, 64, c.colour, HalfAndHalf(c.colour, c.r, c.g, c.b), c.unit, c.density));
        ASSERT_EQ(r.pages.size(), 1u) << c.what << ": " << r.error;
        const Page& page = r.pages[0];
        EXPECT_EQ(page.format(), PixelFormat::kGrey8);
        ASSERT_EQ(page.width(), 64);
        ASSERT_EQ(page.height(), 64);
        EXPECT_NEAR(page.xDpi(), c.dpi, 0.01) << c.what;
        EXPECT_NEAR(page.yDpi(), c.dpi, 0.01) << c.what;
        // Away from the edge, where the compression rings.
        EXPECT_NEAR(page.Row(20)[8], 0, 4) << c.what;
        EXPECT_NEAR(page.Row(40)[56], c.grey, 4) << c.what;
    }
}

// --- TIFF --------------------------------------------------------------------

TEST(TiffReader, EveryPageOfAMultiPageFileWithFaxAndGrey) {
    std::vector<TiffPage> pages = {
        {37, 29, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, PatternBits(37, 29, true),
         204},
        {37, 29, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3, PatternBits(37, 29, true), 80,
         RESUNIT_CENTIMETER},
        {37, 29, 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, PatternBits(37, 29, false)},
        {3, 5, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, Repeat({0, 90, 255}, 5), 150},
        {2, 5, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_DEFLATE, Repeat({255, 0, 0, 255, 255, 255}, 5)},
        {2, 5, 8, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_PACKBITS, Repeat({0, 255}, 5)},
    };
    Read r = ReadAll(WriteTiff(pages));
    ASSERT_EQ(r.pages.size(), pages.size()) << r.error;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        ExpectPattern(r.pages[i], 37, 29);
    }
    EXPECT_NEAR(r.pages[0].xDpi(), 204, 0.01);
    EXPECT_NEAR(r.pages[1].yDpi(), 203.2, 0.01);
    EXPECT_EQ(r.pages[2].xDpi(), 0);
    const std::vector<std::vector<uint8_t>> grey = {{0, 90, 255}, {77, 255}, {255, 0}};
    for (int i = 3; i < 6; ++i) {
        const Page& page = r.pages[i];
        ASSERT_EQ(page.format(), PixelFormat::kGrey8) << i;
        for (int y = 0; y < page.height(); ++y) {
            EXPECT_EQ(std::vector<uint8_t>(page.Row(y), page.Row(y) + page.width()), grey[i - 3])
                << "page " << i + 1 << " row " << y;
        }
    }
    EXPECT_NEAR(r.pages[3].xDpi(), 150, 0.01);
}

TEST(TiffReader, PagesCanBePassedOver) {
    std::vector<TiffPage> pages = {
        {3, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, Repeat({0, 0, 0}, 4)},
        {3, 4, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, Repeat({9, 9, 9}, 4)},
    };
    std::string error;
    auto source = documents::OpenPages(AsBytes(WriteTiff(pages)), "two.tif", {}, &error);
    ASSERT_TRUE(source) << error;
    ASSERT_EQ(source->Skip(&error), ReadResult::kPage) << error;
    Page page;
    ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    EXPECT_EQ(page.Row(0)[0], 9);
    EXPECT_EQ(source->Next(&page, &error), ReadResult::kEnd);
}

// --- netpbm ------------------------------------------------------------------

TEST(NetpbmReader, EveryKindAndEveryImageOfAFile) {
    std::string p4 = "P4\n# comment\n10 2\n";
    p4 += std::string("\xC0\x40\x00\xFF", 4);  // PBM: a set bit is black
    struct Case {
        const char* what;
        std::string bytes;
        PixelFormat format;
        std::vector<uint8_t> first;  // first row: grey, or 1 for black dots
    };
    const Case cases[] = {
        {"P1", "P1\n# c\n5 2\n1 0 1 1 0\n00000\n", PixelFormat::kMono1, {1, 0, 1, 1, 0}},
        {"P4", p4, PixelFormat::kMono1, {1, 1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"P2 maxval 15", "P2 3 1 15 0 15 5\n", PixelFormat::kGrey8, {0, 255, 85}},
        {"P5", std::string("P5 3 1 255\n\x00\x80\xFF", 14), PixelFormat::kGrey8, {0, 128, 255}},
        {"P5 16-bit",
         std::string("P5 2 1 65535\n\xFF\xFF\x80\x00", 17),
         PixelFormat::kGrey8,
         {255, 128}},
        {"P3", "P3 2 1 255 255 0 0 255 255 255\n", PixelFormat::kGrey8, {77, 255}},
        {"P6",
         std::string("P6 2 1 255\n\x00\xFF\x00\x00\x00\xFF", 17),
         PixelFormat::kGrey8,
         {149, 29}},
    };
    for (const Case& c : cases) {
        Read r = ReadAll(c.bytes);
        ASSERT_EQ(r.pages.size(), 1u) << c.what << ": " << r.error;
        const Page& page = r.pages[0];
        ASSERT_EQ(page.format(), c.format) << c.what;
        ASSERT_EQ(page.width(), static_cast<int>(c.first.size())) << c.what;
        for (int x = 0; x < page.width(); ++x) {
            int got = c.format == PixelFormat::kMono1 ? MonoBlack(page, x, 0) : page.Row(0)[x];
            EXPECT_EQ(got, c.first[x]) << c.what << " dot " << x;
        }
    }
    // Three images in one file are three pages.
    std::string all;
    for (int i : {1, 3, 6}) all += cases[i].bytes;
    Read r = ReadAll(all + "\n");
    ASSERT_EQ(r.pages.size(), 3u) << r.error;
    EXPECT_EQ(r.pages[0].format(), PixelFormat::kMono1);
    EXPECT_EQ(r.pages[2].Row(0)[1], 29);
}

TEST(NetpbmReader, ALargeRawBitmapIsReadWhole) {
    // A Letter page at 360 dpi, every other row black.
    constexpr int kWidth = 3060, kHeight = 3960;
    std::string bytes = "P4\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n";
    size_t rowBytes = (kWidth + 7) / 8;
    for (int y = 0; y < kHeight; ++y) bytes.append(rowBytes, y % 2 ? '\0' : '\xFF');
    Read r = ReadAll(bytes);
    ASSERT_EQ(r.pages.size(), 1u) << r.error;
    EXPECT_TRUE(MonoBlack(r.pages[0], kWidth - 1, kHeight - 2));
    EXPECT_FALSE(MonoBlack(r.pages[0], kWidth - 1, kHeight - 1));
}

// Storage a reader fills itself holds every row and the room after them,
// whether it is small, mapped on huge pages whole, or with a rest in small
// pages; large storage starts at a huge-page boundary.
TEST(Page, StorageForRowsHoldsEveryRowWhateverItsSize) {
    constexpr size_t kMegabyte = size_t{1} << 20;
    // Rows of 1 KB: under 1 MB, 1.5 MB (one huge page), 2 MB and a little
    // (one, and small pages), 2.5 MB and 4 MB and a little.
    for (const size_t rows : {100, 1023, 1536, 2048, 2560, 4097}) {
        SCOPED_TRACE(rows);
        Page page = Page::ForRows(1000, static_cast<int>(rows), PixelFormat::kGrey8, 1024, 32);
        ASSERT_EQ(page.stride(), 1024u);
        const size_t bytes = rows * 1024 + 32;
        uint8_t* p = page.Row(0);
        for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(i * 7 + i / 4096);
        size_t wrong = 0;
        for (size_t i = 0; i < bytes; ++i) wrong += p[i] != static_cast<uint8_t>(i * 7 + i / 4096);
        EXPECT_EQ(wrong, 0u);
        EXPECT_TRUE(bytes < kMegabyte || reinterpret_cast<uintptr_t>(p) % (2 * kMegabyte) == 0);
    }
}

// A raw bitmap file read straight into its page gives the page its bytes
// give, byte for byte with the padding, whatever the padding bits of its
// rows hold, and knows which rows hold ink.
TEST(NetpbmReader, ARawBitmapFileReadStraightIsThePageItsBytesMake) {
    TempDir dir;
    struct Case {
        int width, height;
        const char* header;  // between "P4" and the width
        const char* after;   // after the last row
    };
    const Case cases[] = {
        {1, 3, "\n", ""},
        {7, 5, " ", "\n"},
        {8, 4, "\n# made by hand\n", ""},
        {9, 6, "\t", "\n\n"},
        {16, 3, "\n", ""},
        {17, 9, "\r\n", " \r\n"},
        {40, 2, "\n", ""},
        {264, 5, "\n", ""},
        {300, 3, "\n", "\n"},
        {520, 4, "\n", ""},
        {3060, 1400, "\n# a page\n", "\n"},  // more than two of the pieces read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const size_t rowBytes = (static_cast<size_t>(c.width) + 7) / 8;
        std::string bytes = std::string("P4") + c.header + std::to_string(c.width) + " " +
                            std::to_string(c.height) + "\n";
        // Rows of noise with the padding bits set, a white row and a row
        // whose only black bits are padding, one black dot in the last column.
        std::vector<bool> ink(static_cast<size_t>(c.height));
        for (int y = 0; y < c.height; ++y) {
            std::string row(rowBytes, '\0');
            if (y % 3 == 0) {
                for (size_t i = 0; i < rowBytes; ++i)
                    row[i] = static_cast<char>(((y + 1) * 151 + i * 29) | 1);
            } else if (y % 3 == 1) {
                row[rowBytes - 1] = static_cast<char>(0xFF >> (c.width % 8 == 0 ? 8 : c.width % 8));
            } else {
                row[rowBytes - 1] = static_cast<char>(0x80 >> ((c.width - 1) % 8));
            }
            for (int x = 0; x < c.width; ++x)
                ink[y] = ink[y] || (row[x / 8] & (0x80 >> (x % 8))) != 0;
            bytes += row;
        }
        bytes += c.after;
        const std::string path = dir.File("image.pbm");
        WriteHostFile(path, bytes);
        Page page;
        ASSERT_TRUE(documents::ReadPbmFile(path, {}, &page));
        Read read = ReadAll(bytes);
        ASSERT_EQ(read.pages.size(), 1u) << read.error;
        const Page& expected = read.pages[0];
        ASSERT_EQ(page.format(), PixelFormat::kMono1);
        ASSERT_EQ(page.width(), c.width);
        ASSERT_EQ(page.height(), c.height);
        ASSERT_EQ(page.stride(), expected.stride());
        EXPECT_EQ(page.stride() % 2, 0u);
        ASSERT_TRUE(page.inkRows());
        ASSERT_TRUE(expected.inkRows());
        for (int y = 0; y < c.height; ++y) {
            EXPECT_EQ(std::memcmp(page.Row(y), expected.Row(y), page.stride()), 0) << "row " << y;
            EXPECT_EQ(page.RowWhite(y), !ink[y]) << "row " << y;
            EXPECT_EQ(expected.RowWhite(y), !ink[y]) << "row " << y;
        }
    }
}

// Anything but a regular file of one raw bitmap is left to the readers,
// which read it whole and refuse it if they must: nothing is held.
TEST(NetpbmReader, OnlyAFileOfOneRawBitmapIsReadStraight) {
    TempDir dir;
    const std::string p4 = std::string("P4 8 2\n\x81\x7E", 9);
    const std::pair<const char*, std::string> files[] = {
        {"plain", "P1 2 1 1 0\n"},
        {"grey", std::string("P5 2 1 255\n\x00\xFF", 13)},
        {"two images", p4 + p4},
        {"junk after it", p4 + "junk"},
        {"a long blank tail", p4 + std::string(5000, '\n')},
        {"cut short", p4.substr(0, p4.size() - 1)},
        {"cut in its header", "P4 8"},
        {"a header past its first 4 KB", "P4\n#" + std::string(5000, 'c') + "\n8 2\n\x81\x7E"},
        {"too large to print", "P4 100000 100000\n"},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : files) {
        const std::string path = dir.File(name);
        WriteHostFile(path, bytes);
        Page page(4, 4, PixelFormat::kMono1);
        EXPECT_FALSE(documents::ReadPbmFile(path, {}, &page)) << name;
        EXPECT_TRUE(page.empty()) << name;
    }
    // The long header is still a good image to the reader.
    EXPECT_EQ(ReadAll(ReadHostFile(dir.File("a header past its first 4 KB"))).pages.size(), 1u);
    Page page;
    // A FIFO is not even opened (its writer would be let through), nor is a
    // directory; a missing file is not there to read.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(documents::ReadPbmFile(fifo, {}, &page));
    EXPECT_FALSE(documents::ReadPbmFile(dir.path(), {}, &page));
    EXPECT_FALSE(documents::ReadPbmFile(dir.File("missing.pbm"), {}, &page));
    // A file over the input limit is not read either.
    const std::string big = dir.File("big.pbm");
    WriteHostFile(big, "P4 8 1\n");
    ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(documents::kMaxInputBytes) + 1), 0);
    EXPECT_FALSE(documents::ReadPbmFile(big, {}, &page));
    // Nor one larger than the options allow.
    WriteHostFile(big, p4);
    documents::Options small;
    small.maxPageDots = 15;
    EXPECT_FALSE(documents::ReadPbmFile(big, small, &page));
    EXPECT_TRUE(documents::ReadPbmFile(big, {}, &page));
    EXPECT_EQ(page.Row(1)[0], 0x81);
}

// --- refusals ----------------------------------------------------------------

TEST(Readers, TruncatedAndCorruptFilesAreRefusedNamingTheFile) {
    std::string png =
        WritePng({16, 16, PNG_COLOR_TYPE_GRAY, 8, Repeat(std::vector<uint8_t>(16, 7), 16)});
    std::string badCrc = png;
    badCrc[40] ^= 0x55;  // inside the image data: its checksum no longer matches
    std::string jpeg = WriteJpeg(64, 64, false, HalfAndHalf(false, 200, 0, 0));
    std::string badJpeg = jpeg;
    size_t frame = badJpeg.find("\xFF\xC0");  // the frame header: its width becomes 0
    ASSERT_NE(frame, std::string::npos);
    badJpeg[frame + 7] = badJpeg[frame + 8] = 0;
    std::string tiff = WriteTiff(
        {{37, 29, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, PatternBits(37, 29, true)},
         {3, 5, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, Repeat({0, 90, 255}, 5)}});
    std::string badTiff = tiff;
    badTiff[4] = '\x7F';  // the first directory's offset points past the end
    std::string p6 = std::string("P6 2 2 255\n", 11) + std::string(12, '\x10');
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"PNG cut in half", png.substr(0, png.size() / 2)},
        {"PNG cut in its header", png.substr(0, 20)},
        {"PNG with a bad checksum", badCrc},
        {"JPEG cut in half", jpeg.substr(0, jpeg.size() / 2)},
        {"JPEG cut in its header", jpeg.substr(0, 30)},
        {"JPEG with a corrupt frame header", badJpeg},
        {"TIFF cut in half", tiff.substr(0, tiff.size() / 2)},
        {"TIFF header only", tiff.substr(0, 8)},
        {"TIFF with a wild offset", badTiff},
        {"P6 cut short", p6.substr(0, p6.size() - 1)},
        {"P4 cut in its header", "P4\n16"},
        {"P5 maxval 0", "P5 1 1 0\n\x01"},
        {"P1 with a bad sample", "P1 2 1 0 7\n"},
        {"P3 sample above maxval", "P3 1 1 10 11 0 0\n"},
        {"P5 too large", "P5 100000 100000 255\n"},
        {"P4 followed by junk", std::string("P4 8 1\n\x00", 8) + "junk"},
    };
    for (const Case& c : cases) {
        Read r = ReadAll(c.bytes, "broken.file");
        EXPECT_TRUE(r.pages.empty()) << c.what;
        EXPECT_EQ(r.error.rfind("broken.file: ", 0), 0u) << c.what << ": " << r.error;
        EXPECT_GT(r.error.size(), std::string("broken.file: ").size() + 8) << c.what;
    }
}

TEST(Readers, WhatNoReaderTakesIsRefusedSayingWhatItSeemsToBe) {
    std::string elf = ReadHostFile("/proc/self/exe");
    struct Case {
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {elf, "it seems to be an ELF executable"},
        {"%!PS-Adobe-3.0\n", "PostScript (no interpreter is linked)"},
        {"hello\n", "text (UTF-8)"},
        {"", "an empty file"},
    };
    for (const Case& c : cases) {
        Read r = ReadAll(c.bytes, "in.bin");
        EXPECT_TRUE(r.pages.empty());
        EXPECT_EQ(r.error.rfind("in.bin: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

TEST(Readers, InputIsReadWholeUpToItsLimit) {
    TempDir dir;
    std::string path = dir.File("image.pbm");
    WriteHostFile(path, "P1 2 1 1 0\n");
    std::string error;
    auto source = documents::OpenPages(path, {}, &error);
    ASSERT_TRUE(source) << error;
    Page page;
    ASSERT_EQ(source->Next(&page, &error), ReadResult::kPage) << error;
    EXPECT_TRUE(MonoBlack(page, 0, 0));

    EXPECT_FALSE(documents::OpenPages(dir.File("missing.png"), {}, &error));
    EXPECT_EQ(error, dir.File("missing.png") + ": No such file or directory");
    EXPECT_FALSE(documents::OpenPages(dir.path(), {}, &error));
    EXPECT_EQ(error, dir.path() + ": is a directory");

    // Standard input: a pipe, read to its end.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string pbm = "P1 3 1 0 0 1\n";
    ASSERT_EQ(write(ends[1], pbm.data(), pbm.size()), static_cast<ssize_t>(pbm.size()));
    close(ends[1]);
    std::vector<uint8_t> piped;
    EXPECT_TRUE(documents::ReadDescriptor(ends[0], "-", &piped, &error)) << error;
    close(ends[0]);
    EXPECT_EQ(std::string(piped.begin(), piped.end()), pbm);

    // A sparse file one byte over the limit is refused without reading it.
    std::string big = dir.File("big.pdf");
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(documents::kMaxInputBytes) + 1), 0);
    close(fd);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(documents::ReadInput(big, &bytes, &error));
    EXPECT_EQ(error, big + ": larger than 256 MB, the most that is read");
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
