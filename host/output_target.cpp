// The output of rx40j print, routed to the spooler and reported from what
// the spooler recorded of a job that failed.
#include "host/output_target.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi.h"

namespace {

std::string OutputName(const std::string& output) {
    return output == "-" ? "standard output" : output;
}

}  // namespace

// An empty output passes with any port, so NUL stays usable by itself. It is matched with or
// without its colon, in any case.
int CheckOutputTarget(const std::string& port, const std::string& output) {
    if (output.empty() ||
        (strcasecmp(port.c_str(), "NUL") != 0 && strcasecmp(port.c_str(), "NUL:") != 0))
        return 0;
    std::fprintf(stderr,
                 "rx40j print: the port %s throws every job away, so %s would get nothing; "
                 "give another --port with -o\n",
                 port.c_str(), OutputName(output).c_str());
    return 2;
}

// Only the exact name "-" selects the stream; "./-" is routed as a host path.
void RouteOutputTarget(const std::string& port, const std::string& output) {
    if (output == "-")
        SpoolerMapPortToStream(port, STDOUT_FILENO, OutputName(output));
    else
        SpoolerMapPortToHostFile(port, output);
}

std::string OutputFailure(const std::string& output, const std::string& driverError) {
    SpoolerFailure f = SpoolerLastFailure();
    // With no destination on record there is nothing to say about the output, so the driver's
    // message carries the reason.
    if (f.destination.empty()) return driverError + "; no output was written";
    std::string where = OutputName(output);
    if (!f.target.empty()) where += " (" + f.target + ")";
    std::string text =
        f.error != 0 ? "cannot write " + where + ": " + std::strerror(f.error) : driverError;
    // Bytes written in place can't be taken back, so their number is told. Otherwise the message
    // depends on whether a file was there before.
    if (f.inPlace)
        return text + "; " + std::to_string(f.written) + (f.written == 1 ? " byte" : " bytes") +
               " of the job went out";
    return text + (f.existed ? "; the file there was left as it was" : "; no output was written");
}
