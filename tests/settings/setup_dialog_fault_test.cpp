// The setup dialog's Ok under every fault: each allocation, file call and
// short transfer of the prompting EXTDEVICEMODE fails in turn, and the
// save is killed at random moments. WIN.INI and the port's record are each
// either the old file or the new one.
#include "tests/support/host_faults.h"

#include <string>

#include "tests/settings/settings_fixture.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop;
using namespace settings_test;

const std::string kOldWinIni =
    "[windows]\r\ndevice=Orvex RX-40j,RX40J,LPT1:\r\n\r\n[Orvex RX-40j]\r\nWidth=85\r\n"
    "Height=110\r\n\r\n[intl]\r\niMeasure=1\r\n";

class SetupDialogFaultTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SetMessageBoxHook([this](HWND, const char* text, const char*, UINT) {
            shown_ += text;
            return IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        SettingsTest::TearDown();
    }

    Operation SetupOk() {
        Operation op;
        op.root = dir_.path();
        op.restore = [this] {
            WriteWinIni(kOldWinIni);
            Store(Record(0, 85, 110));
            ResetDriverGlobals();
        };
        op.run = [this] {
            shown_.clear();
            ScriptedFrontEnd script{DialogEvent::Type(IDC_WIDTH, "70"),
                                    DialogEvent::Type(IDC_HEIGHT, "90"),
                                    DialogEvent::Click(IDC_LOWDENSITY),
                                    DialogEvent::Click(IDC_CONFIGOK)};
            FrontEndScope scope(script);
            ENVIRONMENT out;
            Outcome o;
            o.status = ExtDeviceMode(DM_PROMPT | DM_UPDATE | DM_COPY, &out);
            o.ok = o.status == EDM_DONE;
            o.message = shown_;
            return o;
        };
        // The dialog that cannot be created, or another failure the call
        // answers with a negative result.
        op.documented = [](const Outcome& o) -> std::string {
            return o.status < 0 ? "" : "not a result of a failed setup";
        };
        op.knownTorn = {{"/win.ini", "WIN.INI keys are written one at a time"}};
        const std::string silent =
            "a save that fails is not reported: EXTDEVICEMODE answers done";
        op.knownIncomplete = {{"/win.ini", silent}, {"/state/ports/LPT1%3A.env", silent}};
        return op;
    }

    std::string shown_;
};

TEST_F(SetupDialogFaultTest, CleanOkSavesTheProfileAndTheRecord) {
    Loop loop(SetupOk());
    EXPECT_NE(loop.fresh().at("/win.ini"), kOldWinIni);
    EXPECT_NE(loop.fresh().at("/win.ini").find("Width=70"), std::string::npos);
    const std::string record = "/state/ports/LPT1%3A.env";
    EXPECT_NE(loop.fresh().at(record), loop.old().at(record));
}

RX40J_FAULT_LOOP_TESTS(SetupDialogFaultTest, SetupOk, 0, 80)

}  // namespace
