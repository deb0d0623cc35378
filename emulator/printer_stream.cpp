/*
 * Reads a printer's byte stream and turns it into pages, with a dot bitmap, the characters
 * printed, command counts and the printer state at the page's end. A single cursor, pos_, walks
 * the bytes: CAN opens a page, and inside it the first byte of a command picks a handler that
 * checks it, changes state_ or open_, and steps past it. state_ (font, pitch, code page, soft
 * font) carries over from page to page, while open_ starts afresh at CAN and joins the result at
 * FF. Length and margins must be set before paper or head moves or ink lands. The first command
 * refused ends the run with its offset.
 */
#include "emulator/printer_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

constexpr uint8_t SI = 0x0F;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t FS = 0x1C;

// The mask keeps the text at four characters plus the terminator, so it fits the buffer whatever
// int comes in.
std::string HexByte(int b) {
    char s[8];
    std::snprintf(s, sizeof s, "0x%02X", b & 0xFF);
    return s;
}

// The page being read: from its CAN to its FF.
struct OpenPage {
    // Filled in as commands are read and moved into the result by FormFeed; a page cut short by an
    // error is never handed over.
    PrintedPage page;
    // This and marginsSet gate movement, ink and the form feed, and also refuse a second setting
    // on the same page.
    bool lengthSet = false;
    bool marginsSet = false;
    bool headKnown = false;  // a CR has put the head at column 0
    bool allocated = false;  // page.dots sized
    // Kept in subdots so that pitches that are not whole 1/360 steps add up without rounding
    // error; rounding happens where a dot is placed, not in the running position.
    int64_t x = 0;           // head column, subdots from column 0
    int64_t y = 0;           // head's top dot, 1/360 inch below the page's start

    // The 1/360 column nearest the head, where dots land.
    int64_t Column360() const { return (x + kSubdots / 2) / kSubdots; }
};

// Fixed pitches in subdots: an inch is 360 × kSubdots subdots. The
// condensed pitch sold as 17 is 12/7 of 10 cpi: 21/360 inch a character.
int64_t PitchAdvance(int cpi) { return cpi == 17 ? 21 * kSubdots : 360 * kSubdots / cpi; }

// Indexed directly by character code. Text multiplies an entry by kSubdots, so the entries are in
// 1/360 inch, and it uses them only while code page 850 is selected.
constexpr uint8_t kResidentWidths850[256] = {
    30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 00-0F
    30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 10-1F
    30, 30, 30, 30, 30, 30, 36, 18, 30, 30, 30, 30, 30, 30, 30, 30,  // 20-2F
    30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // 30-3F
    30, 42, 42, 42, 42, 36, 36, 42, 42, 24, 30, 42, 36, 42, 42, 42,  // 40-4F
    36, 42, 42, 36, 42, 42, 42, 42, 42, 42, 36, 30, 30, 30, 30, 30,  // 50-5F
    30, 30, 36, 30, 36, 30, 24, 36, 36, 18, 18, 36, 18, 42, 36, 30,  // 60-6F
    36, 36, 30, 30, 24, 36, 36, 42, 36, 36, 30, 30, 30, 30, 30, 30,  // 70-7F
    42, 36, 30, 30, 30, 30, 30, 30, 30, 30, 30, 18, 18, 18, 42, 42,  // 80-8F
    36, 42, 42, 30, 30, 30, 36, 36, 36, 42, 42, 30, 30, 42, 30, 30,  // 90-9F
    30, 18, 30, 36, 36, 42, 30, 30, 30, 30, 30, 30, 30, 30, 42, 42,  // A0-AF
    30, 30, 30, 30, 30, 42, 42, 42, 30, 30, 30, 30, 30, 30, 30, 30,  // B0-BF
    30, 30, 30, 30, 30, 30, 30, 42, 30, 30, 30, 30, 30, 30, 30, 30,  // C0-CF
    36, 42, 36, 36, 36, 18, 24, 24, 24, 30, 30, 30, 30, 30, 24, 30,  // D0-DF
    42, 36, 42, 42, 30, 42, 36, 36, 42, 42, 42, 42, 36, 42, 30, 30,  // E0-EF
    30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30,  // F0-FF
};

// Holds one read from start to end. Handlers return false once they have recorded an error and
// leave pos_ on the refused command; on success they must move pos_ past what they consumed, or
// the loop in Run would not advance. Run moves the result out, so an object serves for one call.
class StreamReader {
public:
    // unit_ becomes 1 for any dpi other than 180; Run refuses values other than 360 and 180 before
    // unit_ is put to use.
    StreamReader(const uint8_t* bytes, size_t size, const PrinterStreamOptions& options)
        : b_(bytes), size_(size), opt_(options), unit_(options.dpi == 180 ? 2 : 1) {}

    // Checks the options, then lets the handlers consume bytes until the stream ends or one of
    // them refuses. An empty stream succeeds with no pages.
    PrinterStreamResult Run() {
        if (opt_.dpi != 360 && opt_.dpi != 180) {
            Refuse(0, -1, "options: dpi " + std::to_string(opt_.dpi) + " is neither 360 nor 180");
            return std::move(r_);
        }
        // The head starts at zero and its moves only add to it, so a start row of zero or more is
        // what keeps bitmap rows from going negative; the plotting code tests only the right and
        // bottom edges.
        if (opt_.headStartRow < 0) {
            Refuse(0, -1,
                   "options: headStartRow " + std::to_string(opt_.headStartRow) + " is negative");
            return std::move(r_);
        }
        // A font held from an earlier stream lets this one select the soft font without
        // downloading it again.
        state_.softFont = opt_.heldFont;
        bool good = true;
        while (good && pos_ < size_) good = inPage_ ? ReadInPage() : ReadOutsidePage();
        // Reaching the end of the bytes inside a page is an error, and that page is not among the
        // returned ones. Pages already ended by a form feed stay in the result.
        if (good && inPage_)
            FailAtEnd("the page begun at offset " + std::to_string(open_.page.firstOffset) +
                      " is not ended by a form feed");
        else if (good)
            r_.ok = true;
        // Set after a failure too, so the caller sees the state reached when reading stopped.
        r_.finalState = state_;
        // r_ is a member, so without the explicit move the pages and their bitmaps would be
        // copied.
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
    // Returns false so that a handler can record the error and stop in one statement. The offset
    // may point at a parameter within the command, and the byte there goes into the message.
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
        // pos_ never passes size_, so the subtraction cannot wrap. Handlers call this in steps,
        // growing the length as they recognise more of the command, so that an unknown sequence is
        // reported at its own byte and not as cut off.
        if (size_ - pos_ >= length) return true;
        return Fail(pos_, std::string(name) + " needs " + std::to_string(length) +
                              " bytes and is cut off by the end of the stream (" +
                              std::to_string(size_ - pos_) + " left)");
    }
    uint8_t At(size_t i) const { return b_[pos_ + i]; }
    // Low byte first: 2C 01 reads as 300. The caller must have checked with Need that both bytes
    // exist.
    int Word(size_t i) const { return At(i) | (At(i + 1) << 8); }

    // --- outside a page ---------------------------------------------------

    bool ReadOutsidePage() {
        uint8_t c = b_[pos_];
        if (c == CAN) return Cancel();
        // High-speed mode is the one command accepted between pages, and it is counted in
        // outsidePages because no page is open to hold the count.
        if (c == FS && size_ - pos_ >= 3 && At(1) == 'C' && At(2) == 'I')
            return HighSpeed(r_.outsidePages);
        return Fail(pos_, "byte outside a page (a page begins with CAN)");
    }

    bool Cancel() {
        inPage_ = true;
        // Clears the head position, the set-up flags and the bitmap of the page before. state_ is
        // left alone, so the selected font and the modes continue on the new page.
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
                // Returns the head to column 0 without moving the paper. This also makes the
                // column known, which Text, HeadMove and Graphics insist on.
                open_.x = 0;
                open_.headKnown = true;
                ++n.carriageReturn;
                ++pos_;
                return true;
            case FF: return FormFeed();
            case ESC: return Escape();
            case FS: return FileSeparator();
            case SI: return SoftPitch(false);
            default:
                // Codes from 0x20 up, including 0x7F and those above it, go to Text; the control
                // bytes that have a meaning were picked out above.
                if (c >= 0x20) return Text();
                return Fail(pos_, "control byte not understood");
        }
    }

    // A printable byte prints one character in the selected font at the
    // head and moves the head on by the font's advance.
    bool Text() {
        const uint8_t c = b_[pos_];
        if (state_.font < 0) return Fail(pos_, "character with no font selected");
        // Besides checking the set-up, this makes sure the bitmap exists before DrawGlyph writes
        // to it.
        if (!MotionAllowed("character", true)) return false;
        PrintedChar ch;
        // The open page is not in the list yet, so the current size is the index it will get when
        // FormFeed appends it.
        ch.page = r_.pages.size();
        ch.offset = pos_;
        ch.code = c;
        ch.xSub = open_.x;
        ch.x360 = open_.Column360();
        ch.y360 = open_.y;
        // y is in 1/360 inch and a row is an output dot, so y is divided by unit_: y of 90 at 180
        // dpi is 45 rows below the start row.
        ch.row = opt_.headStartRow + open_.y / unit_;
        ch.font = state_.font;
        ch.soft = SoftFontSelected(state_);
        ch.pitch = SelectedPitch(state_);
        ch.emphasized = state_.emphasized;
        ch.doubleStrike = state_.doubleStrike;
        ch.enlarged = state_.enlarged;
        ch.codePage = state_.codePage;
        const SoftGlyph* glyph = nullptr;
        if (ch.soft) {
            if (!state_.softFont)
                return Fail(pos_, "character in the soft font, which is not downloaded");
            glyph = state_.softFont->Find(c);
        }
        // Without a glyph the character is still recorded and moves the head, but no dots are
        // drawn for it.
        ch.glyph = glyph != nullptr;
        ch.glyphWidth = glyph ? glyph->width : 0;
        if (glyph) ch.softFont = state_.softFont;
        // A code the soft font has no glyph for prints from the resident face.
        if (ch.pitch != 0) {
            // A fixed pitch sets the advance whatever the glyph's width, so a glyph may be wider
            // than its cell.
            ch.advanceSub = PitchAdvance(ch.pitch);
        } else if (glyph) {
            ch.advanceSub = glyph->width * kSubdots;
        } else {
            // Also reached for a code that the proportional soft font has no glyph for, since the
            // resident widths then decide the advance.
            if (state_.codePage != 850)
                return Fail(pos_, "proportional resident character while the code page is " +
                                      std::to_string(state_.codePage) +
                                      ", not 850 (its widths are known for 850 only)");
            ch.advanceSub = ResidentProportionalWidth(c) * kSubdots;
        }
        // Enlarging doubles the advance of fixed and proportional characters alike: at 10 cpi a
        // cell grows from 36/360 to 72/360 inch. DrawGlyph doubles the columns to match.
        if (ch.enlarged) ch.advanceSub *= 2;

        PrintedPage& p = open_.page;
        const int64_t right = int64_t{p.rightMarginTenths} * 36 * kSubdots;
        // headStartRow counts output dots, so it is scaled to 1/360 inch: row 30 at 180 dpi is 60.
        const int64_t top = int64_t{opt_.headStartRow} * unit_ + ch.y360;
        // Column 0 lies kColumnZero360 in from the sheet's left edge, so the sheet ends that much
        // before the right margin when both are counted from column 0.
        const int64_t paperRight = (int64_t{p.rightMarginTenths} * 36 - kColumnZero360) * kSubdots;
        const bool fits = ch.xSub + ch.advanceSub <= (opt_.keepOffPaper ? paperRight : right) &&
                          top + kCellHeight360 <= int64_t{p.lengthInches} * 360;
        // The head still advances, so later characters keep their positions and the final head
        // column is right. The character is counted and noted in offPaper but not added to the
        // page's character list.
        if (!fits && opt_.keepOffPaper) {
            LeaveOut(0, 1);
            open_.x += ch.advanceSub;
            ++p.counts.characters;
            ++pos_;
            return true;
        }
        if (ch.xSub + ch.advanceSub > right)
            return Fail(pos_, "character cell from " + Subdots(ch.xSub) + " to " +
                                  Subdots(ch.xSub + ch.advanceSub) +
                                  " (1/360 inch) passes the right margin at " +
                                  std::to_string(right / kSubdots));
        if (top + kCellHeight360 > int64_t{p.lengthInches} * 360)
            return Fail(pos_, "character cell from row " + std::to_string(top) + " to " +
                                  std::to_string(top + kCellHeight360) +
                                  " (1/360 inch) passes the end of the " +
                                  std::to_string(p.lengthInches * 360) + "-row page");
        // Runs after the cell checks, but a glyph wider than its advance can still cross an edge,
        // so PlotFine tests every dot itself.
        if (glyph && !DrawGlyph(*glyph, ch.x360, ch.enlarged ? 2 : 1)) return false;

        open_.x += ch.advanceSub;
        ++open_.page.counts.characters;
        open_.page.characters.push_back(ch);
        ++pos_;
        return true;
    }

    // Subdots as 1/360 inch, with the fraction in seventeenths.
    static std::string Subdots(int64_t sub) {
        std::string s = std::to_string(sub / kSubdots);
        if (sub % kSubdots)
            s += " " + std::to_string(sub % kSubdots) + "/" + std::to_string(kSubdots);
        return s;
    }

    // The glyph's columns from column x360 on, each `widen` dots wide.
    bool DrawGlyph(const SoftGlyph& g, int64_t x360, int widen) {
        // Each column is 6 bytes, 48 dots from top to bottom, with the high bit uppermost: in byte
        // 1 the bit 0x80 is row 8. With widen 2, column 3 fills x360 + 6 and x360 + 7.
        for (int col = 0; col < g.width; ++col) {
            for (int i = 0; i < 6; ++i) {
                const uint8_t v = g.columns[static_cast<size_t>(col) * 6 + i];
                for (int bit = 0; bit < 8; ++bit) {
                    if (!(v & (0x80 >> bit))) continue;
                    for (int w = 0; w < widen; ++w)
                        if (!PlotFine(x360 + int64_t{col} * widen + w, open_.y + i * 8 + bit))
                            return false;
                }
            }
        }
        return true;
    }

    bool FormFeed() {
        if (!open_.lengthSet || !open_.marginsSet)
            return Fail(pos_, "form feed ends a page whose length and margins were not both set");
        // A page with no movement or ink has no bitmap yet; this gives it a blank one of the right
        // size.
        Allocate();
        PrintedPage& p = open_.page;
        ++p.counts.formFeed;
        p.headX360 = open_.Column360();
        p.headXSub = open_.x;
        p.headY360 = open_.y;
        p.finalHeadRow = opt_.headStartRow + open_.y / unit_;
        p.font = state_.font;
        p.highSpeed = state_.highSpeed;
        p.state = state_;
        // One past the form feed, so firstOffset to endOffset is a half-open range.
        p.endOffset = pos_ + 1;
        // Measured in 1/360 inch from column 0, which makes the left edge negative. A right margin
        // of 85 tenths puts the right edge at 3060 - kColumnZero360.
        p.sheet = SheetRect{-kColumnZero360, 0, int64_t{p.rightMarginTenths} * 36 - kColumnZero360,
                            int64_t{p.lengthInches} * 360};
        // Narrowed to what the head can reach: from its starting row down, and no further right
        // than its travel.
        p.printable = SheetRect{0, int64_t{opt_.headStartRow} * unit_,
                                std::min(p.sheet.right, kHeadTravel360), p.sheet.bottom};
        // p refers to open_.page, which is emptied here, so everything read from it must come
        // earlier. Cancel rebuilds open_ before the next page.
        r_.pages.push_back(std::move(p));
        inPage_ = false;
        ++pos_;
        return true;
    }

    bool Escape() {
        if (!Need(2, "ESC")) return false;
        CommandCounts& n = open_.page.counts;
        switch (At(1)) {
            case '[': return EscBracket();
            case '6':
                state_.esc6 = true;
                ++n.esc6;
                pos_ += 2;
                return true;
            case 'I': return SelectFont();
            case 'C': return PageLength();
            case 'X': return Margins();
            case 'd': return HeadMove();
            case 'E':
            case 'F':
                // E turns the mode on and F turns it off; both raise the same counter. G and H
                // work the same way for double strike.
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
            case ':': return SoftPitch(true);
            case '=': return Download();
            default: return Fail(pos_ + 1, "ESC sequence not understood");
        }
    }

    // ESC [ T and ESC [ @: a 16-bit parameter count, then the parameters.
    bool EscBracket() {
        // The length is checked in three stages: 3 bytes to know the letter, 5 to read the
        // parameter count, and 9 for the whole command once the count is known to be 4.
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
            // Unlike the words Word reads: 03 52 is 850.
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

    // Validates the code before touching the state. Selecting a soft font requires one to be held,
    // either from the options or from an earlier download.
    bool SelectFont() {
        if (!Need(3, "ESC I")) return false;
        switch (At(2)) {
            case 0x02:
            case 0x03:
            case 0x0A:
            case 0x12: break;
            case 0x06:
            case 0x07:
                if (!state_.softFont)
                    return Fail(pos_ + 2, "ESC I selects the soft font, and none is downloaded");
                break;
            default: return Fail(pos_ + 2, "ESC I selects no known font");
        }
        state_.font = At(2);
        // Clearing both flags returns the fixed soft font to 10 cpi and lets one ESC : or SI
        // follow this selection.
        state_.elite = false;
        state_.condensed = false;
        ++open_.page.counts.fontSelect;
        pos_ += 3;
        return true;
    }

    // ESC : (12 cpi) or SI (17 cpi): the pitch of the fixed-pitch soft font
    // selected by ESC I 06, once after each selection.
    bool SoftPitch(bool elite) {
        const char* name = elite ? "ESC :" : "SI";
        if (state_.font != 0x06)
            return Fail(pos_, std::string(name) +
                                  " while the font is not the fixed-pitch soft "
                                  "font (ESC I 06)");
        // Both flags are tested, so elite and condensed are never set together, and repeating the
        // same pitch is refused as well.
        if (state_.elite || state_.condensed)
            return Fail(pos_, std::string(name) +
                                  " after the soft font's pitch was already set "
                                  "(no ESC I 06 since)");
        (elite ? state_.elite : state_.condensed) = true;
        ++open_.page.counts.pitchSelect;
        pos_ += elite ? 2 : 1;
        return true;
    }

    // ESC = NUL NUL, an 11-byte header whose word at offset 2 counts the
    // bytes after it, then glyph records: code, a byte, width in columns
    // (1 to 60), a byte, 6 bytes per column. The font replaces the one held.
    bool Download() {
        // Builds the new font apart from state_ and installs it once every record has been
        // accepted. A refused download therefore leaves the previous font in the state.
        if (!Need(4, "ESC =")) return false;
        for (size_t i = 2; i < 4; ++i)
            if (At(i) != 0)
                return Fail(pos_ + i, "ESC = other than ESC = NUL NUL is not understood");
        if (!Need(4 + 11, "soft-font download")) return false;
        const size_t header = pos_ + 4;
        // The length word sits 2 bytes into the header, which itself starts 4 bytes into the
        // command.
        const size_t length = static_cast<size_t>(Word(4 + 2));
        if (length < 7)
            return Fail(header + 2, "soft-font length " + std::to_string(length) +
                                        " is shorter than the rest of its header (7)");
        // The length counts from after its own word, 4 bytes into the header, so 7 covers just the
        // rest of the header and means no glyphs. One glyph of 30 columns takes 4 + 180 bytes,
        // giving a length of 191.
        const size_t end = header + 4 + length;
        if (end > size_)
            return Fail(pos_, "soft-font download of length " + std::to_string(length) + " needs " +
                                  std::to_string(end - pos_) + " bytes and the stream ends after " +
                                  std::to_string(size_ - pos_));
        auto font = std::make_shared<SoftFont>();
        font->offset = pos_;
        for (size_t i = 0; i < 11; ++i) font->header[i] = b_[header + i];
        for (size_t at = header + 11; at < end;) {
            // Guarantees the four bytes read below, and keeps the later end - at - 4 from
            // wrapping.
            if (end - at < 4)
                return Fail(at, "glyph record cut off by the download's length (" +
                                    std::to_string(end - at) + " bytes left)");
            SoftGlyph g;
            g.code = b_[at];
            g.byte1 = b_[at + 1];
            g.width = b_[at + 2];
            g.byte3 = b_[at + 3];
            g.offset = at;
            if (g.width < 1 || g.width > 60)
                return Fail(at + 2, "glyph width of " + std::to_string(g.width) +
                                        " columns is not 1 to 60");
            const size_t n = 6 * static_cast<size_t>(g.width);
            if (end - at - 4 < n)
                return Fail(at, "glyph of " + std::to_string(g.width) + " columns needs " +
                                    std::to_string(n) + " bytes and the download's length leaves " +
                                    std::to_string(end - at - 4));
            g.columns.assign(b_ + at + 4, b_ + at + 4 + n);
            // Add takes the glyph by move, so the message reads the code from the stream and not
            // from g.
            if (!font->Add(std::move(g)))
                return Fail(at, "a second glyph for code " + HexByte(b_[at]) + " in one download");
            at += 4 + n;
        }
        // Characters and pages already recorded share ownership of the old font, so replacing it
        // here does not affect them. The font selection and pitch stay as they were.
        state_.softFont = std::move(font);
        ++open_.page.counts.download;
        pos_ = end;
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
            return Fail(pos_ + 2,
                        "ESC C n (page length in lines) is not understood; "
                        "only ESC C NUL n (inches)");
        if (!Need(4, "ESC C NUL")) return false;
        if (At(3) == 0) return Fail(pos_ + 3, "page length of 0 inches");
        // Tested before anything is stored. Since the bitmap is allocated only after both settings
        // are made, refusing a second setting keeps its size in step with them.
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
        // In tenths of an inch from column 0, hence the factor 36 wherever it is turned into 1/360
        // inch.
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
            return Fail(pos_,
                        std::string(what) +
                            " while the head's column is unknown (no CR since the page began)");
        // Both sizes are final by now, so the first movement or ink on a page creates its bitmap
        // and later calls do nothing.
        Allocate();
        return true;
    }

    bool HeadMove() {
        if (!Need(4, "ESC d")) return false;
        int units = Word(2);
        if (units == 0) return Fail(pos_ + 2, "head move of 0");
        if (!MotionAllowed("head move", true)) return false;
        // A unit is 3/360 inch, so 300 units move the head 900/360, or 2.5 inches. The move goes
        // right only, and is not checked against the margin; ink placed there later is.
        open_.x += 3 * units * kSubdots;  // 1/120 inch
        ++open_.page.counts.headMove;
        pos_ += 4;
        return true;
    }

    bool FileSeparator() {
        if (!Need(2, "FS")) return false;
        if (At(1) != 'C') return Fail(pos_ + 1, "FS sequence not understood");
        if (!Need(3, "FS C")) return false;
        switch (At(2)) {
            case 'J': return Feed();
            case 'B': return Graphics();
            case 'I': return HighSpeed(open_.page.counts);
            default: return Fail(pos_ + 2, "FS C sequence not understood");
        }
    }

    // The caller passes the counter set, because this runs both inside a page and between pages.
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
        // Feeding does not depend on the head's column, so no CR is needed before it.
        if (!MotionAllowed("paper feed", false)) return false;
        // Mode 4 counts in 1/360 inch and mode 0 in 1/180: 24 rows in mode 0 add 48 to y.
        int rows = At(4) * (mode == 4 ? 1 : 2);
        // The feed itself may run past the page's end; characters and ink are what get tested
        // against it.
        open_.y += rows;
        CommandCounts& n = open_.page.counts;
        ++n.feed;
        if (mode == 4) ++n.fineSteps;
        n.feedRows360 += rows;
        pos_ += 5;
        return true;
    }

    // Checks the header and the full data length before drawing, so the loops below can index the
    // data freely. Ink starts at the head's nearest 1/360 column and 48/360 inch is covered
    // downwards in both modes.
    bool Graphics() {
        if (!Need(7, "FS C B")) return false;
        uint8_t mode = At(3);
        if (mode != 0 && mode != 4) return Fail(pos_ + 3, "FS C B mode is neither 4 nor 0");
        if (At(4) != mode)
            return Fail(pos_ + 4, "FS C B mode bytes " + std::to_string(mode) + " and " +
                                      std::to_string(At(4)) + " differ");
        const size_t columns = static_cast<size_t>(Word(5));
        const size_t bytesPerColumn = mode == 4 ? 6 : 3;
        // 100 columns take 600 bytes in mode 4 and 300 in mode 0.
        const size_t dataBytes = columns * bytesPerColumn;
        // Need(7) has passed, so this difference cannot wrap.
        if (size_ - pos_ - 7 < dataBytes)
            return Fail(pos_, "FS C B of " + std::to_string(columns) + " columns needs " +
                                  std::to_string(dataBytes) +
                                  " data bytes, and the stream ends after " +
                                  std::to_string(size_ - pos_ - 7));
        if (!MotionAllowed("graphics", true)) return false;
        // A 48-dot column is 1/360 inch wide with dots 1/360 apart; a 24-dot
        // column is 1/180 inch wide with dots 1/180 apart.
        const int step = mode == 4 ? 1 : 2;
        const size_t data = pos_ + 7;
        // Rounded once for the whole run, so that columns stay evenly spaced.
        const int64_t left = open_.Column360();
        DotBitmap& d = open_.page.dots;
        // Used only by the 360-dpi path below, where one row is 1/360 inch; the other path leaves
        // this offset to Plot.
        const int64_t top = opt_.headStartRow + open_.y;
        for (size_t col = 0; col < columns; ++col) {
            const int64_t x = left + static_cast<int64_t>(col) * step;
            // At 360 dpi a column wholly on the page is set without a check a dot.
            if (unit_ == 1 && x + step <= InkWidth() && top + 48 <= d.height) {
                for (size_t i = 0; i < bytesPerColumn; ++i) {
                    const uint8_t v = b_[data + col * bytesPerColumn + i];
                    for (int bit = 0; v != 0 && bit < 8; ++bit) {
                        if (!(v & (0x80 >> bit))) continue;
                        const int64_t y = top + static_cast<int64_t>(i * 8 + bit) * step;
                        // A mode 0 dot covers a 2 by 2 square at 360 dpi, while a mode 4 dot is a
                        // single one.
                        for (int dy = 0; dy < step; ++dy)
                            for (int dx = 0; dx < step; ++dx)
                                d.Set(static_cast<int>(x + dx), static_cast<int>(y + dy));
                    }
                }
                continue;
            }
            // Taken at 180 dpi, or when the column crosses the right or bottom limit. Plot then
            // decides dot by dot whether to place, drop or refuse.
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
        // Added to the exact subdot position, not to the rounded one, so the fraction survives:
        // 100 columns in mode 0 move the head 200/360 inch.
        open_.x += static_cast<int64_t>(columns) * step * kSubdots;
        CommandCounts& n = open_.page.counts;
        ++n.graphics;
        if (mode == 4) ++n.fineSteps;
        // Zero columns are accepted: no ink, no head movement, but the command is counted.
        if (columns == 0) ++n.emptyGraphics;
        n.graphicsColumns += static_cast<int64_t>(columns);
        pos_ = data + dataBytes;
        return true;
    }

    // --- the page bitmap --------------------------------------------------

    void Allocate() {
        if (open_.allocated) return;
        PrintedPage& p = open_.page;
        // Both divisions come out whole: 80 tenths is 2880 dots at 360 dpi and 1440 at 180.
        p.dots = DotBitmap(p.rightMarginTenths * opt_.dpi / 10, p.lengthInches * opt_.dpi);
        open_.allocated = true;
    }

    // One dot of ink `size` 1/360 inch square at (x, y) in 1/360 inch,
    // carried by the byte at `offset`.
    bool Plot(size_t offset, int64_t x, int64_t y, int size) {
        DotBitmap& d = open_.page.dots;
        if (unit_ == 2) {
            // Called only for set bits, so a 48-dot column without ink passes at 180 dpi.
            if (size == 1) return Fail(offset, "ink in a 48-dot column cannot be shown at 180 dpi");
            // Halving an odd coordinate would silently shift the dot. (10, 24) becomes (5, 12),
            // while (10, 7) is refused.
            if (x % 2 != 0 || y % 2 != 0)
                return Fail(offset, "ink at (" + std::to_string(x) + ", " + std::to_string(y) +
                                        ") in 1/360 inch is off the 180-dpi grid");
            // A 2/360 inch square is exactly one dot at 180 dpi.
            size = 1;
            x /= 2;
            y /= 2;
        }
        const int64_t row = opt_.headStartRow + y;
        for (int64_t dy = 0; dy < size; ++dy) {
            for (int64_t dx = 0; dx < size; ++dx) {
                const int64_t px = x + dx, py = row + dy;
                // Off-paper ink is counted per output dot, so one mode 0 dot at 360 dpi can add up
                // to 4. Drawing goes on, since part of the square may still lie on the sheet.
                if ((px >= InkWidth() || py >= d.height) && opt_.keepOffPaper) {
                    LeaveOut(1, 0, offset);
                    continue;
                }
                if (px >= d.width || py >= d.height)
                    return Fail(offset, "dot at (" + std::to_string(px) + ", " +
                                            std::to_string(py) + ") is off the " +
                                            std::to_string(d.width) + " x " +
                                            std::to_string(d.height) + " page");
                // Set does no bounds check of its own; the tests above are what keep it within the
                // bitmap.
                d.Set(static_cast<int>(px), static_cast<int>(py));
            }
        }
        return true;
    }

    // One 1/360-inch glyph dot at (x, y); at 180 dpi it darkens the 180-dpi
    // dot it lies in. A dot off the page is refused at the character.
    bool PlotFine(int64_t x, int64_t y) {
        DotBitmap& d = open_.page.dots;
        // At 180 dpi, x of 10 and 11 both land on dot 5, so neighbouring glyph dots merge instead
        // of being refused as Plot would do.
        const int64_t px = x / unit_, py = opt_.headStartRow + y / unit_;
        // Counts glyph dots before merging, so at 180 dpi several may be counted for one output
        // dot.
        if ((px >= InkWidth() || py >= d.height) && opt_.keepOffPaper) {
            LeaveOut(1, 0);
            return true;
        }
        if (px >= d.width || py >= d.height)
            return Fail(pos_, "glyph dot at (" + std::to_string(px) + ", " + std::to_string(py) +
                                  ") is off the " + std::to_string(d.width) + " x " +
                                  std::to_string(d.height) + " page");
        d.Set(static_cast<int>(px), static_cast<int>(py));
        return true;
    }

    // Columns of the bitmap that take ink: all of it, or with keepOffPaper
    // those left of the sheet's right edge.
    int64_t InkWidth() const {
        const PrintedPage& p = open_.page;
        if (!opt_.keepOffPaper) return p.dots.width;
        // The sheet's edge is in 1/360 inch and is divided by unit_ to compare with the bitmap's
        // width in output dots.
        return std::min<int64_t>(p.dots.width,
                                 (int64_t{p.rightMarginTenths} * 36 - kColumnZero360) / unit_);
    }

    // Counts what falls off the sheet, carried by the byte at offset.
    void LeaveOut(int64_t dots, int characters, size_t offset = SIZE_MAX) {
        LeftOut& o = open_.page.offPaper;
        // Tested before the counts are raised, so the offset of the first loss on the page is
        // kept. Characters and glyph dots pass no offset and use that of the current command.
        if (o.dots == 0 && o.characters == 0) o.firstOffset = offset == SIZE_MAX ? pos_ : offset;
        o.dots += dots;
        o.characters += characters;
    }

    // Borrowed, not copied: the caller's bytes must outlive the call to Run.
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

// Returns null when the font has no glyph for the code. The pointer goes into the glyphs vector,
// so a later Add may invalidate it.
const SoftGlyph* SoftFont::Find(uint8_t code) const {
    const int16_t i = index_[code];
    return i < 0 ? nullptr : &glyphs[static_cast<size_t>(i)];
}

// Refuses a second glyph for a code and leaves the font unchanged. With one glyph per one-byte
// code there are at most 256, so an index fits in int16_t.
bool SoftFont::Add(SoftGlyph glyph) {
    if (index_[glyph.code] >= 0) return false;
    // Taken before the push, when the size equals the position the new glyph will occupy.
    index_[glyph.code] = static_cast<int16_t>(glyphs.size());
    glyphs.push_back(std::move(glyph));
    return true;
}

// Gives characters per inch, 0 for a proportional font, or -1 when no known font is selected. Text
// tests for 0 to choose between a fixed advance and a width.
int SelectedPitch(const PrinterState& state) {
    switch (state.font) {
        case 0x02: return 10;
        case 0x0A: return 12;
        case 0x12: return 17;
        case 0x03:
        case 0x07: return 0;
        // The downloaded fixed-pitch font has no pitch of its own: it is 10 cpi until SI or ESC :
        // changes it.
        case 0x06: return state.condensed ? 17 : state.elite ? 12 : 10;
        default: return -1;
    }
}

bool SoftFontSelected(const PrinterState& state) {
    return state.font == 0x06 || state.font == 0x07;
}

// In 1/360 inch. The parameter's type keeps the index within the table's 256 entries.
int ResidentProportionalWidth(uint8_t code) { return kResidentWidths850[code]; }

// Uses a fresh reader for each call, so nothing carries over between streams except what the
// caller passes in the options.
PrinterStreamResult ReadPrinterStream(const uint8_t* bytes, size_t size,
                                      const PrinterStreamOptions& options) {
    return StreamReader(bytes, size, options).Run();
}

PrinterStreamResult ReadPrinterStream(const std::vector<uint8_t>& bytes,
                                      const PrinterStreamOptions& options) {
    return ReadPrinterStream(bytes.data(), bytes.size(), options);
}

PrinterStreamResult ReadPrinterStream(const std::string& bytes,
                                      const PrinterStreamOptions& options) {
    // The size is passed along, so NUL bytes in the string are read as data and do not end the
    // stream.
    return ReadPrinterStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options);
}
