// The interface between the document readers and the PDF module, which
// the readers load when they first open a PDF.
#pragma once
#include <string>

#include "host/documents/documents.h"

namespace documents {

// The module's file name.
constexpr char kPdfModuleName[] = "librx40j_pdf.so";

}  // namespace documents

// The module's one entry: opens a PDF as PdfDocument::Open does; null with
// *error when it cannot be read.
extern "C" documents::PdfDocument* rx40j_open_pdf(const documents::Bytes* bytes,
                                                  const std::string* name, std::string* error);
