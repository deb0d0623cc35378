// The command table and templates, sent through the spool buffer.
#include <cstring>
#include <ostream>

#include "output/commands.h"
#include "tests/output/spool_fixture.h"

namespace {

// Sends single entries of the command table through the spool buffer and compares what comes out
// of the FIFO with byte strings written out by hand. Each parameter pairs an index with its
// expected bytes; the test body opens a page, queues the entry, flushes and drains in that order,
// because the bytes sit in the buffer until the flush. Two further tests skip the sending and read
// the table and the templates directly.
struct CommandCase {
    // Becomes the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    int16_t index;
    // A std::string keeps zero bytes, and its size doubles as the count the flush has to return.
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const CommandCase& c) { return out << c.name; }

class SendCommandTest : public SpoolTest, public ::testing::WithParamInterface<CommandCase> {};

// What reaches the spooler is exactly the entry's bytes, zero bytes included.
TEST_P(SendCommandTest, SendsTheEntryBytesExactly) {
    const CommandCase& c = GetParam();
    UseFifo();
    OpenPage(false);
    SendCommand(&pd_, c.index);
    // The count equals the entry's size only if the entry is all that was waiting in the buffer.
    EXPECT_EQ(FlushSpool(&pd_), static_cast<int16_t>(c.bytes.size()));
    EXPECT_EQ(Hex(Drain()), Hex(c.bytes));
    EXPECT_EQ(Escape(ENDDOC), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SendCommandTest,
    ::testing::Values(
        CommandCase{"PageStart", CMD_PAGESTART, kPageStart},
        CommandCase{"Cr", CMD_CR, Bytes({0x0D})},
        CommandCase{"PageEnd", CMD_PAGEEND, Bytes({0x0C})},
        CommandCase{"EnlargeOn", CMD_ENLARGE_ON,
                    Bytes({0x1B, 0x5B, 0x40, 0x04, 0x00, 0x00, 0x00, 0x00, 0x02})},
        CommandCase{"BoldOff", CMD_BOLD_OFF, Bytes({0x1B, 0x46, 0x1B, 0x48})},
        CommandCase{"Download", CMD_DOWNLOAD, Bytes({0x1B, 0x3D, 0x00, 0x00})},
        CommandCase{"ResidentProportional", FontSelectCommand(0, 0), Bytes({0x1B, 0x49, 0x03})},
        CommandCase{"Group1Pitch17", FontSelectCommand(1, 3),
                    Bytes({0x1B, 0x5B, 0x49, 0x05, 0x00, 0x01, 0x12, 0x00, 0x54, 0x01})},
        CommandCase{"SoftFontPitch12", FontSelectCommand(2, 2),
                    Bytes({0x1B, 0x49, 0x06, 0x1B, 0x3A})},
        CommandCase{"SoftFontPitch17", FontSelectCommand(2, 3), Bytes({0x1B, 0x49, 0x06, 0x0F})},
        CommandCase{"HsgOn", CMD_HSG_ON, kHsgOn}, CommandCase{"HsgOff", CMD_HSG_OFF, kHsgOff}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpoolTest, EveryEntryHasBytesAndFivePitchSelectsTheTenPitchFont) {
    for (int16_t i = 0; i < COMMAND_COUNT; ++i) {
        EXPECT_NE(CommandTable[i].ceBytes, nullptr) << "entry " << i;
        EXPECT_GT(CommandTable[i].ceLength, 0) << "entry " << i;
    }
    for (int16_t group = 0; group < 3; ++group) {
        const CMDENTRY& ten = CommandTable[FontSelectCommand(group, 1)];
        const CMDENTRY& five = CommandTable[FontSelectCommand(group, 4)];
        // Stops here on unequal lengths, because the comparison below reads ten.ceLength bytes
        // from both entries.
        ASSERT_EQ(five.ceLength, ten.ceLength) << "group " << group;
        EXPECT_EQ(std::memcmp(five.ceBytes, ten.ceBytes, static_cast<size_t>(ten.ceLength)), 0)
            << "group " << group;
    }
}

// The fixed bytes of the templates that the head and feed code patch.
TEST_F(SpoolTest, TemplatesCarryTheirCommandBytes) {
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(FeedTemplate), 3)),
              Hex(Bytes({0x1C, 0x43, 0x4A})));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(MoveTemplate), 2)),
              Hex(Bytes({0x1B, 0x64})));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(GraphicsTemplate), 3)),
              Hex(Bytes({0x1C, 0x43, 0x42})));
    // Works on a copy: the two size bytes are patched at run time and may hold an earlier page's
    // values, so they are zeroed here without touching the shared template.
    std::string setup(reinterpret_cast<const char*>(PageSetupTemplate), PAGESETUP_TEMPLATE_SIZE);
    setup[PAGESETUP_INCHES] = 0;
    setup[PAGESETUP_TENTHS] = 0;
    EXPECT_EQ(Hex(setup),
              Hex(Bytes({0x1B, 0x49, 0x02, 0x1B, 0x43, 0x00, 0x00, 0x1B, 0x58, 0x00, 0x00, 0x0D})));
    EXPECT_EQ(Hex(std::string(reinterpret_cast<const char*>(BlankColumnBytes), BLANK_COLUMN_SIZE)),
              Hex(std::string(6, '\0')));
}

}  // namespace
