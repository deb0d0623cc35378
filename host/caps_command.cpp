// rx40j caps: every answer of the driver's DEVICECAPABILITIES for a port.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/paper.h"
#include "host/command_line.h"
#include "host/commands.h"
#include "host/paper_names.h"
#include "host/port_settings.h"
#include "host/report.h"
#include "settings/modes.h"

namespace {

// One question to the driver: the DC_ index passed to it, and the name printed beside the answer,
// which is also the key in the JSON output.
struct Capability {
    UINT index;
    const char* name;
};
// The rows set the order of the questions and of both reports. Each index also serves as a
// subscript into results, which has one slot more than there are rows because the indices start at
// 1. A new row whose index leaves a gap in the numbering would fall outside that array.
constexpr Capability kCapabilities[] = {
    {DC_FIELDS, "DC_FIELDS"},       {DC_PAPERS, "DC_PAPERS"},       {DC_PAPERSIZE, "DC_PAPERSIZE"},
    {DC_MINEXTENT, "DC_MINEXTENT"}, {DC_MAXEXTENT, "DC_MAXEXTENT"}, {DC_BINS, "DC_BINS"},
    {DC_DUPLEX, "DC_DUPLEX"},       {DC_SIZE, "DC_SIZE"},           {DC_EXTRA, "DC_EXTRA"},
    {DC_VERSION, "DC_VERSION"},     {DC_DRIVER, "DC_DRIVER"},
};

// A code without a row in the paper table gets a negative row and is shown by number, so 300 would
// read "paper 300".
std::string PaperName(uint16_t code) {
    const int16_t row = PaperRowForCode(static_cast<int16_t>(code));
    return row >= 0 ? PaperDisplayName(row) : "paper " + std::to_string(code);
}

// The low word is the width and the high word the height: 0x0B9A0834 gives "2100 x 2970".
std::string Extent(DWORD value) {
    return std::to_string(value & 0xFFFF) + " x " + std::to_string(value >> 16);
}

std::string JsonExtent(DWORD value) {
    return "{\"width\": " + std::to_string(value & 0xFFFF) +
           ", \"height\": " + std::to_string(value >> 16) + "}";
}

}  // namespace

int RunCapsCommand(const std::vector<std::string>& args) {
    CommandArgs parsed;
    // A status of 0 (help was printed) or 2 (bad command line) ends the command here; -1 means the
    // arguments were parsed and the work goes on.
    if (int status = ParseCommandLine(Command("caps"), args, &parsed); status >= 0) return status;
    const std::string port = parsed.ValueOr("--port", kDefaultPort);
    const bool json = parsed.Has("--json");

    HINSTANCE module = LoadDriverModule();
    if (module == 0) return 1;
    DeviceCapabilitiesProc caps = FindDeviceCapabilities(module);
    if (caps == nullptr) {
        std::fprintf(stderr, "rx40j caps: the driver module lacks DEVICECAPABILITIES\n");
        return 1;
    }

    // Papers and sizes are asked for as an application does: first the
    // count, then the list into a buffer of that size.
    DWORD results[std::size(kCapabilities) + 1] = {};
    for (const Capability& c : kCapabilities)
        results[c.index] = caps(DeviceName, port.c_str(), c.index, nullptr, nullptr);
    // A count beyond any paper table is not believed.
    constexpr DWORD kMostPapers = 256;
    // The cap limits the allocation, and the comparison below then detects it: a count of 300
    // makes 256 entries, which differs from 300, and the command fails before any list is fetched.
    std::vector<uint16_t> papers(std::min(results[DC_PAPERS], kMostPapers));
    // Each paper takes two words here, width then height.
    std::vector<uint16_t> sizes(2 * std::min(results[DC_PAPERSIZE], kMostPapers));
    if (papers.size() != results[DC_PAPERS] || sizes.size() != 2 * results[DC_PAPERSIZE]) {
        std::fprintf(stderr, "rx40j caps: the driver counts too many papers\n");
        return 1;
    }
    // The call carries no buffer length, so the buffer must already have the size the driver
    // counted. An empty vector may give a null pointer, which would ask for the count again.
    if (!papers.empty()) caps(DeviceName, port.c_str(), DC_PAPERS, papers.data(), nullptr);
    if (!sizes.empty()) caps(DeviceName, port.c_str(), DC_PAPERSIZE, sizes.data(), nullptr);

    if (json) {
        std::string out = "{\n  \"port\": " + JsonString(port);
        // The extents appear here as packed numbers and are split into width and height at the end
        // of the object.
        for (const Capability& c : kCapabilities)
            out += ",\n  " + JsonString(c.name) + ": " + std::to_string(results[c.index]);
        out += ",\n  \"papers\": [";
        for (size_t i = 0; i < papers.size(); ++i)
            out += (i ? ", " : "") + std::to_string(papers[i]);
        out += "],\n  \"paperSizes\": [";
        for (size_t i = 0; i + 1 < sizes.size(); i += 2)
            out += std::string(i ? ", " : "") + "{\"width\": " + std::to_string(sizes[i]) +
                   ", \"height\": " + std::to_string(sizes[i + 1]) + "}";
        out += "],\n  \"minExtent\": " + JsonExtent(results[DC_MINEXTENT]) +
               ",\n  \"maxExtent\": " + JsonExtent(results[DC_MAXEXTENT]) + "\n}\n";
        std::fputs(out.c_str(), stdout);
        return 0;
    }

    std::string out = "DEVICECAPABILITIES of " + std::string(DeviceName) + " for port " + port +
                      " (sizes in tenths of a millimetre)\n";
    char line[160];
    for (const Capability& c : kCapabilities) {
        const DWORD v = results[c.index];
        std::string detail;
        if (c.index == DC_FIELDS) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(v));
            detail = hex;
        } else if (c.index == DC_PAPERS || c.index == DC_PAPERSIZE) {
            detail = std::to_string(v) + " papers";
        } else if (c.index == DC_MINEXTENT || c.index == DC_MAXEXTENT) {
            detail = Extent(v);
        } else {
            detail = std::to_string(v);
        }
        std::snprintf(line, sizeof line, "  %2u  %-13s %s\n", c.index, c.name, detail.c_str());
        out += line;
    }
    out += "\nPapers (DC_PAPERS, DC_PAPERSIZE)\n";
    for (size_t i = 0; i < papers.size(); ++i) {
        std::snprintf(line, sizeof line, "  %3u  %-14s", papers[i], PaperName(papers[i]).c_str());
        out += line;
        // The two lists are counted by separate calls, so a paper beyond the end of the sizes is
        // listed without one. Paper 3 reads sizes[6] and sizes[7].
        if (2 * i + 1 < sizes.size())
            out += std::to_string(sizes[2 * i]) + " x " + std::to_string(sizes[2 * i + 1]);
        out += "\n";
    }
    std::fputs(out.c_str(), stdout);
    return 0;
}
