// The preview's drawing in a module of its own: cairo and the libraries it
// stands on are loaded only by the commands that draw a preview.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/preview/preview.h"

// The module's file name.
constexpr char kPreviewModuleName[] = "librx40j_preview.so";

// The module's one entry: PreviewStream into *result, which never throws.
extern "C" void rx40j_preview_stream(const uint8_t* bytes, size_t size, const std::string* output,
                                     const PreviewOptions* options, PreviewResult* result);

// PreviewStream through the module, loaded on the first call. A module that
// cannot be loaded is a failure (status 1) that says why.
PreviewResult PreviewInModule(const uint8_t* bytes, size_t size, const std::string& output,
                              const PreviewOptions& options);
