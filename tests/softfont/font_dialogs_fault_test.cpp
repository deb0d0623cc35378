// The font dialogs under every fault: the installer's Add (browsing to a
// font disk, adding a font, whose data file is copied in, and Ok, which
// rewrites the index) and the font directory's Use (Ok creates the
// directory, enters it and starts its index), with each allocation, file
// call and short transfer failing in turn and the dialog killed at random
// moments. The index and the data files are each either the old file (or
// none) or the new one.
#include "tests/support/host_faults.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/rx40j.h"
#include "softfont/font_directory.h"
#include "softfont/font_installer.h"
#include "tests/softfont/dialog_test_support.h"
#include "tests/support/fault_loop.h"

namespace {

using namespace fault_loop;
using namespace softfont_test;

// Both dialogs work on a record from the root of drive C:, a scratch
// directory whose files the loops check.
class FontDialogFaultTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        c_ = MapDrive('C', "c");
    }

    // The record the dialog is given, from the root of C:.
    void Restart() {
        env_ = before_;
        Enter('C', "\\");
    }

    ENVIRONMENT env_{}, before_{};
    std::string c_;
};

const Font kOld{"Old Gothic", "OLD.SFP", 0x10, Pattern(300, 1)};
const Font kRoman{"Roman 10 cpi", "ROMAN.SFP", 0x21, Pattern(700, 2)};
const Font kBold{"Bold PS", "BOLD.SFP", 0x22, Pattern(5000, 3)};

class FontInstallerFaultTest : public FontDialogFaultTest {
protected:
    void SetUp() override {
        FontDialogFaultTest::SetUp();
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
        op.restart = [this] { Restart(); };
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
            for (const char* documented :
                 {"(not added)", "Can't save configuration", "Can't save configuration(not added)"})
                if (o.message == documented) return "";
            return "an unexpected message";
        };
        return op;
    }
};

TEST_F(FontInstallerFaultTest, CleanAddCopiesTheFileAndRewritesTheIndex) {
    Loop loop(Add());
    EXPECT_EQ(loop.fresh().at("/FONTS/RX40J.DFI"), IndexText({kOld, kBold}));
    EXPECT_EQ(loop.fresh().at("/FONTS/BOLD.SFP"), kBold.data);
    EXPECT_FALSE(loop.old().count("/FONTS/BOLD.SFP"));
}

RX40J_FAULT_LOOP_TESTS(FontInstallerFaultTest, Add, 2, 80)

class FontDirectoryFaultTest : public FontDialogFaultTest {
protected:
    void SetUp() override {
        FontDialogFaultTest::SetUp();
        MakeFontDisk(c_ + "/OLD", {{"Old Gothic", "OLD.SFP", 0x10, Pattern(300, 1)}});
        std::strcpy(before_.dxFontPath, "C:\\OLD");
    }

    Operation Use() {
        Operation op;
        op.root = c_;
        op.restore = [this] {
            std::filesystem::remove_all(c_ + "/NEW");
            Restart();
        };
        op.restart = [this] { Restart(); };
        op.run = [this] {
            shown_.clear();
            ScriptedFrontEnd script{DialogEvent::Type(IDC_FONTDIR, "C:\\NEW"),
                                    DialogEvent::Click(IDOK)};
            FrontEndScope scope(script);
            Outcome o;
            o.status = ChooseFontDirectory(TestModule(), 0x99, &env_);
            for (const Shown& s : shown_) o.message += s.text;
            o.ok =
                o.status == 1 && o.message.empty() && std::strcmp(env_.dxFontPath, "C:\\NEW") == 0;
            if (o.status == 1 && env_.dxFontPath[0] == '\0') o.message += "(no font path)";
            return o;
        };
        op.documented = [](const Outcome& o) -> std::string {
            if (o.status == -1) return "";  // the dialog cannot be created
            // The directory cannot be made, entered or given its index: a
            // message, and no font path.
            const std::string noPath = "(no font path)";
            if (o.status == 1 && o.message.size() > noPath.size() &&
                o.message.compare(o.message.size() - noPath.size(), noPath.size(), noPath) == 0)
                return "";
            return "not a result the dialog documents";
        };
        return op;
    }
};

TEST_F(FontDirectoryFaultTest, CleanUseStartsAnEmptyIndex) {
    Loop loop(Use());
    EXPECT_EQ(loop.fresh().at("/NEW/RX40J.DFI"), Lines({"[RX-40j]", "00"}));
    EXPECT_FALSE(loop.old().count("/NEW/RX40J.DFI"));
}

RX40J_FAULT_LOOP_TESTS(FontDirectoryFaultTest, Use, 0, 60)

}  // namespace
