// rx40j info opens the device through the module's entry points and
// reports its band layout and page.
#include <string>

#include "tests/host/program.h"

namespace {

// Runs the info command with different flags and checks its JSON report and exit status. Each test
// goes through RunProgram with the fixture's dir_, and those expecting success stop with the
// captured error text if the status is not 0. Numbers are picked out with Field and compared as
// strings, while font names are searched for in the whole output.
class InfoCommand : public DriverTest {};

// The value of a numeric JSON key, or a marker string when it is missing.
std::string Field(const std::string& json, const std::string& key) {
    size_t at = json.find("\"" + key + "\": ");
    // The marker holds the key, so two different missing fields never compare equal in the
    // Field-to-Field checks below.
    if (at == std::string::npos) return "<missing " + key + ">";
    // Skips the key, its two quotes, the colon and the space: 7 + 4 = 11 characters for bmWidth.
    at += key.size() + 4;
    return json.substr(at, json.find_first_of(",\n", at) - at);
}

TEST_F(InfoCommand, BandLayoutOfLetterAtBothDensities) {
    struct Case {
        const char* flags;
        // Each case must fill all seven pairs, since a left-out pair would be null pointers turned
        // into strings.
        const char* expected[7][2];
    };
    // Row bytes round up to an even count: 2808 / 8 = 351 becomes 352, and 352 * 48 = 16896 band
    // bytes. In landscape the bands run across the page, so 75 * 48 gives the 3600 of dpHorzRes.
    const Case cases[] = {
        {"--paper Letter --unit tenths",
         {{"bmWidth", "2808"},
          {"bmHeight", "48"},
          {"bmWidthBytes", "352"},
          {"pdBandBytes", "16896"},
          {"pdBandCount", "75"},
          {"pdTopMargin", "180"},
          {"pdLeftMargin", "126"}}},
        {"--paper Letter --unit tenths --density 180",
         {{"bmWidth", "1368"},
          {"bmHeight", "24"},
          {"bmWidthBytes", "172"},
          {"pdBandBytes", "4128"},
          {"pdBandCount", "75"},
          {"pdTopMargin", "90"},
          {"pdLeftMargin", "81"}}},
        {"--paper Letter --unit tenths --landscape",
         {{"bmWidth", "48"},
          {"bmHeight", "2808"},
          {"bmWidthBytes", "6"},
          {"pdBandBytes", "16848"},
          {"pdBandCount", "75"},
          {"pdLeftMargin", "180"},
          {"dpHorzRes", "3600"}}},
    };
    for (const Case& c : cases) {
        std::string out, err;
        ASSERT_EQ(RunProgram(dir_, std::string("info --json ") + c.flags, &out, &err), 0) << err;
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(Field(out, key), value) << c.flags << " " << key;
    }
}

TEST_F(InfoCommand, PageComesFromTheEscapes) {
    std::string out, err;
    ASSERT_EQ(RunProgram(dir_, "info --json --paper A4 --unit mm", &out, &err), 0) << err;
    EXPECT_EQ(Field(out, "physPageWidth"), "2988");
    EXPECT_EQ(Field(out, "physPageHeight"), "4212");
    EXPECT_EQ(Field(out, "printingOffsetX"), Field(out, "pdLeftMargin"));
    EXPECT_EQ(Field(out, "printingOffsetY"), Field(out, "pdTopMargin"));
    EXPECT_EQ(Field(out, "dpHorzRes"), "2736");
    EXPECT_EQ(Field(out, "dpVertSize"), "264");
    EXPECT_EQ(Field(out, "pdPaperInches"), "12");
    EXPECT_NE(out.find("\"Courier 10 (resident)\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"Courier PS (resident)\""), std::string::npos) << out;
}

TEST_F(InfoCommand, InstalledSoftFontsAreListed) {
    // Both files must be in place before the run, as FontPath leads the program to this folder.
    WriteHostFile(dir_.File("fonts/RX40J.DFI"),
                  "[RX-40j]\r\n02\r\n"
                  "Roman fixed\r\nRoman\r\nROMAN.DAT\r\n31\r\n00\r\n0190\r\n0352\r\n0007\r\n"
                  "Swiss\r\nSwiss\r\nSWISS.DAT\r\n22\r\n00\r\n02BC\r\n01B5\r\n0009\r\n");
    WriteWinIni("[Orvex RX-40j]\r\nFontPath=" + dir_.File("fonts") + "\r\nSelect=7\r\n");
    std::string out, err;
    ASSERT_EQ(RunProgram(dir_, "info --json", &out, &err), 0) << err;
    for (const char* font :
         {"\"Roman 12 (soft font, selected)\"", "\"Roman  5 (soft font, selected)\"",
          "\"Swiss PS (soft font, not offered)\""})
        EXPECT_NE(out.find(font), std::string::npos) << font << "\n" << out;
}

TEST_F(InfoCommand, BadFlagsExitWithStatusTwo) {
    std::string err;
    EXPECT_EQ(RunProgram(dir_, "info --density 200", nullptr, &err), 2);
    EXPECT_NE(err.find("--density"), std::string::npos);
}

}  // namespace
