// The font installer's Add under every fault: browsing to a font disk,
// adding a font (its data file copied in) and Ok (the index rewritten),
// with each allocation, file call and short transfer failing in turn and
// the installer killed at random moments. The index and the data file are
// each either the old file (or none) or the new one.
#include "tests/support/host_faults.h"

#include <cstring>
#include <string>

#include "resources/rx40j.h"
#include "softfont/font_installer.h"
#include "tests/softfont/dialog_test_support.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop;
using namespace softfont_test;

const Font kOld{"Old Gothic", "OLD.SFP", 0x10, Pattern(300, 1)};
const Font kRoman{"Roman 10 cpi", "ROMAN.SFP", 0x21, Pattern(700, 2)};
const Font kBold{"Bold PS", "BOLD.SFP", 0x22, Pattern(5000, 3)};

class FontInstallerFaultTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        c_ = MapDrive('C', "c");
        MakeFontDisk(c_ + "/FONTS", {kOld});
        MakeFontDisk(c_ + "/DISK", {kRoman, kBold});
        ENVIRONMENT env{};
        std::strcpy(env.dxFontPath, "C:\\FONTS");
        env.dxSelectFont = 0x10;
        before_ = env;
    }

    Operation Add() {
        Operation op;
        op.root = c_;
        op.restart = [this] {
            env_ = before_;
            Enter('C', "\\");
        };
        op.restore = op.restart;
        op.run = [this] {
            shown_.clear();
            bool added = false;
            // Into C:\DISK, the second font added, then Ok.
            ScriptedFrontEnd script{DialogEvent::DoubleClick(IDC_SOURCE, 0),
                                    DialogEvent::Pick(IDC_SOURCE, 1),
                                    DialogEvent::Click(IDC_ADDFONT)};
            script.Inspect([&](HWND dialog) {
                const std::vector<std::string> lines = Control(dialog, IDC_INSTALLED).lines;
                added = lines.size() == 2 && lines[1] == kBold.description;
            });
            script.Add(DialogEvent::Click(IDC_SELFONTOK));
            FrontEndScope scope(script);
            Outcome o;
            o.status = RunFontInstaller(TestModule(), 0x55, &env_);
            for (const Shown& s : shown_) o.message += s.text;
            // What the person sees: the font in the installed list, and no
            // message.
            o.ok = o.status == IDOK && added && o.message.empty();
            if (o.status == IDOK && !added) o.message += "(not added)";
            return o;
        };
        op.documented = [](const Outcome& o) -> std::string {
            if (o.status == -1) return o.message == "Unable to start dialog" ? "" : "no message";
            if (o.status != IDOK) return "not a result of the installer";
            // A copy that fails leaves the font out of the list; an index
            // that cannot be saved says so.
            for (const char* documented : {"(not added)", "Can't save configuration",
                                           "Can't save configuration(not added)"})
                if (o.message == documented) return "";
            return "an unexpected message";
        };
        op.knownTorn = {{"/FONTS/RX40J.DFI",
                         "an index the installer cannot read is taken as empty, and Ok writes "
                         "the added font over the fonts it listed"}};
        return op;
    }

    ENVIRONMENT env_{}, before_{};
    std::string c_;
};

TEST_F(FontInstallerFaultTest, CleanAddCopiesTheFileAndRewritesTheIndex) {
    Loop loop(Add());
    EXPECT_EQ(loop.fresh().at("/FONTS/RX40J.DFI"), IndexText({kOld, kBold}));
    EXPECT_EQ(loop.fresh().at("/FONTS/BOLD.SFP"), kBold.data);
    EXPECT_FALSE(loop.old().count("/FONTS/BOLD.SFP"));
}

TEST_F(FontInstallerFaultTest, EveryAllocationFailing) {
    Loop loop(Add());
    EXPECT_GT(loop.Run(AllocationFault(false)), 1u);
    EXPECT_GT(loop.Run(AllocationFault(true)), 1u);
    loop.Finish();
}

TEST_F(FontInstallerFaultTest, EveryFileCallFailing) {
    Loop loop(Add());
    for (const Fault& fault : FileFaults()) loop.Run(fault);
    loop.Finish();
}

TEST_F(FontInstallerFaultTest, KilledAtRandomMoments) {
    Loop loop(Add());
    loop.Crash(80, 5);
    loop.Finish();
}

}  // namespace
