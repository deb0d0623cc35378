// Reads arbitrary bytes as a printer byte stream. The reader never reads
// past its input (the bytes are an exact heap block the sanitizer guards),
// reports every error at an offset inside it, and what it reports of the
// pages lies within the stream and the page bitmaps; the same bytes read
// twice read alike.
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/printer_stream.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz_support::Check;
constexpr const char* kTarget = "printer_stream_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PrinterStreamOptions options;
    options.dpi = size > 0 && (data[0] & 1) ? 180 : 360;
    PrinterStreamResult r = ReadPrinterStream(data, size, options);
    if (r.ok) {
        Check(r.error.empty(), kTarget, "an error on a stream that reads");
    } else {
        Check(!r.error.empty(), kTarget, "a refusal without a message");
        Check(r.errorOffset <= size, kTarget, "an error past the end");
        Check(r.errorByte == -1 ? r.errorOffset == size
                                : r.errorOffset < size && r.errorByte == data[r.errorOffset],
              kTarget, "the byte refused is not the stream's");
    }
    size_t previousEnd = 0;
    for (size_t n = 0; n < r.pages.size(); ++n) {
        const PrintedPage& p = r.pages[n];
        Check(p.firstOffset >= previousEnd && p.firstOffset < p.endOffset && p.endOffset <= size,
              kTarget, "a page outside the stream");
        previousEnd = p.endOffset;
        Check(p.dots.height == static_cast<int>(p.dots.rows.size()), kTarget, "rows miscounted");
        for (const PrintedChar& c : p.characters) {
            Check(c.page == n, kTarget, "a character of another page");
            Check(c.offset >= p.firstOffset && c.offset < p.endOffset, kTarget,
                  "a character outside its page");
            Check(c.code == data[c.offset], kTarget, "a character not the stream's byte");
        }
    }
    // The first reading's pages go before the second is made: a stream may
    // ask for a page of hundreds of megabytes, and two at once would pass
    // the fuzzer's memory limit.
    const bool ok = r.ok;
    const std::string error = r.error;
    const size_t pages = r.pages.size();
    r = PrinterStreamResult();
    const PrinterStreamResult again = ReadPrinterStream(data, size, options);
    Check(again.ok == ok && again.error == error && again.pages.size() == pages, kTarget,
          "the same bytes read differently");
    return 0;
}
