// Shared fixture of the settings tests: a private environment store, the
// broadcasts of the test recorded, a scripted front end for the dialogs,
// and readers of the setup dialog's controls.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "core/device.h"
#include "core/environment.h"
#include "core/paper.h"
#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/frontend.h"
#include "platform/user/user.h"
#include "resources/rx40j.h"
#include "settings/modes.h"
#include "settings/setup_dialog.h"
#include "tests/support/test_support.h"

namespace settings_test {

constexpr char kPort[] = "LPT1:";

struct Broadcast {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// What the setup dialog shows.
struct SetupView {
    std::string width, height, printWidth, printHeight;
    bool warning = false;  // the warning text is in the client area
    int16_t selection = -1;
    int16_t unit = -1, orientation = -1, density = -1, speed = -1;  // checked button
    std::vector<std::string> papers;
};

inline const ControlView& ControlOf(const DialogView& view, int16_t id) {
    static const ControlView none;
    const ControlView* c = FindControl(view, id);
    EXPECT_NE(c, nullptr) << "no control " << id;
    return c != nullptr ? *c : none;
}

inline SetupView ViewSetup(HWND dialog) {
    DialogView view;
    EXPECT_TRUE(DialogViewOf(dialog, &view));
    SetupView s;
    s.width = ControlOf(view, IDC_WIDTH).text;
    s.height = ControlOf(view, IDC_HEIGHT).text;
    s.printWidth = ControlOf(view, IDC_PRINTWIDTH).text;
    s.printHeight = ControlOf(view, IDC_PRINTHEIGHT).text;
    s.warning = ControlOf(view, IDC_WARNING).visible;
    s.selection = ControlOf(view, IDC_PAPERLIST).selection;
    s.papers = ControlOf(view, IDC_PAPERLIST).lines;
    auto checked = [&](int16_t first) -> int16_t {
        int16_t found = -1;
        for (int16_t id = first; id <= first + 1; ++id)
            if (ControlOf(view, id).check == 1) {
                EXPECT_EQ(found, -1)
                    << "both buttons " << first << " and " << first + 1 << " checked";
                found = id;
            }
        return found;
    };
    s.unit = checked(IDC_TENTHS);
    s.orientation = checked(IDC_PORTRAIT);
    s.density = checked(IDC_HIGHDENSITY);
    s.speed = checked(IDC_NORMALSPEED);
    return s;
}

// A record of this driver with the given private settings, its public
// fields derived from them.
inline ENVIRONMENT Record(int16_t unit, int16_t width, int16_t height, int16_t landscape = 0,
                          int16_t lowDensity = 0, int16_t highSpeed = 0) {
    ENVIRONMENT e;
    BuildDefaultEnvironment(TestModule(), nullptr, &e);
    e.dxUnit = unit;
    e.dxWidth = width;
    e.dxHeight = height;
    e.dxLandscape = landscape;
    e.dxLowDensity = lowDensity;
    e.dxHighSpeed = highSpeed;
    SyncPublicFields(&e);
    return e;
}

inline bool SameBytes(const ENVIRONMENT& a, const ENVIRONMENT& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class SettingsTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        AddBroadcastListener([this](UINT message, WPARAM wParam, LPARAM lParam) {
            broadcasts_.push_back({message, wParam, lParam});
        });
    }

    // The record stored for the port; false when there is none.
    static bool Stored(ENVIRONMENT* record, LPCSTR port = kPort) {
        return GetEnvironment(port, record, sizeof *record) == static_cast<int16_t>(sizeof *record);
    }
    static void Store(const ENVIRONMENT& record, LPCSTR port = kPort) {
        ASSERT_EQ(SetEnvironment(port, &record, sizeof record),
                  static_cast<int16_t>(sizeof record));
    }

    // EXTDEVICEMODE as an application calls it, with the test module.
    static int16_t ExtDeviceMode(UINT mode, ENVIRONMENT* output = nullptr,
                                 const DEVMODE* input = nullptr, LPCSTR profile = nullptr,
                                 LPCSTR port = kPort) {
        return EXTDEVICEMODE(0, TestModule(), reinterpret_cast<DEVMODE*>(output), DeviceName, port,
                             input, profile, mode);
    }

    // Runs the setup dialog over start with script; the record it leaves.
    static int16_t RunSetup(const ENVIRONMENT& start, ScriptedFrontEnd& script,
                            ENVIRONMENT* result = nullptr) {
        FrontEndScope scope(script);
        WorkingEnvironment() = start;
        SetDialogInstance(TestModule());
        int16_t r = DialogBox(TestModule(), "UserConfig", 0, USERCONFIG);
        if (result != nullptr) *result = WorkingEnvironment();
        return r;
    }

    // The profile keys of the device's section in the test's WIN.INI.
    std::string DeviceSection() const {
        std::string ini = WinIni();
        size_t at = ini.find("[Orvex RX-40j]");
        return at == std::string::npos ? std::string() : ini.substr(at);
    }

    std::vector<Broadcast> broadcasts_;
};

}  // namespace settings_test
