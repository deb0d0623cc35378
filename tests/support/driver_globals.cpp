// The driver's globals as the module loads them, taken before any test runs
// and put back on request.
#include <cstring>

#include "core/device.h"
#include "fonts/catalogue.h"
#include "output/commands.h"
#include "output/transpose_level.h"
#include "settings/setup_dialog.h"
#include "tests/support/test_support.h"

namespace {

// The arrays are held whole, not by pointer, so later changes to the live tables cannot reach the
// copy. Both directions copy sizeof the member here, so each array must match its global in size.
struct DriverGlobals {
    int16_t modeGuard;
    FONTENTRY catalogue[FONT_CATALOGUE_SIZE];
    WORD fontCount;
    WIDTHSLOT widthSlots[WIDTH_SLOTS];
    WORD loadedWidthFont;
    BYTE feed[FEED_TEMPLATE_SIZE];
    BYTE move[MOVE_TEMPLATE_SIZE];
    BYTE graphics[GRAPHICS_TEMPLATE_SIZE];
    BYTE pageSetup[PAGESETUP_TEMPLATE_SIZE];
    ENVIRONMENT working;
    HINSTANCE dialogInstance;
    TransposeLevel transposeCap;
};

// A global added to the struct needs a line here and one in ResetDriverGlobals, or a test's change
// to it carries over into the next test.
DriverGlobals Take() {
    DriverGlobals g;
    g.modeGuard = ModeGuard;
    std::memcpy(g.catalogue, FontCatalogue, sizeof g.catalogue);
    g.fontCount = FontCount;
    std::memcpy(g.widthSlots, WidthSlots, sizeof g.widthSlots);
    g.loadedWidthFont = LoadedWidthFont;
    std::memcpy(g.feed, FeedTemplate, sizeof g.feed);
    std::memcpy(g.move, MoveTemplate, sizeof g.move);
    std::memcpy(g.graphics, GraphicsTemplate, sizeof g.graphics);
    std::memcpy(g.pageSetup, PageSetupTemplate, sizeof g.pageSetup);
    g.working = WorkingEnvironment();
    g.dialogInstance = DialogInstance();
    // The cap is only readable by setting it.
    g.transposeCap = SetTransposeLevel(TransposeLevel::Avx512);
    // The call above returned the earlier cap but left Avx512 in force, so the earlier one goes
    // back at once.
    SetTransposeLevel(g.transposeCap);
    return g;
}

// Taken while the program starts, before main and so before any test.
const DriverGlobals kAtLoad = Take();

}  // namespace

// The saved copy is only read, so this can run before or after every test, any number of times.
void ResetDriverGlobals() {
    const DriverGlobals& g = kAtLoad;
    ModeGuard = g.modeGuard;
    std::memcpy(FontCatalogue, g.catalogue, sizeof g.catalogue);
    FontCount = g.fontCount;
    std::memcpy(WidthSlots, g.widthSlots, sizeof g.widthSlots);
    LoadedWidthFont = g.loadedWidthFont;
    std::memcpy(FeedTemplate, g.feed, sizeof g.feed);
    std::memcpy(MoveTemplate, g.move, sizeof g.move);
    std::memcpy(GraphicsTemplate, g.graphics, sizeof g.graphics);
    std::memcpy(PageSetupTemplate, g.pageSetup, sizeof g.pageSetup);
    // Assigns through the returned reference, overwriting the live record in place.
    WorkingEnvironment() = g.working;
    SetDialogInstance(g.dialogInstance);
    SetTransposeLevel(g.transposeCap);
}
