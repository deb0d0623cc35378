// Reads arbitrary bytes as an installed soft font's data file: downloads it
// on an enabled device with an open page, checking the bytes sent against a
// plain reading of the file format, and loads its widths, checking that a
// file the download accepts is read alike by the width loader.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/device.h"
#include "fonts/catalogue.h"
#include "output/control.h"
#include "output/download.h"
#include "output/job.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr WORD kFontId = 7;
constexpr const char* kFileName = "FONT.SFP";
constexpr size_t kCaptureSize = 0xFFFF;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "download_fuzz: %s\n", what);
        std::abort();
    }
}

struct Harness {
    std::string directory;
    PDEVICE device{};
};

Harness* TheHarness();

// One private font directory and one device for the whole run, printing to
// /dev/null; both are released at exit. The harness lives on the heap so
// that it outlives every exit handler.
Harness* MakeHarness() {
    auto* h = new Harness;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "rx40j-download-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    h->directory = pattern;
    // Settings come from the defaults, never from the user's profile.
    setenv("RX40J_WININI", (pattern + "/win.ini").c_str(), 1);
    unsetenv("RX40J_STATE_DIR");
    SpoolerMapPort("LPT1:", "/dev/null");
    Check(ENABLE(&h->device, 0, "RX40J", "LPT1:", nullptr) == 1, "ENABLE failed");
    Check(CONTROL(&h->device, STARTDOC, "fuzz", nullptr) == 1, "STARTDOC failed");
    RECT rect{};
    Check(CONTROL(&h->device, NEXTBAND, nullptr, &rect) == 1, "first NEXTBAND failed");
    Check(h->directory.size() < sizeof h->device.pdFontPath, "directory name too long");
    std::strcpy(h->device.pdFontPath, h->directory.c_str());
    std::atexit([] {
        Harness* harness = TheHarness();
        CONTROL(&harness->device, ABORTDOC, nullptr, nullptr);
        DISABLE(&harness->device);
        std::error_code ignored;
        std::filesystem::remove_all(harness->directory, ignored);
    });
    return h;
}

Harness* TheHarness() {
    static Harness* harness = MakeHarness();
    return harness;
}

const ByteTable& PresentTable(BYTE codePage) {
    return codePage == FE_CP437 ? GlyphPresent437 : GlyphPresent850;
}

struct Reading {
    bool sound = false;
    std::vector<size_t> records;  // offsets of the glyph records
};

// The format read plainly: an 11-byte header whose length word counts the
// bytes after it, lying inside the file, made up exactly of glyph records
// 1 to 60 columns wide.
Reading ReadFormat(const uint8_t* data, size_t size) {
    Reading r;
    if (size < 11) return r;
    const size_t length = data[2] | data[3] << 8;
    if (length < 7 || 4 + length > size) return r;
    const size_t end = 4 + length;
    size_t at = 11;
    while (at < end) {
        if (end - at < 4) return r;
        const size_t width = data[at + 2];
        if (width < 1 || width > 60) return r;
        const size_t record = 4 + 6 * width;
        if (record > end - at) return r;
        r.records.push_back(at);
        at += record;
    }
    r.sound = true;
    return r;
}

std::string Expected(const uint8_t* data, const Reading& r, BYTE codePage) {
    if (!r.sound) return "";
    std::string glyphs;
    for (size_t at : r.records) {
        if (PresentTable(codePage)[data[at]] == 0) continue;
        glyphs.append(reinterpret_cast<const char*>(data + at), 4 + 6 * size_t{data[at + 2]});
    }
    std::string header(reinterpret_cast<const char*>(data), 11);
    const size_t kept = 7 + glyphs.size();
    header[2] = static_cast<char>(kept & 0xFF);
    header[3] = static_cast<char>(kept >> 8);
    header[5] = 0;
    header[6] = 0;
    header[7] = 0x12;
    header[8] = 0x34;
    header[9] = static_cast<char>(header[9] & 0xF0);
    return std::string("\x1B\x3D\x00\x00", 4) + header + glyphs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = *TheHarness();
    PDEVICE& pd = h.device;
    {
        FILE* out = std::fopen((h.directory + "/" + kFileName).c_str(), "wb");
        Check(out != nullptr, "cannot write the input file");
        if (size > 0) Check(std::fwrite(data, 1, size, out) == size, "short input file");
        std::fclose(out);
    }

    // The catalogue: the resident rows and one soft font.
    const BYTE codePage = static_cast<BYTE>(size & 1);
    FontCount = RESIDENT_FONTS;
    FONTENTRY& row = FontCatalogue[FontCount++];
    std::memset(&row, 0, sizeof row);
    row.fePitch = 2;
    row.feCodePage = codePage;
    row.feGroup = FE_GROUP_SOFT;
    row.feAvail = FE_OFFERED;
    row.feSoftFont = kFontId;
    std::strcpy(row.feFileName, kFileName);

    // The download is taken in a buffer large enough for any font; the
    // device's own spool buffer goes back afterwards.
    static std::vector<BYTE> capture(kCaptureSize);
    Check(FlushSpool(&pd) >= 0 && pd.pdJobState == JOB_OK, "spool not healthy");
    BYTE* spoolBuf = pd.pdSpoolBuf;
    const uint16_t spoolSize = pd.pdSpoolSize;
    pd.pdSpoolBuf = capture.data();
    pd.pdSpoolSize = static_cast<uint16_t>(kCaptureSize);
    pd.pdSpoolUsed = 0;
    pd.pdLoadedFont = 1;

    const unsigned blocks = KernelLiveBlocks();
    DownloadSoftFont(&pd, kFontId);
    Check(KernelLiveBlocks() == blocks, "download leaked a memory block");
    Check(KernelOpenFiles() == 0, "download left a file open");
    // Without read faults every outcome marks the font loaded.
    Check(pd.pdLoadedFont == static_cast<int16_t>(kFontId), "font not marked loaded");
    Check(pd.pdJobState == JOB_OK, "job no longer healthy");

    const Reading reading = ReadFormat(data, size);
    const std::string expected = Expected(data, reading, codePage);
    if (expected.size() <= kCaptureSize) {
        Check(pd.pdSpoolUsed == expected.size(), "download sent the wrong number of bytes");
        Check(std::memcmp(capture.data(), expected.data(), expected.size()) == 0,
              "download sent the wrong bytes");
    }
    pd.pdSpoolUsed = 0;
    pd.pdSpoolBuf = spoolBuf;
    pd.pdSpoolSize = spoolSize;

    // The width loader on the same file.
    LoadedWidthFont = 0;
    LoadSoftFontWidths(h.directory.c_str(), kFileName, kFontId);
    Check(KernelLiveBlocks() == blocks, "width loader leaked a memory block");
    Check(KernelOpenFiles() == 0, "width loader left a file open");
    Check(LoadedWidthFont == kFontId, "widths not marked loaded");
    const WIDTHSLOT& slot = WidthSlots[WS_SOFTFONT];
    Check(slot.wsMax360 <= 60 && slot.wsMax180 == slot.wsMax360 >> 1, "maximum width");
    Check(slot.wsAvg180 == slot.wsAvg360 >> 1, "average width");
    if (reading.sound) {
        // A file the download accepts: every glyph's width is its record's.
        WIDTHSLOT wanted = WidthSlots[FE_CP850];
        BYTE widest = 0;
        for (size_t at : reading.records) {
            wanted.wsWidths[data[at]] = data[at + 2];
            if (data[at + 2] > widest) widest = data[at + 2];
        }
        Check(std::memcmp(slot.wsWidths, wanted.wsWidths, sizeof wanted.wsWidths) == 0,
              "widths differ from the records the download sends");
        Check(slot.wsMax360 == widest, "maximum differs from the widest record");
    }
    return 0;
}
