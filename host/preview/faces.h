// The outline faces the resident fonts are drawn in, loaded with FreeType
// and handed to cairo, and the code pages' characters.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

// How one printer code is drawn: the glyph, and where its outline lies,
// in ems from the origin on the baseline (y up).
struct FaceGlyph {
    unsigned long index = 0;
    double advance = 0;                               // ems
    double left = 0, right = 0, bottom = 0, top = 0;  // ink box, ems; all 0 without ink
};

class OutlineFaces {
public:
    // The printer's resident faces: fixed pitch, and its one proportional face.
    enum Face { Mono, Sans, kFaces };

    OutlineFaces();
    ~OutlineFaces();
    OutlineFaces(const OutlineFaces&) = delete;
    OutlineFaces& operator=(const OutlineFaces&) = delete;

    // False with error() set when a face could not be loaded.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    cairo_font_face_t* face(Face f) const;
    // The glyph of a printer code in a code page (437, 850; any other reads
    // as 850); a character the face lacks is its missing-glyph box.
    const FaceGlyph& Glyph(Face f, int codePage, uint8_t code);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string error_;
};
