#include "emulator/printer_stream.h"

#include <cstdio>

namespace {

constexpr uint8_t CAN = 0x18;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t FS = 0x1C;

std::string HexByte(int b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b & 0xFF);
    return s;
}

// The page being read: from its CAN to its FF.
struct OpenPage {
    PrintedPage page;
    bool lengthSet = false;
    bool marginsSet = false;
    bool headKnown = false;  // a CR has put the head at column 0
    bool allocated = false;  // page.dots sized
    int64_t x = 0;           // head column, 1/360 inch from column 0
    int64_t y = 0;           // head's top dot, 1/360 inch below the page's start
};

class StreamReader {
public:
    StreamReader(const uint8_t* bytes, size_t size, const PrinterStreamOptions& options)
        : b_(bytes), size_(size), opt_(options), unit_(options.dpi == 180 ? 2 : 1) {}

    PrinterStreamResult Run() {
        if (opt_.dpi != 360 && opt_.dpi != 180) {
            Refuse(0, -1, "options: dpi " + std::to_string(opt_.dpi) + " is neither 360 nor 180");
            return std::move(r_);
        }
        if (opt_.headStartRow < 0) {
            Refuse(0, -1, "options: headStartRow " + std::to_string(opt_.headStartRow) +
                              " is negative");
            return std::move(r_);
        }
        bool good = true;
        while (good && pos_ < size_) good = inPage_ ? ReadInPage() : ReadOutsidePage();
        if (good && inPage_)
            FailAtEnd("the page begun at offset " + std::to_string(open_.page.firstOffset) +
                      " is not ended by a form feed");
        else if (good)
            r_.ok = true;
        r_.finalState = state_;
        return std::move(r_);
    }

private:
    // --- failures -------------------------------------------------------

    void Refuse(size_t offset, int byte, const std::string& what) {
        r_.ok = false;
        r_.errorOffset = offset;
        r_.errorByte = byte;
        if (byte < 0)
            r_.error = "end of stream at offset " + std::to_string(offset) + ": " + what;
        else
            r_.error = "offset " + std::to_string(offset) + " (" + HexByte(byte) + "): " + what;
    }
    bool Fail(size_t offset, const std::string& what) {
        Refuse(offset, offset < size_ ? b_[offset] : -1, what);
        return false;
    }
    bool FailAtEnd(const std::string& what) {
        Refuse(size_, -1, what);
        return false;
    }
    // The command at pos_ is `length` bytes long; false when the stream ends first.
    bool Need(size_t length, const char* name) {
        if (size_ - pos_ >= length) return true;
        return Fail(pos_, std::string(name) + " needs " + std::to_string(length) +
                              " bytes and is cut off by the end of the stream (" +
                              std::to_string(size_ - pos_) + " left)");
    }
    uint8_t At(size_t i) const { return b_[pos_ + i]; }
    int Word(size_t i) const { return At(i) | (At(i + 1) << 8); }

    // --- outside a page ---------------------------------------------------

    bool ReadOutsidePage() {
        uint8_t c = b_[pos_];
        if (c == CAN) return Cancel();
        if (c == FS && size_ - pos_ >= 3 && At(1) == 'C' && At(2) == 'I')
            return HighSpeed(r_.outsidePages);
        return Fail(pos_, "byte outside a page (a page begins with CAN)");
    }

    bool Cancel() {
        inPage_ = true;
        open_ = OpenPage{};
        open_.page.dpi = opt_.dpi;
        open_.page.firstOffset = pos_;
        open_.page.counts.cancel = 1;
        ++pos_;
        return true;
    }

    // --- inside a page ----------------------------------------------------

    bool ReadInPage() {
        CommandCounts& n = open_.page.counts;
        uint8_t c = b_[pos_];
        switch (c) {
        case CAN:
            return Fail(pos_, "CAN inside the page begun at offset " +
                                  std::to_string(open_.page.firstOffset) +
                                  ", which no form feed has ended");
        case CR:
            open_.x = 0;
            open_.headKnown = true;
            ++n.carriageReturn;
            ++pos_;
            return true;
        case FF:
            return FormFeed();
        case ESC:
            return Escape();
        case FS:
            return FileSeparator();
        default:
            if (c >= 0x20 && c != 0x7F) return Text();
            return Fail(pos_, "control byte not understood");
        }
    }

    // Printable bytes print text in the selected font; not understood yet.
    bool Text() {
        uint8_t c = b_[pos_];
        std::string shown = c < 0x7F ? std::string("'") + static_cast<char>(c) + "'" : "";
        return Fail(pos_, "text byte " + shown + (shown.empty() ? "" : " ") +
                              "outside a command: text printing is not understood yet");
    }

    bool FormFeed() {
        if (!open_.lengthSet || !open_.marginsSet)
            return Fail(pos_, "form feed ends a page whose length and margins were not both set");
        Allocate();
        PrintedPage& p = open_.page;
        ++p.counts.formFeed;
        p.headX360 = open_.x;
        p.headY360 = open_.y;
        p.finalHeadRow = opt_.headStartRow + open_.y / unit_;
        p.font = state_.font;
        p.highSpeed = state_.highSpeed;
        p.state = state_;
        p.endOffset = pos_ + 1;
        r_.pages.push_back(std::move(p));
        inPage_ = false;
        ++pos_;
        return true;
    }

    bool Escape() {
        if (!Need(2, "ESC")) return false;
        CommandCounts& n = open_.page.counts;
        switch (At(1)) {
        case '[':
            return EscBracket();
        case '6':
            state_.esc6 = true;
            ++n.esc6;
            pos_ += 2;
            return true;
        case 'I':
            return SelectFont();
        case 'C':
            return PageLength();
        case 'X':
            return Margins();
        case 'd':
            return HeadMove();
        case 'E':
        case 'F':
            state_.emphasized = At(1) == 'E';
            ++n.emphasized;
            pos_ += 2;
            return true;
        case 'G':
        case 'H':
            state_.doubleStrike = At(1) == 'G';
            ++n.doubleStrike;
            pos_ += 2;
            return true;
        case '=':
            return Fail(pos_ + 1, "soft-font download (ESC =) is not understood yet");
        default:
            return Fail(pos_ + 1, "ESC sequence not understood");
        }
    }

    // ESC [ T and ESC [ @: a 16-bit parameter count, then the parameters.
    bool EscBracket() {
        if (!Need(3, "ESC [")) return false;
        uint8_t letter = At(2);
        if (letter != 'T' && letter != '@') return Fail(pos_ + 2, "ESC [ sequence not understood");
        const char* name = letter == 'T' ? "ESC [ T" : "ESC [ @";
        if (!Need(5, name)) return false;
        if (Word(3) != 4)
            return Fail(pos_ + 3, std::string(name) + " with " + std::to_string(Word(3)) +
                                      " parameter bytes, not 4");
        if (!Need(9, name)) return false;
        CommandCounts& n = open_.page.counts;
        if (letter == 'T') {
            for (size_t i = 5; i < 7; ++i)
                if (At(i) != 0) return Fail(pos_ + i, "ESC [ T parameter not understood");
            state_.codePage = (At(7) << 8) | At(8);  // high byte first
            ++n.codePage;
        } else {
            for (size_t i = 5; i < 8; ++i)
                if (At(i) != 0) return Fail(pos_ + i, "ESC [ @ parameter not understood");
            if (At(8) != 1 && At(8) != 2)
                return Fail(pos_ + 8, "ESC [ @ is neither enlarge on (2) nor off (1)");
            state_.enlarged = At(8) == 2;
            ++n.enlarge;
        }
        pos_ += 9;
        return true;
    }

    bool SelectFont() {
        if (!Need(3, "ESC I")) return false;
        switch (At(2)) {
        case 0x02: case 0x03: case 0x06: case 0x07: case 0x0A: case 0x12:
            break;
        default:
            return Fail(pos_ + 2, "ESC I selects no known font");
        }
        state_.font = At(2);
        ++open_.page.counts.fontSelect;
        pos_ += 3;
        return true;
    }

    // The page set-up sizes the page bitmap: once per page, and (since
    // movement needs it) before the paper or the head moves.
    bool SetupAllowed(bool already, const char* what) {
        if (already) return Fail(pos_, std::string(what) + " set twice on one page");
        return true;
    }

    bool PageLength() {
        if (!Need(3, "ESC C")) return false;
        if (At(2) != 0)
            return Fail(pos_ + 2, "ESC C n (page length in lines) is not understood; "
                                  "only ESC C NUL n (inches)");
        if (!Need(4, "ESC C NUL")) return false;
        if (At(3) == 0) return Fail(pos_ + 3, "page length of 0 inches");
        if (!SetupAllowed(open_.lengthSet, "page length")) return false;
        open_.lengthSet = true;
        open_.page.lengthInches = At(3);
        ++open_.page.counts.pageLength;
        pos_ += 4;
        return true;
    }

    bool Margins() {
        if (!Need(4, "ESC X")) return false;
        if (At(2) != 0) return Fail(pos_ + 2, "left margin other than column 0 is not understood");
        if (At(3) == 0) return Fail(pos_ + 3, "right margin at column 0");
        if (!SetupAllowed(open_.marginsSet, "margins")) return false;
        open_.marginsSet = true;
        open_.page.rightMarginTenths = At(3);
        ++open_.page.counts.margins;
        pos_ += 4;
        return true;
    }

    // Paper and head movement need the page's size, and the head's column
    // is known only once a CR has put it at column 0.
    bool MotionAllowed(const char* what, bool needsHead) {
        if (!open_.lengthSet || !open_.marginsSet)
            return Fail(pos_, std::string(what) + " before the page length and margins are set");
        if (needsHead && !open_.headKnown)
            return Fail(pos_, std::string(what) +
                                  " while the head's column is unknown (no CR since the page began)");
        Allocate();
        return true;
    }

    bool HeadMove() {
        if (!Need(4, "ESC d")) return false;
        int units = Word(2);
        if (units == 0) return Fail(pos_ + 2, "head move of 0");
        if (!MotionAllowed("head move", true)) return false;
        open_.x += 3 * units;  // 1/120 inch
        ++open_.page.counts.headMove;
        pos_ += 4;
        return true;
    }

    bool FileSeparator() {
        if (!Need(2, "FS")) return false;
        if (At(1) != 'C') return Fail(pos_ + 1, "FS sequence not understood");
        if (!Need(3, "FS C")) return false;
        switch (At(2)) {
        case 'J':
            return Feed();
        case 'B':
            return Graphics();
        case 'I':
            return HighSpeed(open_.page.counts);
        default:
            return Fail(pos_ + 2, "FS C sequence not understood");
        }
    }

    bool HighSpeed(CommandCounts& n) {
        if (!Need(4, "FS C I")) return false;
        if (At(3) > 1) return Fail(pos_ + 3, "FS C I is neither on (1) nor off (0)");
        state_.highSpeed = At(3) == 1;
        ++n.highSpeed;
        pos_ += 4;
        return true;
    }

    bool Feed() {
        if (!Need(5, "FS C J")) return false;
        uint8_t mode = At(3);
        if (mode != 0 && mode != 4) return Fail(pos_ + 3, "FS C J mode is neither 4 nor 0");
        if (At(4) == 0) return Fail(pos_ + 4, "feed of 0 rows");
        if (!MotionAllowed("paper feed", false)) return false;
        int rows = At(4) * (mode == 4 ? 1 : 2);
        open_.y += rows;
        CommandCounts& n = open_.page.counts;
        ++n.feed;
        n.feedRows360 += rows;
        pos_ += 5;
        return true;
    }

    bool Graphics() {
        if (!Need(7, "FS C B")) return false;
        uint8_t mode = At(3);
        if (mode != 0 && mode != 4) return Fail(pos_ + 3, "FS C B mode is neither 4 nor 0");
        if (At(4) != mode)
            return Fail(pos_ + 4, "FS C B mode bytes " + std::to_string(mode) + " and " +
                                      std::to_string(At(4)) + " differ");
        const size_t columns = static_cast<size_t>(Word(5));
        const size_t bytesPerColumn = mode == 4 ? 6 : 3;
        const size_t dataBytes = columns * bytesPerColumn;
        if (size_ - pos_ - 7 < dataBytes)
            return Fail(pos_, "FS C B of " + std::to_string(columns) + " columns needs " +
                                  std::to_string(dataBytes) + " data bytes, and the stream ends after " +
                                  std::to_string(size_ - pos_ - 7));
        if (!MotionAllowed("graphics", true)) return false;
        // A 48-dot column is 1/360 inch wide with dots 1/360 apart; a 24-dot
        // column is 1/180 inch wide with dots 1/180 apart.
        const int step = mode == 4 ? 1 : 2;
        const size_t data = pos_ + 7;
        for (size_t col = 0; col < columns; ++col) {
            const int64_t x = open_.x + static_cast<int64_t>(col) * step;
            for (size_t i = 0; i < bytesPerColumn; ++i) {
                const size_t at = data + col * bytesPerColumn + i;
                const uint8_t v = b_[at];
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(v & (0x80 >> bit))) continue;
                    const int64_t y = open_.y + static_cast<int64_t>(i * 8 + bit) * step;
                    if (!Plot(at, x, y, step)) return false;
                }
            }
        }
        open_.x += static_cast<int64_t>(columns) * step;
        CommandCounts& n = open_.page.counts;
        ++n.graphics;
        if (columns == 0) ++n.emptyGraphics;
        n.graphicsColumns += static_cast<int64_t>(columns);
        pos_ = data + dataBytes;
        return true;
    }

    // --- the page bitmap --------------------------------------------------

    void Allocate() {
        if (open_.allocated) return;
        PrintedPage& p = open_.page;
        p.dots = DotBitmap(p.rightMarginTenths * opt_.dpi / 10, p.lengthInches * opt_.dpi);
        open_.allocated = true;
    }

    // One dot of ink `size` 1/360 inch square at (x, y) in 1/360 inch,
    // carried by the byte at `offset`.
    bool Plot(size_t offset, int64_t x, int64_t y, int size) {
        DotBitmap& d = open_.page.dots;
        if (unit_ == 2) {
            if (size == 1) return Fail(offset, "ink in a 48-dot column cannot be shown at 180 dpi");
            if (x % 2 != 0 || y % 2 != 0)
                return Fail(offset, "ink at (" + std::to_string(x) + ", " + std::to_string(y) +
                                        ") in 1/360 inch is off the 180-dpi grid");
            size = 1;
            x /= 2;
            y /= 2;
        }
        const int64_t row = opt_.headStartRow + y;
        for (int64_t dy = 0; dy < size; ++dy) {
            for (int64_t dx = 0; dx < size; ++dx) {
                const int64_t px = x + dx, py = row + dy;
                if (px >= d.width || py >= d.height)
                    return Fail(offset, "dot at (" + std::to_string(px) + ", " + std::to_string(py) +
                                            ") is off the " + std::to_string(d.width) + " x " +
                                            std::to_string(d.height) + " page");
                d.Set(static_cast<int>(px), static_cast<int>(py));
            }
        }
        return true;
    }

    const uint8_t* b_;
    size_t size_;
    PrinterStreamOptions opt_;
    int unit_;  // 1/360 inch per output dot
    size_t pos_ = 0;
    bool inPage_ = false;
    OpenPage open_;
    PrinterState state_;
    PrinterStreamResult r_;
};

}  // namespace

PrinterStreamResult ReadPrinterStream(const uint8_t* bytes, size_t size,
                                      const PrinterStreamOptions& options) {
    return StreamReader(bytes, size, options).Run();
}

PrinterStreamResult ReadPrinterStream(const std::vector<uint8_t>& bytes,
                                      const PrinterStreamOptions& options) {
    return ReadPrinterStream(bytes.data(), bytes.size(), options);
}

PrinterStreamResult ReadPrinterStream(const std::string& bytes, const PrinterStreamOptions& options) {
    return ReadPrinterStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options);
}
