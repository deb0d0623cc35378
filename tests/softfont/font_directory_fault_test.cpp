// The font directory's Use under every fault: the dialog's Ok creates the
// directory, enters it and starts its index, with each allocation, file
// call and short transfer failing in turn and the dialog killed at random
// moments. The index is either none or the new one.
#include "tests/support/host_faults.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "resources/rx40j.h"
#include "softfont/font_directory.h"
#include "tests/softfont/dialog_test_support.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop;
using namespace softfont_test;

class FontDirectoryFaultTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        c_ = MapDrive('C', "c");
        MakeFontDisk(c_ + "/OLD", {{"Old Gothic", "OLD.SFP", 0x10, Pattern(300, 1)}});
        std::strcpy(before_.dxFontPath, "C:\\OLD");
    }

    Operation Use() {
        Operation op;
        op.root = c_;
        op.restart = [this] {
            env_ = before_;
            Enter('C', "\\");
        };
        op.restore = [this] {
            std::filesystem::remove_all(c_ + "/NEW");
            env_ = before_;
            Enter('C', "\\");
        };
        op.run = [this] {
            shown_.clear();
            ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, "C:\\NEW"),
                                    DialogEvent::Click(IDOK)};
            FrontEndScope scope(script);
            Outcome o;
            o.status = ChooseFontDirectory(TestModule(), 0x99, &env_);
            for (const Shown& s : shown_) o.message += s.text;
            o.ok = o.status == 1 && o.message.empty() &&
                   std::strcmp(env_.dxFontPath, "C:\\NEW") == 0;
            if (o.status == 1 && env_.dxFontPath[0] == '\0') o.message += "(no font path)";
            return o;
        };
        op.documented = [](const Outcome& o) -> std::string {
            if (o.status == -1) return "";  // the dialog cannot be created
            // The directory cannot be made, entered or given its index: a
            // message, and no font path.
            if (o.status == 1 && o.message.size() > 15 &&
                o.message.compare(o.message.size() - 15, 15, "(no font path)") == 0)
                return "";
            return "not a result the dialog documents";
        };
        const std::string inPlace = "the font directory's index is written in place";
        op.knownTorn = {{"/NEW/RX40J.DFI", inPlace}};
        op.knownIncomplete = {{"/NEW/RX40J.DFI", inPlace}};
        return op;
    }

    ENVIRONMENT env_{}, before_{};
    std::string c_;
};

TEST_F(FontDirectoryFaultTest, CleanUseStartsAnEmptyIndex) {
    Loop loop(Use());
    EXPECT_EQ(loop.fresh().at("/NEW/RX40J.DFI"), Lines({"[RX-40j]", "00"}));
    EXPECT_FALSE(loop.old().count("/NEW/RX40J.DFI"));
}

TEST_F(FontDirectoryFaultTest, EveryAllocationFailing) {
    Loop loop(Use());
    loop.Run(AllocationFault(false));
    loop.Run(AllocationFault(true));
    loop.Finish();
}

TEST_F(FontDirectoryFaultTest, EveryFileCallFailing) {
    Loop loop(Use());
    for (const Fault& fault : FileFaults()) loop.Run(fault);
    loop.Finish();
}

TEST_F(FontDirectoryFaultTest, KilledAtRandomMoments) {
    Loop loop(Use());
    loop.Crash(60, 3);
    loop.Finish();
}

}  // namespace
