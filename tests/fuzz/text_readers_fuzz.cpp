// Reads arbitrary bytes as rx40j print's inputs: as a PBM image, which is
// refused with a message naming the file or read into a well-formed
// bitmap, and as text, which comes out in the ANSI code page without
// control characters but line ends, tabs and form feeds, and wraps into
// lines that fit.
#include <string>
#include <vector>

#include "host/monobitmap.h"
#include "host/text_document.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "text_readers_fuzz";

// A width for each byte, as a proportional font has: 1 to 8 units.
int Width(BYTE c) { return 1 + c % 8; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    MonoBitmap image;
    std::string error;
    if (ReadPbm(bytes, "fuzz.pbm", &image, &error)) {
        Check(image.width() > 0 && image.height() > 0, kTarget, "an empty image");
        Check(image.widthBytes() % 2 == 0 && image.widthBytes() * 8 >= image.width(), kTarget,
              "rows not whole words");
        // Every row can be read to its end.
        unsigned black = 0;
        for (int y = 0; y < image.height(); ++y) black += image.Black(image.width() - 1, y);
        (void)black;
    } else {
        Check(error.find("fuzz.pbm") != std::string::npos, kTarget, "a refusal without the name");
    }

    const std::string ansi = ToAnsi(bytes);
    for (unsigned char c : ansi)
        Check(c >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\f', kTarget,
              "a control character in the text");
    size_t start = 0;
    for (int lines = 0; start <= ansi.size() && lines < 64; ++lines) {
        size_t end = ansi.find_first_of("\r\n\f", start);
        if (end == std::string::npos) end = ansi.size();
        const std::string line = ExpandTabs(ansi.substr(start, end - start));
        Check(line.find('\t') == std::string::npos, kTarget, "a tab left");
        const int maxWidth = 40;
        const std::vector<std::string> pieces = WrapLine(line, Width, maxWidth);
        Check(!pieces.empty(), kTarget, "a line gives no piece");
        for (const std::string& piece : pieces) {
            int width = 0;
            for (unsigned char c : piece) width += Width(c);
            Check(width <= maxWidth || piece.size() == 1, kTarget, "a piece wider than the line");
            Check(piece.empty() || piece.back() != ' ', kTarget, "a piece ends in a blank");
        }
        start = end + 1;
    }
    return 0;
}
