// The program's side of the preview module.
#include "host/modules/module_loader.h"
#include "host/preview/preview_module.h"

// Finds the drawing entry by name in the module and calls it, with the caller's strings, options
// and result passed by address.
PreviewResult PreviewInModule(const uint8_t* bytes, size_t size, const std::string& output,
                              const PreviewOptions& options) {
    using DrawFunction =
        void (*)(const uint8_t*, size_t, const std::string*, const PreviewOptions*, PreviewResult*);
    PreviewResult result;
    std::string problem;
    // The lookup is by text, so the compiler cannot check DrawFunction against the entry's
    // declaration: change both together.
    auto draw = reinterpret_cast<DrawFunction>(
        ModuleSymbol(kPreviewModuleName, "rx40j_preview_stream", &problem));
    if (draw == nullptr) {
        result.status = 1;
        result.error = "the preview cannot be drawn: its module cannot be loaded (" + problem + ")";
        return result;
    }
    draw(bytes, size, &output, &options, &result);
    return result;
}
