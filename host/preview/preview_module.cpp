// The preview module's entry.
#include "host/preview/preview_module.h"

#include <new>

// Runs the drawing behind an unmangled C name, so that it can be looked up by text, and turns
// running out of memory into a failed result.
extern "C" void rx40j_preview_stream(const uint8_t* bytes, size_t size, const std::string* output,
                                     const PreviewOptions* options, PreviewResult* result) {
    try {
        *result = PreviewStream(bytes, size, *output, *options);
    } catch (const std::bad_alloc&) {
        *result = PreviewResult();
        result->status = 1;
        result->error = "out of memory drawing the preview";
    }
}
