/*
 * Checks how Detect sorts raw bytes into a kind and a description, with no file name to go by. One
 * table of byte strings covers the kinds, the running test program serves as the ELF sample, and
 * the last test pins which kinds IsPageImage accepts. The tests share no state, only the helper
 * that hands a string to Detect.
 */
#include "host/documents/detect.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using documents::Detect;
using documents::Kind;

namespace {

// The length goes along with the pointer, so zero bytes inside the string count and an empty
// string arrives as size 0.
documents::Detection Of(const std::string& bytes) {
    return Detect(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(Detect, KindsFromTheirBytes) {
    struct Case {
        // A bare literal stops at its first zero byte: the PNG row passes just its 8-byte
        // signature and the JPEG row four bytes. A row that needs the bytes after a zero must
        // state its length.
        std::string bytes;
        Kind kind;
        const char* description;
    };
    const Case cases[] = {
        {"%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", Kind::kPdf, "a PDF document"},
        {std::string(300, '\0') + "%PDF-1.7\n", Kind::kPdf, "a PDF document"},
        {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", Kind::kPng, "a PNG image"},
        {"\xFF\xD8\xFF\xE0\0\x10JFIF", Kind::kJpeg, "a JPEG image"},
        {std::string("II*\0\x08\0\0\0", 8), Kind::kTiff, "a TIFF image"},
        {std::string("MM\0*\0\0\0\x08", 8), Kind::kTiff, "a TIFF image"},
        {"P1\n2 1\n0 1\n", Kind::kNetpbm, "a plain PBM image"},
        {"P2 # grey\n2 1 255\n0 9\n", Kind::kNetpbm, "a plain PGM image"},
        {"P3\n1 1\n255\n1 2 3\n", Kind::kNetpbm, "a plain PPM image"},
        {"P4\n8 1\n\x81", Kind::kNetpbm, "a PBM image"},
        {"P5\n1 1\n255\n\x80", Kind::kNetpbm, "a PGM image"},
        {"P6\n1 1\n255\n\x01\x02\x03", Kind::kNetpbm, "a PPM image"},
        {"%!PS-Adobe-3.0\n", Kind::kPostScript, "PostScript (no interpreter is linked)"},
        {"\xC5\xD0\xD3\xC6\x20\0\0\0", Kind::kPostScript, "PostScript (no interpreter is linked)"},
        {std::string("\x1F\x8B\x08\0", 4), Kind::kOther, "gzip-compressed data"},
        {std::string("PK\x03\x04\x14\0", 6), Kind::kOther, "a ZIP archive (or an office document)"},
        {std::string("GIF89a\x01\0\x01\0", 10), Kind::kOther, "a GIF image (not supported)"},
        {"", Kind::kEmpty, "an empty file"},
        // Text: the netpbm and BMP magic letters at the start of a sentence
        // do not make an image.
        {"P1 is the first point.\n", Kind::kText, "text (UTF-8)"},
        {"BMW\tmodels\r\n\f", Kind::kText, "text (UTF-8)"},
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9 \xE2\x82\xAC 5\n",
         Kind::kText, "text (UTF-8)"},
        {"caf\xE9 \x93quoted\x94\n", Kind::kText, "text (Latin-1)"},
        // Control bytes other than tab, CR, LF and FF are not text.
        {"\x1B@hello\n", Kind::kOther, "text with control characters (not printed as text)"},
        {std::string("abc\0def", 7), Kind::kOther, "binary data of no kind that can be printed"},
        // Overlong UTF-8 and a cut sequence fall back to Latin-1.
        {"\xC0\xAF", Kind::kText, "text (Latin-1)"},
        {"ok \xE2\x82", Kind::kText, "text (Latin-1)"},
    };
    for (const Case& c : cases) {
        documents::Detection d = Of(c.bytes);
        EXPECT_EQ(d.kind, c.kind) << c.description << " from \"" << c.bytes << "\"";
        EXPECT_EQ(d.description, c.description) << "from \"" << c.bytes << "\"";
    }
    EXPECT_TRUE(Of("plain\n").utf8);
    // E9 would open a three-byte UTF-8 sequence, but a newline follows it, so the flag must be
    // false.
    EXPECT_FALSE(Of("caf\xE9\n").utf8);
}

TEST(Detect, AnElfProgramIsNamed) {
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unreadable file leaves bytes empty; stopping here also keeps the writes to object[16] and
    // object[17] in range.
    ASSERT_GT(bytes.size(), 1000u);
    documents::Detection d = Of(bytes);
    EXPECT_EQ(d.kind, Kind::kOther);
    EXPECT_NE(d.description.find("an ELF executable"), std::string::npos) << d.description;
    // 64 bytes is the size of a 64-bit ELF header, so the verdict on an object file has to come
    // from the header alone.
    std::string object = bytes.substr(0, 64);
    object[16] = 1;  // e_type ET_REL, little-endian
    object[17] = 0;
    EXPECT_EQ(Of(object).description, "an ELF object file");
}

TEST(Detect, OnlyTheReadersKindsArePageImages) {
    // The two lists are kept by hand: a new Kind goes unchecked until it is added to one of them.
    for (Kind kind : {Kind::kPdf, Kind::kPng, Kind::kJpeg, Kind::kTiff, Kind::kNetpbm}) {
        EXPECT_TRUE(documents::IsPageImage(kind));
    }
    for (Kind kind : {Kind::kText, Kind::kPostScript, Kind::kEmpty, Kind::kOther}) {
        EXPECT_FALSE(documents::IsPageImage(kind));
    }
}

}  // namespace
