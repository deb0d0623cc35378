// The text queue on an enabled device: runs queued as text items, sent in
// page order with head moves, font selection, emphasis and the advance
// correction; buffer growth and queue failures.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fonts/devfont.h"
#include "fonts/realize.h"
#include "output/commands.h"
#include "output/text_queue.h"
#include "platform/kernel/kernel.h"
#include "tests/output/device_fixture.h"

namespace {

const std::string kBoldOn = Bytes({0x1B, 0x45, 0x1B, 0x47});
const std::string kBoldOff = Bytes({0x1B, 0x46, 0x1B, 0x48});
// The second half of kBoldOn. Bold at pitch 3 is expected to send only this half, yet it is ended
// with the whole kBoldOff.
const std::string kDoubleStrikeOn = Bytes({0x1B, 0x47});
const std::string kEnlargeOn = Bytes({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02});
const std::string kEnlargeOff = Bytes({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01});
const std::string kCourier10 = Bytes({0x1B, 0x49, 0x02});  // entry 12
const std::string kCourier12 = Bytes({0x1B, 0x49, 0x0A});  // entry 13
const std::string kCourier17 = Bytes({0x1B, 0x49, 0x12});  // entry 14

// A realized font with the fields the queue copies, set by hand.
DEVFONT Font(int command, int pitch, int correction = 0, int softFont = 0) {
    // DEVFONT is cleared as a whole because only four fields of its extra part are set here; the
    // rest would otherwise hold stack garbage.
    DEVFONT font;
    std::memset(&font, 0, sizeof font);
    font.extra.fxCommand = static_cast<BYTE>(command);
    font.extra.fxPitch = static_cast<BYTE>(pitch);
    font.extra.fxCorrection = static_cast<WORD>(correction);
    font.extra.fxSoftFont = static_cast<WORD>(softFont);
    return font;
}

// A text item and its characters, as they lie in the text buffer.
std::string Item(int x, int width, const std::string& text, int flags, int command, int pitch,
                 int correction = 0) {
    // Value-initialised, so tiSoftFont, which has no parameter here, is zero. The characters
    // follow the 16-byte item directly, with no terminator; tiCount alone gives their number.
    TEXTITEM item{};
    item.tiX = static_cast<int16_t>(x);
    item.tiY = 0;
    item.tiWidth = static_cast<int16_t>(width);
    item.tiCount = static_cast<uint16_t>(text.size());
    item.tiFlags = static_cast<uint16_t>(flags);
    item.tiFontCommand = static_cast<uint8_t>(command);
    item.tiPitch = static_cast<uint8_t>(pitch);
    item.tiCorrection = static_cast<int16_t>(correction);
    return std::string(reinterpret_cast<const char*>(&item), sizeof item) + text;
}

// Tests reach the queue at two levels: Queue and EmitQueuedText go through the text buffer and the
// row and column queues, while Emit hands over one item directly and so shows the head, font and
// fraction handling on its own.
class TextQueueTest : public DeviceOutputTest {
protected:
    // A job whose page has been opened by the first NEXTBAND; its bytes are
    // drained.
    void StartPage(const Page& page = {}) {
        // The device must be enabled before STARTDOC, and the first NEXTBAND opens the page.
        // Draining last means that a test compares only the bytes it causes itself.
        Enable(page);
        ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
        RECT rect;
        ASSERT_EQ(NextBand(&rect), 1);
        Drain();
    }

    // endX is the column where the run was laid out to end, not its width; the item stores the
    // difference endX - x, which may be negative.
    int16_t Queue(int x, int y, const std::string& text, int endX, const DEVFONT& font,
                  int flags = 0) {
        return QueueTextRun(&pd_, reinterpret_cast<const BYTE*>(text.data()),
                            static_cast<int16_t>(text.size()), static_cast<int16_t>(x),
                            static_cast<int16_t>(y), static_cast<int16_t>(endX),
                            static_cast<uint16_t>(flags), &font);
    }

    void Emit(const std::string& item) {
        EmitTextItem(&pd_, reinterpret_cast<const TEXTITEM*>(item.data()));
    }

    // The used part of the text buffer.
    std::string Buffer() {
        // pdTextBuf is a handle whose block may move when it grows, so it is locked anew on each
        // call and the bytes are copied out before the unlock.
        const char* base = static_cast<const char*>(GlobalLock(pd_.pdTextBuf));
        std::string bytes(base, pd_.pdTextUsed);
        GlobalUnlock(pd_.pdTextBuf);
        return bytes;
    }
};

// ------------------------------------------------------------------ queuing

TEST_F(TextQueueTest, QueuedItemHoldsTheRunAndTheFontFields) {
    StartPage();
    // Cleared so that the PDF_TEXT check below proves that queuing sets the flag.
    pd_.pdFlags = 0;
    // The expected bytes are little-endian words: x 10 is 0A 00, y 20 is 14 00, and the width 5 -
    // 10 = -5 is FB FF. Command 22 (0x16) and pitch 1 take one byte each.
    ASSERT_EQ(Queue(10, 20, "xyz", 5, Font(22, 1, 47, 9), 0x0104), 0);
    EXPECT_EQ(pd_.pdFlags & PDF_TEXT, PDF_TEXT);
    EXPECT_EQ(Hex(Buffer()), Hex(Bytes({0x0A, 0x00, 0x14, 0x00, 0xFB, 0xFF, 0x03, 0x00, 0x04, 0x01,
                                        0x16, 0x01, 0x2F, 0x00, 0x09, 0x00}) +
                                 "xyz"));
    // An empty run still takes an item of 16 bytes. It starts at offset 16 + 3 = 19, and its row 7
    // lies above row 20, so 19 becomes the minimum of the row queue.
    ASSERT_EQ(Queue(0, 7, "", 0, Font(12, 1)), 0);
    EXPECT_EQ(pd_.pdTextUsed, 16 + 3 + 16);
    // The row queue holds both offsets, the higher row first.
    EXPECT_EQ(MinPQ(pd_.pdRowQueue), 19);
}

TEST_F(TextQueueTest, CorrectionComesFromTheRealizedFontAtTheDensity) {
    Page low;
    low.lowDensity = 1;
    StartPage(low);
    DEVFONT font;
    BuildFontObject(&pd_, FO_DEVFONT, &font, 0, 3, 1);  // "Courier 17" at 180 dpi
    ASSERT_EQ(Queue(0, 0, "a", 11, font), 0);
    TEXTITEM item;
    // The copy avoids reading a TEXTITEM through a char pointer of unknown alignment. The
    // temporary string lives until the end of this statement, long enough for memcpy.
    std::memcpy(&item, Buffer().data(), sizeof item);
    EXPECT_EQ(item.tiFontCommand, 14);
    EXPECT_EQ(item.tiPitch, 3);
    EXPECT_EQ(item.tiCorrection, 47);
    EXPECT_EQ(item.tiSoftFont, 0);
}

TEST_F(TextQueueTest, BufferGrowsInSteps) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    struct Step {
        int count;
        uint16_t used;
        uint16_t size;
    };
    // The size becomes the first multiple of 1024 above the used count. 1100 + 16 = 1116 gives
    // 2048; adding 3016 gives 4132, which passes 4096 and so needs 5120.
    const Step steps[] = {
        {1100, 1116, 2048},  // one run longer than the whole first buffer
        {3000, 4132, 5120},  // several steps at once
        {1, 4149, 5120},
        // Exactly filling the buffer grows it: it is never left full.
        {5120 - 4149 - 16, 5120, 6144},
    };
    std::vector<std::string> runs;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.count);
        // The four counts give four different letters (i, k, b, t), so runs that were swapped or
        // overwritten would show in the output.
        const std::string run(static_cast<size_t>(s.count), static_cast<char>('a' + s.count % 26));
        ASSERT_EQ(Queue(0, 10, run, 0, font), 0);
        EXPECT_EQ(pd_.pdTextUsed, s.used);
        EXPECT_EQ(pd_.pdTextSize, s.size);
        EXPECT_EQ(GlobalSize(pd_.pdTextBuf), s.size);
        runs.push_back(run);
    }
    // Every run survived the moves of the block, and goes out in the order
    // it was queued (one row, one column).
    EmitQueuedText(&pd_, 48);
    // The head feeds to row 10 once; after that each run starts at column 0 with its own carriage
    // return, and only the first selects the font.
    std::string expected = kCR + Feed(4, 10) + kCR;
    for (const std::string& run : runs)
        expected += kCR + (&run == &runs[0] ? kCourier10 : "") + run;
    const std::string sent = Sent();
    EXPECT_EQ(sent.size(), expected.size());
    // Compared as a bool, so a mismatch does not print two strings of more than 5000 bytes.
    EXPECT_TRUE(sent == expected);
}

TEST_F(TextQueueTest, ExactlyFullFirstBufferGrows) {
    StartPage();
    // 1008 characters and the 16-byte item make exactly 1024, the size of the first buffer, so it
    // grows by one step.
    ASSERT_EQ(Queue(0, 0, std::string(1008, 'q'), 0, Font(12, 1)), 0);
    EXPECT_EQ(pd_.pdTextUsed, 1024);
    EXPECT_EQ(pd_.pdTextSize, 2048);
}

TEST_F(TextQueueTest, FailedGrowthLeavesBufferAndCounters) {
    StartPage();
    ASSERT_EQ(Queue(0, 0, "ab", 20, Font(12, 1)), 0);
    pd_.pdFlags = 0;
    KernelFailAllocation(1);
    // The 18 bytes in use and the 1116 of this run exceed 1024, so the armed failure hits the
    // growth of the buffer. The emission below shows that the refused run left no entry in the row
    // queue.
    EXPECT_EQ(Queue(0, 5, std::string(1100, 'z'), 0, Font(12, 1)), -1);
    EXPECT_EQ(pd_.pdFlags & PDF_TEXT, PDF_TEXT);  // set even so
    EXPECT_EQ(pd_.pdTextUsed, 18);
    EXPECT_EQ(pd_.pdTextSize, 1024);
    EXPECT_EQ(GlobalSize(pd_.pdTextBuf), 1024u);
    EmitQueuedText(&pd_, 48);
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCR + kCourier10 + "ab"));
}

TEST_F(TextQueueTest, BandTextBeyond32767BytesIsRefused) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    // 32752 + 16 = 32768, one byte over the limit; the refusal comes with neither counter changed.
    EXPECT_EQ(Queue(0, 0, std::string(32752, 'w'), 0, font), -1);
    EXPECT_EQ(pd_.pdTextUsed, 0);
    EXPECT_EQ(pd_.pdTextSize, 1024);
    // The largest band: 32767 bytes in use, the buffer one byte larger.
    ASSERT_EQ(Queue(0, 0, std::string(32751, 'w'), 0, font), 0);
    EXPECT_EQ(pd_.pdTextUsed, 32767);
    EXPECT_EQ(pd_.pdTextSize, 32768);
    // Even an empty run needs 16 bytes for its item, so a full band refuses it too.
    EXPECT_EQ(Queue(0, 0, "", 0, font), -1);
    EXPECT_EQ(pd_.pdTextUsed, 32767);
    EXPECT_EQ(pd_.pdTextSize, 32768);
    EmitQueuedText(&pd_, 48);
    EXPECT_EQ(Sent(), kCR + kCR + kCourier10 + std::string(32751, 'w'));
}

TEST_F(TextQueueTest, RefusedArguments) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    const BYTE text[] = {'a'};
    // Each call has a single bad argument: a negative count, a null text with a count of 1, a null
    // font, a null device.
    EXPECT_EQ(QueueTextRun(&pd_, text, -1, 0, 0, 0, 0, &font), -1);
    EXPECT_EQ(QueueTextRun(&pd_, nullptr, 1, 0, 0, 0, 0, &font), -1);
    EXPECT_EQ(QueueTextRun(&pd_, text, 1, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(QueueTextRun(nullptr, text, 1, 0, 0, 0, 0, &font), -1);
    EXPECT_EQ(pd_.pdTextUsed, 0);
    EXPECT_EQ(MinPQ(pd_.pdRowQueue), -1);
}

TEST_F(TextQueueTest, RowQueueGrowsBeyond32Items) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    // Rows 0 to 39 all lie above the limit row 48, so one emission must send every item, including
    // the eight queued after the first 32.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(Queue(0, i, "#", 0, font), 0) << i;
    EmitQueuedText(&pd_, 48);
    const std::string sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '#'), 40);
}

TEST_F(TextQueueTest, FullRowQueueThatCannotGrowRefusesTheRun) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(Queue(0, 8, "a", 0, font), 0) << i;
    // With 33 runs of 17 bytes the buffer holds 561 of its 1024 bytes and need not grow, so the
    // failure meets the row queue as it makes room for its 33rd entry.
    KernelFailAllocation(1);
    EXPECT_EQ(Queue(0, 8, "b", 0, font), -1);
    // The bytes of the refused run count as used, but emission follows the queue entries, so 'b'
    // is never sent.
    EXPECT_EQ(pd_.pdTextUsed, 33 * 17);  // it stays in the buffer
    EmitQueuedText(&pd_, 48);
    const std::string sent = Sent();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'a'), 32);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), 'b'), 0);
}

// ----------------------------------------------------------------- emission

TEST_F(TextQueueTest, OneRowAfterTheBandAtRows480To527) {
    StartPage();
    RECT rect;
    while (pd_.pdBandIndex < 11) ASSERT_EQ(NextBand(&rect), 1);
    // Bands are 48 rows high: band 11 starts at (11 - 1) * 48 = 480 and covers rows up to 527.
    ASSERT_EQ(rect.top, 480);
    Drain();
    Ink(0, 0);
    pd_.pdFlags = static_cast<int16_t>(pd_.pdFlags | PDF_GRAPHICS);
    // Row 500 lies inside the current band, so the next NEXTBAND sends this run, after the
    // graphics of the band.
    ASSERT_EQ(Queue(100, 500, "AB", 160, Font(12, 1)), 0);
    ASSERT_EQ(NextBand(&rect), 1);
    EXPECT_EQ(rect.top, 528);
    // The feed to row 480 is split into 255 + 225. The 8 columns take 6 bytes each, 48 in all: the
    // inked byte and 47 zeros.
    const std::string graphics =
        Feed(4, 255) + Feed(4, 225) + kCR + kCR + Graphics(4, 8) + "\x80" + Zeros(47);
    // The graphics left the head at row 480, so 20 rows remain to 500. A move step is 3 dots here:
    // 33 steps reach column 99, and one blank graphics column of 6 bytes adds the last dot to
    // reach 100.
    const std::string text =
        kCR + Feed(4, 20) + kCR + Move(33) + Graphics(4, 1) + Zeros(6) + kCourier10 + "AB";
    EXPECT_EQ(Hex(Drain()), Hex(graphics + text));
    // The head is taken to be at the laid-out end of the run, whatever the printer's own advance
    // was.
    EXPECT_EQ(pd_.pdHeadX, 160);
    EXPECT_EQ(pd_.pdHeadY, 500);
    EXPECT_EQ(pd_.pdFontCommand, 12);
    EXPECT_EQ(pd_.pdTextUsed, 0);
    EXPECT_EQ(MinPQ(pd_.pdRowQueue), -1);
}

TEST_F(TextQueueTest, RowsTopToBottomAndRunsLeftToRight) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    // Queued out of order on purpose: row 60 before row 50, and column 300 before 100 and 200.
    ASSERT_EQ(Queue(300, 60, "3", 370, font), 0);
    ASSERT_EQ(Queue(100, 60, "1", 170, font), 0);
    ASSERT_EQ(Queue(200, 60, "2", 270, font), 0);
    ASSERT_EQ(Queue(99, 50, "0", 150, font), 0);
    EmitQueuedText(&pd_, 96);
    // Column 99 is exactly 33 steps of 3 dots, while 100 needs a blank column as well. The gaps
    // from 170 to 200 and from 270 to 300 are 30 dots, or 10 steps. Returning to column 100 on the
    // next row takes a carriage return first.
    EXPECT_EQ(Hex(Sent()),
              Hex(kCR + Feed(4, 50) + kCR + Move(33) + kCourier10 + "0" + Feed(4, 10) + kCR +
                  Move(33) + Graphics(4, 1) + Zeros(6) + "1" + Move(10) + "2" + Move(10) + "3"));
    EXPECT_EQ(pd_.pdHeadX, 370);
    EXPECT_EQ(MinPQ(pd_.pdColumnQueue), -1);
}

TEST_F(TextQueueTest, RunAtTheLimitRowWaitsForTheNextBand) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    // The limit row is exclusive: with limit 48, row 47 goes out and row 48 stays queued.
    ASSERT_EQ(Queue(0, 48, "b", 0, font), 0);
    ASSERT_EQ(Queue(0, 47, "a", 0, font), 0);
    EmitQueuedText(&pd_, 48);
    EXPECT_EQ(Hex(Sent()), Hex(kCR + Feed(4, 47) + kCR + kCR + kCourier10 + "a"));
    EXPECT_NE(MinPQ(pd_.pdRowQueue), -1);
    EmitQueuedText(&pd_, 96);
    // The feed is relative to row 47, where the first emission ended, and the font is still
    // selected, so no selection is sent again.
    EXPECT_EQ(Hex(Sent()), Hex(kCR + Feed(4, 1) + kCR + kCR + "b"));
    EXPECT_EQ(MinPQ(pd_.pdRowQueue), -1);
}

TEST_F(TextQueueTest, FurtherItemTheColumnQueueCannotTakeIsDropped) {
    StartPage();
    const DEVFONT font = Font(12, 1);
    // One row of 34 runs: the column queue takes 32, the 33rd needs it to grow.
    for (int i = 0; i < 34; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "#%02d", i);
        ASSERT_EQ(Queue(30 * i, 10, text, 30 * i + 30, font), 0);
    }
    // Armed only after queuing, because the row queue itself had to grow for 34 entries. The
    // failure then meets the column queue, which is filled during emission.
    KernelFailAllocation(1);
    EmitQueuedText(&pd_, 48);
    const std::string sent = Sent();
    size_t at = 0;
    for (int i = 0; i < 34; ++i) {
        SCOPED_TRACE(i);
        char text[4];
        std::snprintf(text, sizeof text, "#%02d", i);
        const size_t found = sent.find(text);
        // Only one allocation fails, so run 32 is lost while run 33 gets its place when the growth
        // is tried again.
        if (i == 32) {
            EXPECT_EQ(found, std::string::npos);
        } else {
            ASSERT_NE(found, std::string::npos);
            EXPECT_GT(found, at);
            at = found;
        }
    }
    EXPECT_EQ(MinPQ(pd_.pdRowQueue), -1);
}

TEST_F(TextQueueTest, FirstRunOfEveryPageSelectsItsFont) {
    // StartPage is not used because it would already take the first NEXTBAND; here each pass of
    // the loop opens its own page.
    Enable();
    ASSERT_EQ(Escape(STARTDOC, "doc"), 1);
    const DEVFONT font = Font(12, 1);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        RECT rect;
        ASSERT_EQ(NextBand(&rect), 1);
        // Opening a page resets the selected font to -1, which matches no font, so the first run
        // must select again even though the previous page used the same one.
        EXPECT_EQ(pd_.pdFontCommand, -1);
        ASSERT_EQ(Queue(0, 0, "A", 36, font), 0);
        // B starts at column 36, where A ends, so no head move separates the two.
        ASSERT_EQ(Queue(36, 0, "B", 72, font), 0);
        Drain();
        ASSERT_EQ(NextBand(&rect), 1);
        // Selected once, for the first run.
        EXPECT_EQ(Hex(Drain()), Hex(kCR + kCR + kCourier10 + "AB"));
        while (!IsEmpty(rect)) ASSERT_EQ(NextBand(&rect), 1);
    }
    EXPECT_EQ(Escape(ENDDOC), 1);
}

TEST_F(TextQueueTest, AdvanceCorrectionCarriesHundredths) {
    Page low;
    low.lowDensity = 1;
    StartPage(low);
    pd_.pdFraction = 0;
    const std::string ten = "0123456789";
    // 10 characters of 47 hundredths: 4 dots moved, 70 carried.
    Emit(Item(36, 110, ten, 0, 14, 3, 47));
    // At this density a move step is 1.5 dots: 24 steps reach column 36. The 4 dots of correction
    // are 2 steps (3 dots) and one blank column, which takes 3 bytes.
    EXPECT_EQ(Hex(Sent()), Hex(Move(24) + kCourier17 + ten + Move(2) + Graphics(0, 1) + Zeros(3)));
    EXPECT_EQ(pd_.pdFraction, 70);
    EXPECT_EQ(pd_.pdHeadX, 146);  // the run's laid-out end
    // The next run in the font: 70 + 470 hundredths make 5 dots, 40 carried.
    Emit(Item(146, 110, ten, 0, 14, 3, 47));
    // The head is already at 146 and the font is selected, so the characters come first. The 5
    // dots are 2 steps and two blank columns.
    EXPECT_EQ(Hex(Sent()), Hex(ten + Move(2) + Graphics(0, 2) + Zeros(6)));
    EXPECT_EQ(pd_.pdFraction, 40);
    // A run from column 0 starts with a carriage return and nothing carried.
    Emit(Item(0, 11, "x", 0, 14, 3, 47));
    EXPECT_EQ(Hex(Sent()), Hex(kCR + "x"));
    // Had the 40 hundredths survived the carriage return, this would be 87.
    EXPECT_EQ(pd_.pdFraction, 47);
    EXPECT_EQ(pd_.pdHeadX, 11);
}

TEST_F(TextQueueTest, NoCorrectionNoMove) {
    StartPage();
    // The head and the font are preset to match the item, so that neither a move nor a selection
    // is sent; 55 is an arbitrary value that must come through unchanged.
    pd_.pdFraction = 55;
    pd_.pdHeadX = 30;
    pd_.pdFontCommand = 13;
    Emit(Item(30, 300, "0123456789", 0, 13, 2, 0));
    EXPECT_EQ(Hex(Sent()), Hex("0123456789"));
    EXPECT_EQ(pd_.pdFraction, 55);
    EXPECT_EQ(pd_.pdHeadX, 330);
}

TEST_F(TextQueueTest, EmphasisAndSizeCommandsAroundTheCharacters) {
    Page low;
    low.lowDensity = 1;
    StartPage(low);
    struct Case {
        const char* name;
        int flags;
        int pitch;
        int command;
        int correction;
        std::string bytes;  // after the carriage return of the move to column 0
    };
    const std::string ten = "ABCDEFGHIJ";
    // Bold is switched on before enlarging and off before it. The correction move is sent while
    // both are still on. 0xFEFB is every flag bit except 0x0004 and 0x0100, and must add no
    // command.
    const Case cases[] = {
        {"bold at 17 cpi", 0x0004, 3, 14, 0, kDoubleStrikeOn + ten + kBoldOff},
        {"bold at 10 cpi", 0x0004, 1, 12, 0, kBoldOn + ten + kBoldOff},
        {"bold at 12 cpi", 0x0004, 2, 13, 0, kBoldOn + ten + kBoldOff},
        {"enlarged", 0x0100, 4, 15, 0, kEnlargeOn + ten + kEnlargeOff},
        {"other bits", 0xFEFB, 1, 12, 0, ten},
        {"both, with a correction", 0x0104, 3, 14, 47,
         kDoubleStrikeOn + kEnlargeOn + ten + Move(2) + Graphics(0, 1) + Zeros(3) + kBoldOff +
             kEnlargeOff},
        {"both at 10 cpi", 0x0104, 1, 12, 0, kBoldOn + kEnlargeOn + ten + kBoldOff + kEnlargeOff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Presetting the item's own command suppresses the font selection, and column 0 restarts
        // the carried fraction, so no case depends on the one before.
        pd_.pdFontCommand = static_cast<int16_t>(c.command);
        Emit(Item(0, 110, ten, c.flags, c.command, c.pitch, c.correction));
        EXPECT_EQ(Hex(Sent()), Hex(kCR + c.bytes));
    }
}

TEST_F(TextQueueTest, FontSelectionOnlyWhenItChanges) {
    StartPage();
    pd_.pdHeadX = 0;
    Emit(Item(0, 0, "a", 0, 12, 1));
    Emit(Item(0, 0, "b", 0, 12, 1));
    Emit(Item(0, 0, "c", 0, 13, 2));
    Emit(Item(0, 0, "d", 0, 12, 1));
    // 'b' repeats the font of 'a' and sends no selection; 'd' selects Courier 10 again because
    // only the last font sent counts.
    EXPECT_EQ(Hex(Sent()), Hex(kCR + kCourier10 + "a" + kCR + "b" + kCR + kCourier12 + "c" + kCR +
                               kCourier10 + "d"));
}

}  // namespace
