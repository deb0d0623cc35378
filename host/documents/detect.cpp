#include "host/documents/detect.h"

#include <cstring>

namespace documents {

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length, size_t at = 0) {
    return size >= at + length && std::memcmp(data + at, magic, length) == 0;
}

bool IsBlank(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "P1" to "P6", a blank or a comment, then (after blanks and comments) a digit:
// the start of a width. Text that merely begins with "P1 " is not taken.
bool LooksLikeNetpbm(const uint8_t* data, size_t size) {
    if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') return false;
    if (!IsBlank(data[2]) && data[2] != '#') return false;
    size_t at = 2;
    while (at < size) {
        if (data[at] == '#') {
            while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
        } else if (IsBlank(data[at])) {
            ++at;
        } else {
            break;
        }
    }
    return at < size && data[at] >= '0' && data[at] <= '9';
}

// The control bytes text may hold: tab, line feed, form feed, carriage return.
bool AllowedControl(uint8_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool IsControl(uint8_t c) { return (c < 0x20 && !AllowedControl(c)) || c == 0x7F; }

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF)
// with no control bytes but the allowed ones.
bool IsUtf8Text(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        uint8_t c = data[at];
        if (c < 0x80) {
            if (IsControl(c)) return false;
            ++at;
            continue;
        }
        int length;
        uint32_t code;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        if (size - at < static_cast<size_t>(length)) return false;
        for (int i = 1; i < length; ++i) {
            uint8_t d = data[at + i];
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += static_cast<size_t>(length);
    }
    return true;
}

// Latin-1: any byte but the control bytes of the ASCII range. The range
// 0x80-0x9F is taken too, as Windows-1252 text has its quotes and dashes there.
bool IsLatin1Text(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        if (IsControl(data[i])) return false;
    }
    return true;
}

Detection Make(Kind kind, const char* description) { return Detection{kind, description, false}; }

Detection DescribeElf(const uint8_t* data, size_t size) {
    if (size >= 18) {
        // e_type, in the byte order e_ident[5] names.
        unsigned type = data[5] == 2 ? (data[16] << 8) | data[17] : data[16] | (data[17] << 8);
        switch (type) {
            case 1: return Make(Kind::kOther, "an ELF object file");
            case 3: return Make(Kind::kOther, "an ELF executable (or shared library)");
            case 4: return Make(Kind::kOther, "an ELF core dump");
            default: break;
        }
    }
    return Make(Kind::kOther, "an ELF executable");
}

}  // namespace

bool IsPageImage(Kind kind) {
    return kind == Kind::kPdf || kind == Kind::kPng || kind == Kind::kJpeg || kind == Kind::kTiff ||
           kind == Kind::kNetpbm;
}

Detection Detect(const uint8_t* data, size_t size) {
    if (size == 0) return Make(Kind::kEmpty, "an empty file");
    // A PDF's header may follow some bytes of other matter, within the first 1024.
    for (size_t at = 0; at + 5 <= size && at < 1024; ++at) {
        if (StartsWith(data, size, "%PDF-", 5, at)) return Make(Kind::kPdf, "a PDF document");
    }
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return Make(Kind::kPng, "a PNG image");
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return Make(Kind::kJpeg, "a JPEG image");
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4) ||
        StartsWith(data, size, "II+\0", 4) || StartsWith(data, size, "MM\0+", 4)) {
        return Make(Kind::kTiff, "a TIFF image");
    }
    if (LooksLikeNetpbm(data, size)) {
        static const char* const kNames[] = {"a plain PBM image", "a plain PGM image",
                                             "a plain PPM image", "a PBM image",
                                             "a PGM image",       "a PPM image"};
        return Make(Kind::kNetpbm, kNames[data[1] - '1']);
    }
    if (StartsWith(data, size, "%!", 2) || StartsWith(data, size, "\x04%!", 3) ||
        StartsWith(data, size, "\xC5\xD0\xD3\xC6", 4)) {
        return Make(Kind::kPostScript, "PostScript (no interpreter is linked)");
    }
    if (StartsWith(data, size,
                   "\x7F"
                   "ELF",
                   4))
        return DescribeElf(data, size);

    // Text before the weaker magic numbers below: a letter or two at the start
    // of a text says nothing, and their formats are never all text.
    size_t bom = StartsWith(data, size, "\xEF\xBB\xBF", 3) ? 3 : 0;
    if (IsUtf8Text(data + bom, size - bom)) return Detection{Kind::kText, "text (UTF-8)", true};
    if (IsLatin1Text(data, size)) return Detection{Kind::kText, "text (Latin-1)", false};

    struct Magic {
        const char* bytes;
        size_t length;
        size_t at;
        const char* description;
    };
    static const Magic kOthers[] = {
        {"GIF87a", 6, 0, "a GIF image (not supported)"},
        {"GIF89a", 6, 0, "a GIF image (not supported)"},
        {"BM", 2, 0, "a BMP image (not supported)"},
        {"P7\n", 3, 0, "a PAM image (not supported)"},
        {"\x1F\x8B", 2, 0, "gzip-compressed data"},
        {"BZh", 3, 0, "bzip2-compressed data"},
        {"\xFD"
         "7zXZ\0",
         6, 0, "xz-compressed data"},
        {"\x28\xB5\x2F\xFD", 4, 0, "zstd-compressed data"},
        {"PK\x03\x04", 4, 0, "a ZIP archive (or an office document)"},
        {"7z\xBC\xAF\x27\x1C", 6, 0, "a 7-Zip archive"},
        {"Rar!", 4, 0, "a RAR archive"},
        {"ustar", 5, 257, "a tar archive"},
        {"MZ", 2, 0, "a DOS or Windows executable"},
        {"\xCA\xFE\xBA\xBE", 4, 0, "a Mach-O or Java class file"},
        {"\xCF\xFA\xED\xFE", 4, 0, "a Mach-O executable"},
        {"SQLite format 3\0", 16, 0, "an SQLite database"},
        {"\x1B%-12345X", 9, 0, "a printer job (PJL)"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8, 0, "an old Microsoft Office document"},
    };
    for (const Magic& m : kOthers) {
        if (StartsWith(data, size, m.bytes, m.length, m.at)) {
            return Make(Kind::kOther, m.description);
        }
    }
    if (size >= 12 && StartsWith(data, size, "RIFF", 4) && StartsWith(data, size, "WEBP", 4, 8)) {
        return Make(Kind::kOther, "a WebP image (not supported)");
    }

    if (std::memchr(data, 0, size) == nullptr) {
        return Make(Kind::kOther, "text with control characters (not printed as text)");
    }
    return Make(Kind::kOther, "binary data of no kind that can be printed");
}

}  // namespace documents
