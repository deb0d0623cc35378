// The setup dialog's Ok under every fault: each allocation, file call and
// short transfer of the prompting EXTDEVICEMODE fails in turn, and the
// save is killed at random moments. WIN.INI and the port's record are each
// either the old file or the new one.
#include "tests/support/host_faults.h"

#include <cstring>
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

    // The program's answer to a save that failed (it exits 1 and says why).
    static constexpr int kProgramFailed = -201;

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
            ScriptedFrontEnd script{
                DialogEvent::Type(IDC_WIDTH, "70"), DialogEvent::Type(IDC_HEIGHT, "90"),
                DialogEvent::Click(IDC_LOWDENSITY), DialogEvent::Click(IDC_CONFIGOK)};
            FrontEndScope scope(script);
            ENVIRONMENT out;
            Outcome o;
            o.status = ExtDeviceMode(DM_PROMPT | DM_UPDATE | DM_COPY, &out);
            o.message = shown_;
            // The program's side, as rx40j setup does it: the profile's writes
            // are flushed and a failed one is the command's failure, and so
            // is a record the store did not keep (its private part, the one
            // the dialog changes, differing from the dialog's result).
            WriteProfileString(nullptr, nullptr, nullptr);
            std::string path, reason;
            ENVIRONMENT kept{};
            if (o.status == EDM_DONE && KernelProfileWriteFailure(&path, &reason)) {
                o.status = kProgramFailed;
                o.message += "cannot write " + path + ": " + reason;
            } else if (o.status == EDM_DONE &&
                       (GetEnvironment(kPort, &kept, sizeof kept) != sizeof kept ||
                        std::memcmp(reinterpret_cast<const BYTE*>(&kept) + sizeof(DEVMODE),
                                    reinterpret_cast<const BYTE*>(&out) + sizeof(DEVMODE),
                                    sizeof kept - sizeof(DEVMODE)) != 0)) {
                o.status = kProgramFailed;
                o.message += "the port's record was not stored";
            }
            KernelClearProfileWriteFailure();
            o.ok = o.status == EDM_DONE;
            return o;
        };
        // The dialog that cannot be created, or another failure the call
        // answers with a negative result.
        op.documented = [](const Outcome& o) -> std::string {
            if (o.status == kProgramFailed) return o.message.empty() ? "no message" : "";
            return o.status < 0 ? "" : "not a result of a failed setup";
        };
        // A read that fails while the dialog's starting record is built (the
        // port's record, WIN.INI) falls back to the defaults without a
        // message, and Ok then saves what the dialog showed: whole files,
        // but not the ones a clean run writes.
        const std::string fallback =
            "a read that fails while the dialog's starting record is built falls back to the "
            "defaults, and Ok saves the values the dialog then showed";
        op.knownTorn = {{"/win.ini", fallback}};
        op.knownIncomplete = {{"/win.ini", fallback}, {"/state/ports/LPT1%3A.env", fallback}};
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
