// The interface between the document readers and the image module, which
// reads PNG, JPEG and TIFF with their libraries and is loaded when the first
// such document is opened.
#pragma once
#include <string>

#include "host/documents/documents.h"

namespace documents {

// The module's file name.
constexpr char kImageModuleName[] = "librx40j_images.so";

}  // namespace documents

// The module's one entry: the pages of a PNG, JPEG or TIFF document, as
// OpenPng, OpenJpeg and OpenTiff give them; null with *error when it cannot
// be read or kind is none of the three.
extern "C" documents::PageSource* rx40j_open_image(documents::Kind kind,
                                                   const documents::Bytes* bytes,
                                                   const std::string* name,
                                                   const documents::Options* options,
                                                   std::string* error);
