// What a file is, from its bytes alone (never its name).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace documents {

enum class Kind {
    kPdf,
    kPng,
    kJpeg,
    kTiff,
    kNetpbm,      // P1 to P6
    kText,        // UTF-8, or Latin-1 without control bytes
    kPostScript,  // recognised, but no interpreter is linked
    kEmpty,
    kOther,  // binaries and formats no reader takes
};

struct Detection {
    Kind kind = Kind::kOther;
    // For a person: "a PNG image", "an ELF executable",
    // "PostScript (no interpreter is linked)".
    std::string description;
    bool utf8 = false;  // text: read as UTF-8 (else Latin-1)
};

// Looks at the whole of the bytes: text is text only if every byte is.
Detection Detect(const uint8_t* data, size_t size);

// Whether the kind is one the page readers take.
bool IsPageImage(Kind kind);

}  // namespace documents
