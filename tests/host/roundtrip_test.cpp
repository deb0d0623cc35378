// Pages printed through the whole driver — the module's entry points, the
// band loop, transposition and emission — and read back by the printer
// emulator come out dot for dot as they were drawn.
#include <random>
#include <string>

#include "emulator/printer_stream.h"
#include "host/page_player.h"
#include "host/settings_flags.h"
#include "tests/support/test_support.h"

namespace {

struct Mode {
    bool landscape, lowDensity, highSpeed, margins;
};

std::string Name(const Mode& m) {
    return std::string(m.landscape ? "landscape" : "portrait") + (m.lowDensity ? " 180" : " 360") +
           (m.highSpeed ? " high-speed" : "") + (m.margins ? " margins" : "");
}

class RoundTrip : public DriverTest, public ::testing::WithParamInterface<Mode> {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(ResolveEntryPoints(TestModule(), &driver_));
    }

    ENVIRONMENT Settings(const Mode& m) {
        SettingsFlags flags;
        flags.landscape = m.landscape;
        flags.density = static_cast<int16_t>(m.lowDensity ? 180 : 360);
        flags.highSpeed = m.highSpeed;
        flags.margins = m.margins;
        ENVIRONMENT e;
        BuildSettingsEnvironment(TestModule(), flags, &e);
        return e;
    }

    // Prints the images as pages and reads the job back.
    PrinterStreamResult Print(const Mode& m, const std::vector<std::shared_ptr<MonoBitmap>>& images,
                              PDEVICE* layout) {
        std::vector<Page> pages(images.size());
        for (size_t i = 0; i < images.size(); ++i)
            pages[i].ops.push_back(std::make_unique<BlitImage>(images[i], 0, 0));
        return Print(m, pages, layout);
    }

    PrinterStreamResult Print(const Mode& m, const std::vector<Page>& pages, PDEVICE* layout) {
        SpoolerMapPort("RT:", dir_.File("job.prn"));
        DeviceContext dc(driver_, "RT:", Settings(m));
        EXPECT_TRUE(dc.ok()) << dc.error();
        if (!dc.ok()) return {};
        *layout = *dc.device();
        std::string error;
        EXPECT_EQ(PlayDocument(dc, "round trip", pages, &error), 1) << error;
        std::string bytes = ReadHostFile(dir_.File("job.prn"));
        PrinterStreamOptions options;
        options.dpi = m.lowDensity ? 180 : 360;
        options.headStartRow = layout->pdHeadStartRow;
        return ReadPrinterStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                 options);
    }

    // The picture as it must lie on the paper: portrait as drawn, from the
    // printable area's top row; landscape turned, the page's right edge
    // first, from its left margin.
    static void Expect(const PrintedPage& printed, const MonoBitmap& image, const PDEVICE& d,
                       const std::string& label) {
        DotBitmap drawn = DotBitmap::FromPacked(image.Row(0), image.width(), image.height(),
                                                image.widthBytes(), 0);
        DotBitmap onPaper = drawn;
        int top = d.pdTopMargin;
        if (d.pdLandscape) {
            onPaper = DotBitmap(drawn.height, drawn.width);
            for (int y = 0; y < drawn.height; ++y)
                for (int x = 0; x < drawn.width; ++x)
                    if (drawn.Dot(x, y)) onPaper.Set(y, d.pdPrintWidth - 1 - x);
            top = d.pdLeftMargin;
        }
        DotComparison c = CompareRegion(printed.dots, 0, top, onPaper);
        EXPECT_TRUE(c.same) << label << ": " << c.message;
        EXPECT_EQ(printed.dots.InkCount(), onPaper.InkCount())
            << label << ": ink outside the printable area";
    }

    DriverEntryPoints driver_;
};

const Mode kModes[] = {
    {false, false, false, false}, {false, true, false, false}, {true, false, false, false},
    {true, true, false, false},   {false, false, true, false}, {false, true, true, false},
    {true, false, true, false},   {true, true, true, false},   {false, false, false, true},
    {true, true, false, true},    {false, true, true, true},   {true, false, true, true},
};

TEST_P(RoundTrip, BlankEdgesAndRandomPages) {
    std::mt19937 random(40);
    {
        const Mode& m = GetParam();
        PDEVICE layout{};
        // The printable size, known after the first ENABLE; a first blank job
        // finds it out and checks a blank page prints nothing.
        PrinterStreamResult blank = Print(m, {std::make_shared<MonoBitmap>(8, 8)}, &layout);
        ASSERT_TRUE(blank.ok) << Name(m) << ": " << blank.error;
        ASSERT_EQ(blank.pages.size(), 1u);
        EXPECT_TRUE(blank.pages[0].dots.Blank()) << Name(m);

        const int w = layout.pdPrintWidth, h = layout.pdPrintHeight;
        // Ink touching all four edges of the printable area, and the corners.
        auto edges = std::make_shared<MonoBitmap>(w, h);
        for (int x = 0; x < w; ++x) {
            edges->SetBlack(x, 0, true);
            edges->SetBlack(x, h - 1, x % 3 != 1);
        }
        for (int y = 0; y < h; ++y) {
            edges->SetBlack(0, y, y % 5 != 2);
            edges->SetBlack(w - 1, y, true);
        }
        // A random page, dense in one part and sparse in another, ink past
        // the printable area cut off by the player.
        auto noisy = std::make_shared<MonoBitmap>(w + 40, h + 40);
        for (int y = 0; y < noisy->height(); ++y)
            for (int i = 0; i < noisy->widthBytes(); ++i)
                noisy->Row(y)[i] =
                    static_cast<BYTE>(y < h / 2 ? random() : (random() | random() | random()));

        PrinterStreamResult job = Print(m, {edges, noisy}, &layout);
        ASSERT_TRUE(job.ok) << Name(m) << ": " << job.error;
        ASSERT_EQ(job.pages.size(), 2u) << Name(m);
        Expect(job.pages[0], *edges, layout, Name(m) + " edges");
        MonoBitmap cut(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) cut.SetBlack(x, y, noisy->Black(x, y));
        Expect(job.pages[1], cut, layout, Name(m) + " random");
        EXPECT_EQ(job.pages[1].highSpeed, m.highSpeed) << Name(m);
    }
}

// Ink drawn into a band is gone once the band is sent: single dots drawn
// into parts of bands (corners, edges, the middle) on one page, and on the
// next page dots elsewhere only; band 2 of each page is drawn where band 1
// had none of its dots, so ink left in the band bitmap would print there.
TEST_P(RoundTrip, InkNeverOutlivesItsBand) {
    const Mode& m = GetParam();
    PDEVICE layout{};
    ASSERT_TRUE(Print(m, {std::make_shared<MonoBitmap>(8, 8)}, &layout).ok) << Name(m);
    const int w = layout.pdPrintWidth, h = layout.pdPrintHeight;
    const int bw = layout.pdBand.bmWidth, bh = layout.pdBand.bmHeight;
    struct BandDot {
        int band, x, y;  // band from 1, the dot in band coordinates
    };
    const std::vector<BandDot> pageDots[] = {
        {{1, 0, 0},
         {1, bw - 1, bh - 1},
         {1, bw / 2, bh / 2},
         {1, 9, bh - 1},
         {1, bw - 1, 3},
         {2, bw / 3, 7}},
        {{1, bw / 3, 5}, {1, 17, bh / 3}, {2, bw / 2 + 1, 1}},
    };
    auto one = std::make_shared<MonoBitmap>(1, 1);
    one->SetBlack(0, 0, true);
    std::vector<Page> pages(2);
    std::vector<MonoBitmap> expected(2, MonoBitmap(w, h));
    for (size_t p = 0; p < 2; ++p) {
        for (const BandDot& d : pageDots[p]) {
            // Portrait bands run down the page, landscape bands leftwards
            // from its right edge.
            const int x = m.landscape ? w - d.band * bw + d.x : d.x;
            const int y = m.landscape ? d.y : (d.band - 1) * bh + d.y;
            pages[p].ops.push_back(std::make_unique<BlitImage>(one, x, y));
            expected[p].SetBlack(x, y, true);
        }
    }
    PrinterStreamResult job = Print(m, pages, &layout);
    ASSERT_TRUE(job.ok) << Name(m) << ": " << job.error;
    ASSERT_EQ(job.pages.size(), 2u) << Name(m);
    for (size_t p = 0; p < 2; ++p)
        Expect(job.pages[p], expected[p], layout, Name(m) + " page " + std::to_string(p + 1));
}

// An image drawn onto a white page is left out of the bands where its part
// is white; the job is byte for byte the one that draws it into every band.
// Its dots lie on both sides of band edges, at an offset that puts them in
// the middle of bytes, and its bitmap knows which rows hold ink or not.
TEST_P(RoundTrip, AnImageOntoWhiteIsLeftOutOfItsWhiteBandsAndPrintsTheSame) {
    const Mode& m = GetParam();
    PDEVICE layout{};
    ASSERT_TRUE(Print(m, {std::make_shared<MonoBitmap>(8, 8)}, &layout).ok) << Name(m);
    const int w = layout.pdPrintWidth, h = layout.pdPrintHeight;
    const int bw = layout.pdBand.bmWidth, bh = layout.pdBand.bmHeight;
    const int x0 = 3, y0 = 2;  // the image's corner on the page
    // Page dots: the first of band 2 and the last of band 6 (landscape
    // bands run leftwards from the page's right edge), or the last of band 2
    // and the first of band 6.
    struct Dot {
        int x, y;
    };
    const std::vector<Dot> dots = m.landscape
                                      ? std::vector<Dot>{{w - 2 * bw, h / 2}, {w - 5 * bw - 1, 7}}
                                      : std::vector<Dot>{{w - 1, 2 * bh - 1}, {17, 5 * bh}};
    auto drawn = std::make_shared<MonoBitmap>(w - x0, h - y0);
    std::vector<uint8_t> ink(static_cast<size_t>(drawn->height()), 0);
    for (const Dot& d : dots) {
        drawn->SetBlack(d.x - x0, d.y - y0, true);
        ink[static_cast<size_t>(d.y - y0)] = 1;
    }
    auto table = std::make_shared<const std::vector<uint8_t>>(ink);
    auto known = std::make_shared<MonoBitmap>(drawn->width(), drawn->height(), drawn->widthBytes(),
                                              std::shared_ptr<BYTE>(drawn, drawn->Row(0)),
                                              std::shared_ptr<const uint8_t>(table, table->data()));
    auto job = [&](const std::shared_ptr<MonoBitmap>& image, bool ontoWhite) {
        std::vector<Page> pages(1);
        pages[0].ops.push_back(std::make_unique<BlitImage>(image, x0, y0, SRCCOPY, ontoWhite));
        PrinterStreamResult r = Print(m, pages, &layout);
        EXPECT_TRUE(r.ok) << Name(m) << ": " << r.error;
        EXPECT_EQ(r.pages.size(), 1u) << Name(m);
        EXPECT_EQ(r.pages.empty() ? 0 : r.pages[0].dots.InkCount(), 2) << Name(m);
        return ReadHostFile(dir_.File("job.prn"));
    };
    const std::string everyBand = job(drawn, false);
    EXPECT_EQ(job(drawn, true), everyBand) << Name(m);
    EXPECT_EQ(job(known, true), everyBand) << Name(m);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip, ::testing::ValuesIn(kModes), [](const auto& info) {
    std::string name = Name(info.param);
    for (char& c : name)
        if (c == ' ' || c == '-') c = '_';
    return name;
});

}  // namespace
