// rx40j preview: draws the pages a file of printer bytes puts on paper, as
// the printer reads them, into PNG images or one PDF.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/commands.h"
#include "host/preview/preview.h"

namespace {

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: rx40j preview JOB.prn -o OUT.png|OUT.pdf [--pages LIST] [--dpi N] [--margins]\n"
                 "Draws the pages the printer bytes in JOB.prn (- for standard input) put on\n"
                 "paper: the whole sheet, the part the head cannot reach tinted, every dot of ink\n"
                 "and every character where the printer puts it. A byte sequence the printer\n"
                 "does not take stops the preview; what falls off the paper is reported.\n"
                 "  -o, --output FILE     a name ending in .pdf: one PDF, a page a sheet; any\n"
                 "                        other: PNG, one page under that name, several as\n"
                 "                        NAME-1.png, NAME-2.png, ... or with %%d in the name\n"
                 "                        replaced by the page number\n"
                 "  --pages LIST          the pages to draw, as 1-3,5 (default: all)\n"
                 "  --dpi N               PNG pixels per inch, 10 to 360 (default: the job's\n"
                 "                        density, a pixel a dot); fewer average dots into grey\n"
                 "  --margins             the paper is loaded for small margins: the head's top\n"
                 "                        dot starts on its top edge\n");
}

bool ReadInput(const std::string& path, std::string* bytes, std::string* error) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes->append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int saved = errno;
    if (f != stdin) std::fclose(f);
    if (failed) *error = "cannot read " + path + ": " + std::strerror(saved);
    return !failed;
}

}  // namespace

int RunPreviewCommand(const std::vector<std::string>& args) {
    std::string input, output;
    PreviewOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string* to) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                std::fprintf(stderr, "rx40j preview: %s needs a value\n", a.c_str());
                return false;
            }
            *to = args[++i];
            return true;
        };
        std::string text;
        if (a == "-o" || a == "--output") {
            if (!value(&output)) return 2;
        } else if (a == "--pages") {
            if (!value(&options.pages)) return 2;
        } else if (a == "--dpi") {
            if (!value(&text)) return 2;
            if (text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
                std::fprintf(stderr, "rx40j preview: --dpi \"%s\" is not a number\n", text.c_str());
                return 2;
            }
            options.dpi = std::stoi(text);
            if (options.dpi < 10 || options.dpi > 360) {
                std::fprintf(stderr, "rx40j preview: --dpi %d is not 10 to 360\n", options.dpi);
                return 2;
            }
        } else if (a == "--margins") {
            options.smallMargins = true;
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else if ((a == "-" || a[0] != '-') && input.empty()) {
            input = a;
        } else {
            std::fprintf(stderr, "rx40j preview: unknown argument \"%s\"\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (input.empty() || output.empty()) {
        std::fprintf(stderr, "rx40j preview: %s\n", input.empty() ? "no job to preview" : "no -o OUT");
        Usage(stderr);
        return 2;
    }
    std::string bytes, error;
    if (!ReadInput(input, &bytes, &error)) {
        std::fprintf(stderr, "rx40j preview: %s\n", error.c_str());
        return 2;
    }
    const PreviewResult r = PreviewStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size(), output, options);
    for (const std::string& note : r.notes) std::fprintf(stderr, "rx40j preview: %s\n", note.c_str());
    if (r.status != 0) {
        std::fprintf(stderr, "rx40j preview: %s: %s\n", input.c_str(), r.error.c_str());
        return r.status;
    }
    for (const std::string& file : r.files) std::printf("%s\n", file.c_str());
    return 0;
}
