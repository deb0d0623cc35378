// The printer application's media: the driver's papers under PWG names,
// the custom range from its limits, and the margins of a printable area.
#include <gtest/gtest.h>

#include "host/printer_app/media.h"

namespace {

using printer_app::MediaSize;

TEST(PrinterAppMedia, PapersHaveStandardNamesWhereTheirSizeHasOne) {
    std::vector<std::string> names;
    for (const MediaSize& m : printer_app::PaperMedia()) names.push_back(m.pwg);
    // Note is Letter's size and is listed once; sizes no standard names get
    // names of their own in millimetres.
    const std::vector<std::string> expected = {"na_letter_8.5x11in",   "na_legal_8.5x14in",
                                               "na_invoice_5.5x8.5in", "om_executive_190x254mm",
                                               "iso_a4_210x297mm",     "iso_a5_148x210mm",
                                               "jis_b5_182x257mm",     "na_foolscap_8.5x13in",
                                               "om_quatro_215x275mm",  "om_enveloppe-10_104x241mm"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(printer_app::CustomMinimum().pwg, "custom_min_4x4in");
    EXPECT_EQ(printer_app::CustomMaximum().pwg, "custom_max_8.5x17in");
    EXPECT_EQ(printer_app::CustomMaximum().width, 21590);
    EXPECT_EQ(printer_app::CustomMaximum().length, 43180);
}

TEST(PrinterAppMedia, SizesAreFoundByNameOrSizeWithinTheLimits) {
    struct Case {
        const char* pwg;
        int width, length;
        bool found;
        int16_t row;
    } cases[] = {
        {"iso_a4_210x297mm", 0, 0, true, 4},
        {"", 21000, 29700, true, 4},                   // a media-col size with no name
        {"", 21050, 29650, true, 4},                   // within a millimetre
        {"na_number-10_4.125x9.5in", 0, 0, true, -1},  // a custom size in range
        {"custom_120x200mm_120x200mm", 0, 0, true, -1},
        {"", 10160, 10160, true, -1},   // the smallest page
        {"", 10159, 20000, false, -1},  // narrower than the smallest
        {"", 22000, 30000, false, -1},  // wider than the widest
        {"", 20000, 43200, false, -1},  // longer than the longest
        {"iso_a3_297x420mm", 0, 0, false, -1},
        {"no_such_size", 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        MediaSize m;
        const std::string label =
            std::string(c.pwg) + " " + std::to_string(c.width) + "x" + std::to_string(c.length);
        ASSERT_EQ(printer_app::FindMedia(c.pwg, c.width, c.length, &m), c.found) << label;
        if (c.found) {
            EXPECT_EQ(m.paperRow, c.row) << label;
        }
    }
}

TEST(PrinterAppMedia, MarginsHoldWhatLiesOutsideTheAreaRoundedUp) {
    const MediaSize letter = printer_app::PaperMedia()[0];
    // Letter at 360 dpi: 3060 x 3960 dots; the area 2808 x 3600 at (126, 180).
    printer_app::Margins m = printer_app::MarginsOf({126, 180, 2808, 3600}, letter, 360);
    EXPECT_EQ(m.left, 889);
    EXPECT_EQ(m.right, 889);
    EXPECT_EQ(m.top, 1270);
    EXPECT_EQ(m.bottom, 1270);
    // One dot more on the right is a margin of a whole dot less, rounded up;
    // an area past the page's edge leaves no margin there.
    m = printer_app::MarginsOf({126, 180, 2809, 3800}, letter, 360);
    EXPECT_EQ(m.right, 882);
    EXPECT_EQ(m.bottom, 0);
    EXPECT_EQ(printer_app::RasterDots(21000, 360), 2976);
    EXPECT_EQ(printer_app::RasterDots(21000, 180), 1488);
}

}  // namespace
