// rx40j preview: draws the pages a file of printer bytes puts on paper, as
// the printer reads them, into PNG images or one PDF.
#include <cstdio>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/commands.h"
#include "host/input_source.h"
#include "host/preview/preview_module.h"

// Checks the arguments, reads the whole input into memory, has the module draw it and reports the
// outcome. Notes and errors go to standard error and the names of the files written to standard
// output, so a script can read the list. Unreadable input exits with 2; after that the drawing's
// own status is the exit status.
int RunPreviewCommand(const std::vector<std::string>& args) {
    CommandArgs parsed;
    if (int status = ParseCommandLine(Command("preview"), args, &parsed); status >= 0)
        return status;
    if (parsed.Operands().size() != 1)
        return UsageError("preview",
                          parsed.Operands().empty() ? "no job to preview" : "one job at a time");
    if (!parsed.Has("--output")) return UsageError("preview", "no -o OUT");
    const std::string input = parsed.Operands().front();
    const std::string output = parsed.Value("--output");
    PreviewOptions options;
    options.pages = parsed.Value("--pages");
    options.smallMargins = parsed.Has("--margins");
    // Without --dpi the field stays 0, which means the job's own density, so a typed 0 is refused
    // here rather than passed on.
    if (parsed.Has("--dpi")) {
        options.dpi = std::stoi(parsed.Value("--dpi"));
        if (options.dpi < 10) return UsageError("preview", "--dpi takes 10 to 360");
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadInput(input, &bytes, &error)) {
        std::fprintf(stderr, "rx40j preview: %s\n", error.c_str());
        return 2;
    }
    const PreviewResult r = PreviewInModule(bytes.data(), bytes.size(), output, options);
    // Notes come before the status check, so a failed drawing still shows any it returned.
    for (const std::string& note : r.notes)
        std::fprintf(stderr, "rx40j preview: %s\n", note.c_str());
    if (r.status != 0) {
        std::fprintf(stderr, "rx40j preview: %s: %s\n", InputName(input).c_str(), r.error.c_str());
        return r.status;
    }
    for (const std::string& file : r.files) std::printf("%s\n", file.c_str());
    return 0;
}
