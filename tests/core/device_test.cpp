// The device record: GDIINFO and PDEVICE from ENABLE, the band layout, the
// choice of environment, allocation failures and DISABLE.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "core/paper.h"
#include "fonts/catalogue.h"
#include "platform/gdi/devmode.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"
#include "tests/support/test_support.h"

namespace {

// Calls ENABLE and DISABLE directly, as GDI would, and checks the device description, the memory
// and queues taken, and the stored environment record. A typical case builds an ENVIRONMENT with
// Record, puts it in GDI's store under a port with Store, and enables a PDEVICE that NewPDevice
// has filled with garbage. The store carries state between calls: ENABLE reads or rebuilds the
// record there and DISABLE may write the loaded font back, so tests compare byte snapshots from
// Stored. An enabled device has to go through DISABLE before its PDEVICE is enabled again, or its
// buffers and queues stay allocated and upset the live counts.
constexpr char kPort[] = "LPT1:";
// Style value with only the top bit set. The literal 0x8000 is 32768 as an int, outside int16_t,
// hence the cast to the negative value with the same bits.
constexpr int16_t kInfoContext = static_cast<int16_t>(0x8000);

// The settings a case changes in a default record.
struct Settings {
    // Tenths of an inch while unit is 0, so 85 by 110 is Letter; millimetres when unit is 1. A
    // width greater than the height makes the page landscape.
    int16_t width = 85;
    int16_t height = 110;
    int16_t unit = 0;
    // 0 selects 360 dpi, 1 selects 180 dpi.
    int16_t lowDensity = 0;
    int16_t margins = 0;
};

class DeviceTest : public DriverTest {
protected:
    // Starts from the driver's own defaults, so the record passes as valid, then overwrites five
    // dx fields. Those defaults can come from win.ini, so a test that writes win.ini first gets
    // its other values here too. The public dm fields are left as built; a test that needs them
    // changed does so on the returned copy.
    static ENVIRONMENT Record(const Settings& s = {}) {
        ENVIRONMENT r;
        BuildDefaultEnvironment(TestModule(), nullptr, &r);
        r.dxWidth = s.width;
        r.dxHeight = s.height;
        r.dxUnit = s.unit;
        r.dxLowDensity = s.lowDensity;
        r.dxMargins = s.margins;
        return r;
    }

    // A fatal assertion needs a void function and leaves only this helper, so a failed store is
    // reported but the calling test still runs on.
    static void Store(const ENVIRONMENT& r, LPCSTR port = kPort) {
        ASSERT_EQ(SetEnvironment(port, &r, sizeof r), static_cast<int16_t>(sizeof r));
    }

    // The port's stored record as bytes; empty when there is none.
    static std::vector<BYTE> Stored(LPCSTR port = kPort) {
        std::vector<BYTE> bytes(sizeof(ENVIRONMENT));
        const int16_t n = GetEnvironment(port, bytes.data(), static_cast<UINT>(bytes.size()));
        // A result of 0 or less becomes an empty vector, so a missing record and a stored one can
        // be compared with the same operators.
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }

    // Returns a value, so it can only use EXPECT; the zeroed record keeps the result defined when
    // the read fails.
    static ENVIRONMENT StoredRecord(LPCSTR port = kPort) {
        ENVIRONMENT r{};
        EXPECT_EQ(GetEnvironment(port, &r, sizeof r), static_cast<int16_t>(sizeof r));
        return r;
    }

    // Stores a record with the settings for the port and enables a device
    // from it, as GDI does for a printer DC.
    int16_t Enable(PDEVICE* pd, const Settings& s = {}) {
        Store(Record(s));
        return ENABLE(pd, 0, "RX40J", kPort, nullptr);
    }
};

// Until ENABLE has run on it, the flags and handles in this record are garbage that look like live
// ones, so it must not be given to DISABLE first.
std::unique_ptr<PDEVICE> NewPDevice() {
    auto pd = std::make_unique<PDEVICE>();
    std::memset(pd.get(), 0xA5, sizeof(PDEVICE));  // ENABLE must set every field
    return pd;
}

// ------------------------------------------------------------ band layout

struct BandCase {
    // The table rows fill these fields by position, so a field added or moved here means changing
    // every row. Dots and rows are at the density of the case.
    const char* name;
    Settings settings;
    int16_t width, height, rowBytes;
    uint16_t bandBytes;
    int16_t bandCount, topMargin, leftMargin, paperInches, paperTenths, headStartRow;
};

// The expected sizes follow from paper less margins. Letter at 360 dpi is 3060 dots wide; less 126
// on both sides that is 2808. Those need 351 bytes, padded to the even 352, and 48 rows of them
// make a band of 16896 bytes. The feed length is 3960 rows; less 180 at both ends it leaves 3600,
// which is 75 bands of 48.
TEST_F(DeviceTest, BandLayoutFollowsPaperOrientationAndDensity) {
    const BandCase cases[] = {
        {"Letter portrait 360", {85, 110, 0, 0, 0}, 2808, 48, 352, 16896, 75, 180, 126, 11, 85, 72},
        {"Letter portrait 180", {85, 110, 0, 1, 0}, 1368, 24, 172, 4128, 75, 90, 81, 11, 85, 36},
        {"Letter landscape 360", {110, 85, 0, 0, 0}, 48, 2808, 6, 16848, 75, 126, 180, 11, 85, 72},
        // A landscape row at 180 dpi is 24 dots, padded to two words.
        {"Letter landscape 180", {110, 85, 0, 1, 0}, 24, 1368, 4, 5472, 75, 81, 90, 11, 85, 36},
        // 297 mm is 11.7 inches along the feed, rounded up.
        {"A4 portrait 360 mm", {210, 297, 1, 0, 0}, 2736, 48, 342, 16416, 78, 234, 126, 12, 83, 72},
        // 10.1 inches along the feed round up to 11.
        {"B5 portrait 180", {72, 101, 0, 1, 0}, 1152, 24, 144, 3456, 66, 117, 72, 11, 72, 36},
        // Small margins: the head starts at the top of the printable area.
        {"Letter small margins", {85, 110, 0, 0, 1}, 2808, 48, 352, 16896, 78, 108, 126, 11, 85, 0},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto pd = NewPDevice();
        // Stops the whole test on failure, since the checks below would otherwise read buffers and
        // handles that were never set up.
        ASSERT_EQ(Enable(pd.get(), c.settings), 1);
        const BITMAP& band = pd->pdBand;
        EXPECT_EQ(band.bmWidth, c.width);
        EXPECT_EQ(band.bmHeight, c.height);
        EXPECT_EQ(band.bmWidthBytes, c.rowBytes);
        EXPECT_EQ(pd->pdBandBytes, c.bandBytes);
        EXPECT_EQ(pd->pdBandCount, c.bandCount);
        EXPECT_EQ(pd->pdTopMargin, c.topMargin);
        EXPECT_EQ(pd->pdLeftMargin, c.leftMargin);
        // Inches are counted along the feed and tenths across it whichever way the page is turned:
        // Letter gives 11 and 85 in portrait and landscape alike. The 210 mm of A4 are 8.27
        // inches, hence 83 tenths.
        EXPECT_EQ(pd->pdPaperInches, c.paperInches);
        EXPECT_EQ(pd->pdPaperTenths, c.paperTenths);
        EXPECT_EQ(pd->pdHeadStartRow, c.headStartRow);

        // The bands cover the printable area exactly.
        const bool landscape = c.settings.width > c.settings.height;
        EXPECT_EQ(pd->pdLandscape, landscape ? 1 : 0);
        // Bands follow each other along the feed, which is the page height in portrait and the
        // page width in landscape. Landscape Letter at 360 dpi has 75 bands 48 dots wide, so the
        // print width is 3600.
        EXPECT_EQ(landscape ? pd->pdPrintWidth : pd->pdPrintHeight,
                  c.bandCount * (landscape ? band.bmWidth : band.bmHeight));
        // Across the feed a single band spans the whole printable size, so no second division of
        // the page is needed.
        EXPECT_EQ(landscape ? pd->pdPrintHeight : pd->pdPrintWidth,
                  landscape ? band.bmHeight : band.bmWidth);

        // The bitmap header and the buffers behind it.
        EXPECT_EQ(pd->pdType, 1);
        EXPECT_EQ(band.bmType, 0);
        EXPECT_EQ(band.bmPlanes, 1);
        EXPECT_EQ(band.bmBitsPixel, 1);
        // With one plane this is the size of the whole bitmap, bytes per row times rows, for
        // example 6 * 2808 = 16848 in landscape.
        EXPECT_EQ(band.bmWidthPlanes, c.bandBytes);
        EXPECT_EQ(band.bmlpPDevice, nullptr);
        EXPECT_EQ(pd->pdScratchBytes, c.bandBytes);
        EXPECT_EQ(pd->pdSpoolSize, 2048);
        EXPECT_EQ(pd->pdAllocated, 1);
        EXPECT_EQ(pd->pdLowDensity, c.settings.lowDensity);
        ASSERT_NE(pd->pdBandBits, nullptr);
        EXPECT_EQ(band.bmBits, pd->pdBandBits);
        // Locking again must give the address ENABLE kept, which shows that pdBandBits belongs to
        // pdBandMem. The unlock that follows balances this extra lock, leaving the device's own
        // lock count as it was.
        EXPECT_EQ(GlobalLock(pd->pdBandMem), pd->pdBandBits);
        GlobalUnlock(pd->pdBandMem);
        EXPECT_EQ(GlobalSize(pd->pdSpoolMem), 2048u);
        EXPECT_EQ(GlobalSize(pd->pdBandMem), c.bandBytes);
        EXPECT_EQ(GlobalSize(pd->pdScratchMem), c.bandBytes);
        EXPECT_EQ(GlobalSize(pd->pdTextBuf), 1024u);
        EXPECT_EQ(pd->pdTextSize, 1024);
        EXPECT_EQ(pd->pdTextUsed, 0);
        EXPECT_NE(pd->pdRowQueue, 0);
        EXPECT_NE(pd->pdColumnQueue, 0);
        EXPECT_NE(pd->pdRowQueue, pd->pdColumnQueue);
        // Fields that page output sets start at 0.
        EXPECT_EQ(pd->pdBandIndex, 0);
        EXPECT_EQ(pd->pdJob, 0);
        EXPECT_EQ(pd->pdJobState, 0);
        EXPECT_EQ(pd->pdFlags, 0);
        EXPECT_EQ(pd->pdSpoolUsed, 0);
        EXPECT_STREQ(pd->pdPort, kPort);
        // Releases this case's buffers and queues before the next row enables another device.
        EXPECT_EQ(DISABLE(pd.get()), 1);
    }
}

// ---------------------------------------------------------------- GDIINFO

TEST_F(DeviceTest, GdiInfoCallFillsOnlyTheGdiInfo) {
    struct Case {
        int16_t lowDensity;
        int16_t horzRes, vertRes, horzSize, vertSize;
        int16_t dpi, aspectXY, styleLen;
    };
    const Case cases[] = {
        {0, 2808, 3600, 198, 254, 360, 509, 1018},
        {1, 1368, 1800, 193, 254, 180, 255, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        Settings s;
        s.lowDensity = c.lowDensity;
        Store(Record(s));
        // The GDIINFO at the front of a buffer big enough for a PDEVICE.
        std::vector<BYTE> buffer(sizeof(GDIINFO) + sizeof(PDEVICE), 0xCC);
        // Counts taken before the call; the first must be read after the buffer exists and before
        // ENABLE, so that only the driver's own changes show.
        const unsigned blocks = KernelLiveBlocks();
        const unsigned queues = GdiLiveQueues();
        const WORD fonts = FontCount;
        KernelResetMemoryFaults();  // counts allocation calls from here
        ASSERT_EQ(ENABLE(buffer.data(), 1, "RX40J", kPort, nullptr), 110);
        // Stricter than the live block count below, which would miss a block allocated and freed
        // again within the call.
        EXPECT_EQ(KernelAllocationCalls(), 0u);
        EXPECT_EQ(KernelLiveBlocks(), blocks);
        EXPECT_EQ(GdiLiveQueues(), queues);
        EXPECT_EQ(FontCount, fonts);
        // The buffer has room for a full PDEVICE behind the GDIINFO, so a call that filled the
        // wrong structure would overwrite these marker bytes instead of running past the end.
        for (size_t i = sizeof(GDIINFO); i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xCC) << "byte " << i;

        GDIINFO g;
        std::memcpy(&g, buffer.data(), sizeof g);
        EXPECT_EQ(g.dpHorzRes, c.horzRes);
        EXPECT_EQ(g.dpVertRes, c.vertRes);
        EXPECT_EQ(g.dpHorzSize, c.horzSize);
        EXPECT_EQ(g.dpVertSize, c.vertSize);
        // The rest is the template of the density.
        const GDIINFO& t = c.lowDensity == 0 ? GdiInfo360 : GdiInfo180;
        GDIINFO rest = g;
        // The templates hold -1 in these four fields, which ENABLE fills from the paper. Putting
        // -1 back lets one comparison cover the remaining bytes, and also fails if a call has
        // written its sizes into the shared template.
        rest.dpHorzRes = rest.dpVertRes = rest.dpHorzSize = rest.dpVertSize = -1;
        EXPECT_EQ(std::memcmp(&rest, &t, sizeof rest), 0);
        EXPECT_EQ(t.dpVersion, 0x0300);
        EXPECT_EQ(t.dpTechnology, 2);
        EXPECT_EQ(t.dpDEVICEsize, sizeof(PDEVICE));
        EXPECT_EQ(t.dpNumBrushes, 17);
        EXPECT_EQ(t.dpNumPens, 8);
        EXPECT_EQ(t.dpNumFonts, 4);
        EXPECT_EQ(t.dpPolygonals, 8);
        EXPECT_EQ(t.dpText, 1);
        EXPECT_EQ(t.dpRaster, 0x13);
        EXPECT_EQ(t.dpAspectX, c.dpi);
        EXPECT_EQ(t.dpAspectY, c.dpi);
        // The diagonal of a square of dpi dots, rounded: 360 * 1.4142 is 509 and 180 * 1.4142 is
        // 255. The style length is twice that.
        EXPECT_EQ(t.dpAspectXY, c.aspectXY);
        EXPECT_EQ(t.dpStyleLen, c.styleLen);
        // Window and viewport extents of the fixed mapping modes, both covering one inch: 254
        // tenths of a millimetre map to dpi dots. The viewport's y is negative because y grows
        // upwards in those modes and downwards on the device.
        EXPECT_EQ(t.dpMLoWin.x, 254);
        EXPECT_EQ(t.dpMLoVpt.x, c.dpi);
        EXPECT_EQ(t.dpMLoVpt.y, -c.dpi);
        EXPECT_EQ(t.dpMHiWin.y, 2540);
        EXPECT_EQ(t.dpEHiWin.x, 1000);
        EXPECT_EQ(t.dpTwpWin.x, 1440);
        EXPECT_EQ(t.dpTwpVpt.y, -c.dpi);
        EXPECT_EQ(t.dpLogPixelsX, c.dpi);
        EXPECT_EQ(t.dpLogPixelsY, c.dpi);
        EXPECT_EQ(t.dpDCManage, 1);
        EXPECT_EQ(t.dpPalColors, 0);
    }
}

// ---------------------------------------------------- choice of environment

TEST_F(DeviceTest, ValidCallerRecordOverridesTheStoreAndIsNotStored) {
    Store(Record());  // Letter, 360 dpi
    const std::vector<BYTE> before = Stored();
    // The caller asks for Legal at low resolution through the public part.
    ENVIRONMENT caller = Record();
    // Only the public fields change; dxHeight still says 110 and dxLowDensity 0. The device must
    // therefore follow the public part where the two disagree.
    caller.dmPaperSize = DMPAPER_LEGAL;
    caller.dmPrintQuality = DMRES_LOW;
    caller.dxLoadedFont = 5;

    auto pd = NewPDevice();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, &caller), 1);
    EXPECT_EQ(pd->pdLowDensity, 1);
    // Legal is 140 tenths of an inch long, and a tenth is 18 dots at 180 dpi, giving 2520.
    EXPECT_EQ(pd->pdPageHeight, 140 * 18);
    EXPECT_EQ(pd->pdPaperInches, 14);
    EXPECT_EQ(pd->pdLoadedFont, 5);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(DISABLE(pd.get()), 1);

    // Nothing is stored for a port that had no record either.
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", "COM1:", &caller), 1);
    EXPECT_TRUE(Stored("COM1:").empty());
    EXPECT_EQ(DISABLE(pd.get()), 1);
    EXPECT_TRUE(Stored("COM1:").empty());
}

TEST_F(DeviceTest, InvalidCallerRecordIsIgnored) {
    Settings low;
    // The stored record is 180 dpi and the caller's 360, so pdLowDensity tells which of them was
    // used.
    low.lowDensity = 1;
    Store(Record(low));
    ENVIRONMENT caller = Record();  // 360 dpi, but another record version
    caller.dmDriverExtra = 145;

    auto pd = NewPDevice();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, &caller), 1);
    EXPECT_EQ(pd->pdLowDensity, 1);
    EXPECT_EQ(pd->pdBandCount, 75);
    EXPECT_EQ(DISABLE(pd.get()), 1);
}

TEST_F(DeviceTest, MissingOrInvalidStoredRecordIsRebuiltFromWinIniAndStored) {
    WriteWinIni("[Orvex RX-40j]\nWidth=83\nHeight=117\nDensity=1\nFontPath=C:\\NOFONTS\n");
    // Built after win.ini is written, since it has to pick up the same values that ENABLE will
    // find there.
    ENVIRONMENT expected;
    BuildDefaultEnvironment(TestModule(), nullptr, &expected);

    // Record sets the density back to 360 dpi, so if this record were accepted despite its version
    // the 180 dpi checks below would fail.
    ENVIRONMENT invalid = Record();
    invalid.dmDriverVersion = 121;
    struct Case {
        const char* name;
        const void* stored;
        UINT size;
    };
    const Case cases[] = {
        {"none", nullptr, 0},
        {"older version", &invalid, sizeof invalid},
        {"short record", &expected, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the valid record rebuilt by the previous case would still be in the store
        // and the case would test nothing.
        GdiClearEnvironments();
        if (c.stored != nullptr) {
            ASSERT_EQ(SetEnvironment(kPort, c.stored, c.size), c.size);
        }
        auto pd = NewPDevice();
        // The GDIINFO call is the first and already stores the defaults.
        GDIINFO g;
        ASSERT_EQ(ENABLE(&g, 1, "RX40J", kPort, nullptr), 110);
        EXPECT_EQ(g.dpLogPixelsX, 180);
        const std::vector<BYTE> stored = Stored();
        ASSERT_EQ(stored.size(), sizeof expected);
        EXPECT_EQ(std::memcmp(stored.data(), &expected, sizeof expected), 0);

        ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, nullptr), 1);
        EXPECT_EQ(pd->pdLowDensity, 1);
        EXPECT_EQ(pd->pdPaperTenths, 83);
        EXPECT_STREQ(pd->pdFontPath, "C:\\NOFONTS");
        // The second call finds the record stored by the first one valid and leaves it byte for
        // byte the same.
        EXPECT_EQ(Stored(), stored);
        EXPECT_EQ(DISABLE(pd.get()), 1);
    }
}

TEST_F(DeviceTest, StoredRecordIsUsedAsItIs) {
    WriteWinIni("[Orvex RX-40j]\nDensity=1\n");  // must not be read
    Settings s;
    s.width = 110;
    s.height = 85;
    ENVIRONMENT r = Record(s);
    r.dxLoadedFont = 3;
    Store(r);
    const std::vector<BYTE> before = Stored();
    auto pd = NewPDevice();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, nullptr), 1);
    // Density 0 and landscape come from the stored record; reading win.ini would have given low
    // density.
    EXPECT_EQ(pd->pdLowDensity, 0);
    EXPECT_EQ(pd->pdLandscape, 1);
    EXPECT_EQ(pd->pdLoadedFont, 3);
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(DISABLE(pd.get()), 1);
}

TEST_F(DeviceTest, FontPathIsCutTo127Characters) {
    ENVIRONMENT caller = Record();
    std::memset(caller.dxFontPath, 'x', sizeof caller.dxFontPath);  // no terminator
    auto pd = NewPDevice();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, &caller), 1);
    // The string is read up to its NUL, and the bytes behind it began as 0xA5, so a copy without a
    // terminator would come out longer than 127 characters and fail.
    EXPECT_EQ(std::string(pd->pdFontPath), std::string(127, 'x'));
    EXPECT_EQ(DISABLE(pd.get()), 1);
}

// ---------------------------------------------------- information context

TEST_F(DeviceTest, InformationContextAllocatesNothingAndDisableWritesNothing) {
    ENVIRONMENT r = Record();
    r.dxLoadedFont = 4;
    Store(r);
    const std::vector<BYTE> before = Stored();
    const unsigned blocks = KernelLiveBlocks();
    const unsigned queues = GdiLiveQueues();

    auto pd = NewPDevice();
    // An information context gets the full description but no buffers or queues, so only the
    // counts and handles differ from an ordinary device.
    ASSERT_EQ(ENABLE(pd.get(), kInfoContext, "RX40J", kPort, nullptr), 1);
    EXPECT_EQ(KernelLiveBlocks(), blocks);
    EXPECT_EQ(GdiLiveQueues(), queues);
    EXPECT_EQ(pd->pdAllocated, 0);
    EXPECT_EQ(pd->pdBandBits, nullptr);
    EXPECT_EQ(pd->pdTextBuf, 0);
    EXPECT_EQ(pd->pdBandCount, 75);  // the description is complete
    EXPECT_EQ(pd->pdLoadedFont, 4);

    // Differs from the stored 4, so a DISABLE that wrote the font back would show in the store.
    // The copy is taken after this change, because DISABLE must leave the record itself untouched
    // too.
    pd->pdLoadedFont = 9;
    const PDEVICE copy = *pd;
    EXPECT_EQ(DISABLE(pd.get()), 1);
    EXPECT_EQ(std::memcmp(&copy, pd.get(), sizeof copy), 0);
    EXPECT_EQ(Stored(), before);
}

// ---------------------------------------------------------- out of memory

TEST_F(DeviceTest, FailedAllocationsLeaveNothingBehind) {
    Store(Record());
    // Failing one allocation shows that ENABLE undoes what came before it and does not carry on;
    // failing the later ones too shows that the cleanup works when no memory can be had.
    for (const bool everyAfter : {false, true}) {
        SCOPED_TRACE(everyAfter ? "every allocation from n on fails" : "allocation n fails");
        const unsigned blocks = KernelLiveBlocks();
        const unsigned queues = GdiLiveQueues();
        auto pd = NewPDevice();
        unsigned failures = 0;
        bool succeeded = false;
        // Moves the fault one allocation later on every pass until ENABLE gets through without
        // meeting it. With six allocations, n = 1 to 6 would fail and n = 7 succeed after 6 calls.
        // The limit of 50 ends the loop if ENABLE never succeeds.
        for (unsigned n = 1; n <= 50 && !succeeded; ++n) {
            SCOPED_TRACE(n);
            KernelFailAllocation(n, everyAfter);
            const int16_t result = ENABLE(pd.get(), 0, "RX40J", kPort, nullptr);
            // Has to be read before the reset, which restarts the count and also removes the fault
            // so that DISABLE and later passes run normally.
            const unsigned calls = KernelAllocationCalls();
            KernelResetMemoryFaults();
            if (result == 1) {
                succeeded = true;
                EXPECT_LT(calls, n);  // no injected fault was reached
                break;
            }
            ++failures;
            EXPECT_EQ(result, 0);
            // The failure must come from the injected fault: ENABLE reached allocation n before it
            // gave up.
            EXPECT_GE(calls, n);
            EXPECT_EQ(KernelLiveBlocks(), blocks);
            EXPECT_EQ(GdiLiveQueues(), queues);
            EXPECT_EQ(pd->pdAllocated, 0);
            // Handles must be cleared as well as freed, or a later DISABLE could free them a
            // second time.
            EXPECT_EQ(pd->pdSpoolMem, 0);
            EXPECT_EQ(pd->pdBandMem, 0);
            EXPECT_EQ(pd->pdScratchMem, 0);
            EXPECT_EQ(pd->pdTextBuf, 0);
            EXPECT_EQ(pd->pdRowQueue, 0);
            EXPECT_EQ(pd->pdColumnQueue, 0);
            // DISABLE of a failed device has nothing to release.
            EXPECT_EQ(DISABLE(pd.get()), 1);
            EXPECT_EQ(KernelLiveBlocks(), blocks);
            EXPECT_EQ(GdiLiveQueues(), queues);
        }
        ASSERT_TRUE(succeeded);
        // Spool, band, scratch and text buffers and the two queues.
        EXPECT_GE(failures, 6u);
        EXPECT_GT(KernelLiveBlocks(), blocks);
        EXPECT_EQ(GdiLiveQueues(), queues + 2);
        EXPECT_EQ(DISABLE(pd.get()), 1);
        EXPECT_EQ(KernelLiveBlocks(), blocks);
        EXPECT_EQ(GdiLiveQueues(), queues);
        EXPECT_EQ(pd->pdAllocated, 0);
        EXPECT_EQ(pd->pdBand.bmBits, nullptr);
        // A second DISABLE finds nothing left to free.
        EXPECT_EQ(DISABLE(pd.get()), 1);
        EXPECT_EQ(KernelLiveBlocks(), blocks);
    }
}

// ---------------------------------------------------------------- DISABLE

TEST_F(DeviceTest, DisableRecordsTheLoadedFontForTheNextEnable) {
    const unsigned blocks = KernelLiveBlocks();
    auto pd = NewPDevice();
    ASSERT_EQ(Enable(pd.get()), 1);
    EXPECT_EQ(pd->pdLoadedFont, 0);
    std::vector<BYTE> before = Stored();
    // Stands in for page output, which is not run here; the stored record still holds 0 at this
    // point.
    pd->pdLoadedFont = 7;  // a job downloaded soft font 7
    ASSERT_EQ(DISABLE(pd.get()), 1);
    EXPECT_EQ(KernelLiveBlocks(), blocks);

    std::vector<BYTE> after = Stored();
    ASSERT_EQ(after.size(), sizeof(ENVIRONMENT));
    EXPECT_EQ(StoredRecord().dxLoadedFont, 7);
    // Only dxLoadedFont, the record's last word, changed.
    after.resize(offsetof(ENVIRONMENT, dxLoadedFont));
    before.resize(offsetof(ENVIRONMENT, dxLoadedFont));
    EXPECT_EQ(after, before);

    // Reuses the same PDEVICE, whose field already held 7; the store check above is what proves
    // the value was written.
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", kPort, nullptr), 1);
    EXPECT_EQ(pd->pdLoadedFont, 7);
    EXPECT_EQ(DISABLE(pd.get()), 1);
}

TEST_F(DeviceTest, DisableLeavesTheStoreAloneUnderModeGuardOrWhenItIsNotOurs) {
    const unsigned blocks = KernelLiveBlocks();
    const unsigned queues = GdiLiveQueues();
    auto pd = NewPDevice();

    // An EXTDEVICEMODE dialog is open: buffers go, the store stays.
    ASSERT_EQ(Enable(pd.get()), 1);
    const std::vector<BYTE> before = Stored();
    pd->pdLoadedFont = 7;
    // A global flag, so it is set back right after the call; left at 1 it would keep the later
    // DISABLE calls from touching the store and make the remaining checks meaningless.
    ModeGuard = 1;
    EXPECT_EQ(DISABLE(pd.get()), 1);
    ModeGuard = 0;
    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(KernelLiveBlocks(), blocks);
    EXPECT_EQ(GdiLiveQueues(), queues);

    // The stored record was replaced by one that is not ours.
    ASSERT_EQ(Enable(pd.get()), 1);
    ENVIRONMENT foreign = Record();
    // The size of the record is still right, so the read in StoredRecord succeeds; only this field
    // marks it as not belonging to the driver.
    foreign.dmDriverExtra = 145;
    Store(foreign);
    pd->pdLoadedFont = 7;
    EXPECT_EQ(DISABLE(pd.get()), 1);
    EXPECT_EQ(StoredRecord().dxLoadedFont, 0);

    // The stored record was deleted: DISABLE does not bring it back.
    ASSERT_EQ(Enable(pd.get()), 1);
    // The device was enabled while the record existed, so DISABLE has to look at the store again
    // and cannot rely on what ENABLE found.
    SetEnvironment(kPort, nullptr, 0);
    pd->pdLoadedFont = 7;
    EXPECT_EQ(DISABLE(pd.get()), 1);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(KernelLiveBlocks(), blocks);
}

// -------------------------------------------------------------- port name

TEST_F(DeviceTest, PortNameMustFitTheDeviceRecord) {
    // 31 characters and the NUL make 32 bytes, the longest name accepted; one more character must
    // be refused, not cut.
    const std::string longest(31, 'P');
    const std::string tooLong(32, 'P');
    const unsigned blocks = KernelLiveBlocks();

    auto pd = NewPDevice();
    ASSERT_EQ(ENABLE(pd.get(), 0, "RX40J", longest.c_str(), nullptr), 1);
    EXPECT_EQ(std::string(pd->pdPort), longest);
    EXPECT_EQ(Stored(longest.c_str()).size(), sizeof(ENVIRONMENT));
    EXPECT_EQ(DISABLE(pd.get()), 1);

    // Refused before the store is touched, for both calls.
    GdiClearEnvironments();
    GDIINFO g;
    EXPECT_EQ(ENABLE(&g, 1, "RX40J", tooLong.c_str(), nullptr), 0);
    EXPECT_EQ(ENABLE(pd.get(), 0, "RX40J", tooLong.c_str(), nullptr), 0);
    EXPECT_TRUE(Stored(tooLong.c_str()).empty());
    EXPECT_TRUE(Stored(longest.c_str()).empty());
    EXPECT_EQ(ENABLE(&g, 1, "RX40J", nullptr, nullptr), 0);
    EXPECT_EQ(ENABLE(pd.get(), 0, "RX40J", nullptr, nullptr), 0);
    EXPECT_EQ(KernelLiveBlocks(), blocks);
    // This record was enabled, disabled and then refused, and must still have nothing to release.
    EXPECT_EQ(DISABLE(pd.get()), 1);

    // A device record GDI never saw filled is safe to DISABLE after refusal.
    auto fresh = NewPDevice();
    EXPECT_EQ(ENABLE(fresh.get(), 0, "RX40J", tooLong.c_str(), nullptr), 0);
    // The field began as 0xA5 bytes, so ENABLE must clear it even when it refuses the port;
    // otherwise DISABLE would take the garbage handles for allocated ones.
    EXPECT_EQ(fresh->pdAllocated, 0);
    EXPECT_EQ(DISABLE(fresh.get()), 1);
    EXPECT_EQ(KernelLiveBlocks(), blocks);
}

}  // namespace
