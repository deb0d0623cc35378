// The image module's entry: PNG, JPEG and TIFF through libpng,
// libjpeg-turbo and libtiff, kept out of the program so that a command that
// reads none of them does not load those libraries and the ones they stand on.
#include "host/documents/image_module.h"

#include "host/documents/readers.h"

extern "C" documents::PageSource* rx40j_open_image(documents::Kind kind,
                                                   const documents::Bytes* bytes,
                                                   const std::string* name,
                                                   const documents::Options* options,
                                                   std::string* error) {
    using documents::Kind;
    try {
        switch (kind) {
            case Kind::kPng: return documents::OpenPng(*bytes, *name, *options, error).release();
            case Kind::kJpeg: return documents::OpenJpeg(*bytes, *name, *options, error).release();
            case Kind::kTiff: return documents::OpenTiff(*bytes, *name, *options, error).release();
            default: break;
        }
        *error = *name + ": not a PNG, JPEG or TIFF image";
    } catch (const std::bad_alloc&) {
        *error = *name + ": out of memory opening it";
    }
    return nullptr;
}
