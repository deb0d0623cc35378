// Helpers of the soft-font dialog tests: drives mapped to scratch
// directories, message boxes recorded, controls read back, font disks made.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/environment.h"
#include "platform/kernel/kernel.h"
#include "platform/user/dialog.h"
#include "platform/user/frontend.h"
#include "platform/user/user.h"
#include "softfont/index.h"
#include "tests/support/bytes.h"
#include "tests/support/test_support.h"

namespace softfont_test {

// Text lines, each ended by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

struct Font {
    std::string description;
    std::string file;
    WORD id;
    std::string data;  // the data file's bytes
};

// The index text of fonts, as the index writer writes it.
inline std::string IndexText(const std::vector<Font>& fonts) {
    std::vector<std::string> lines = {"[RX-40j]", FormatHex(static_cast<WORD>(fonts.size()), 2)};
    for (const Font& f : fonts) {
        lines.insert(lines.end(), {f.description, "Face", f.file, "31", "00", "0190", "01B5"});
        lines.push_back(FormatHex(f.id, 4));
    }
    return Lines(lines);
}

// A directory holding an index of fonts and their data files.
inline void MakeFontDisk(const std::string& hostDirectory, const std::vector<Font>& fonts) {
    WriteHostFile(hostDirectory + "/RX40J.DFI", IndexText(fonts));
    for (const Font& f : fonts) WriteHostFile(hostDirectory + "/" + f.file, f.data);
}

// The state of one control of a running dialog.
inline ControlView Control(HWND dialog, int16_t id) {
    DialogView view;
    EXPECT_TRUE(DialogViewOf(dialog, &view));
    const ControlView* c = FindControl(view, id);
    EXPECT_NE(c, nullptr) << id;
    return c != nullptr ? *c : ControlView();
}

inline std::string ItemText(HWND dialog, int16_t id) {
    char text[256] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

struct Shown {
    HWND owner;
    std::string text;
};

// Base fixture: message boxes are recorded; the drive table and the DOS
// current directory are put back after the test, and every test ends
// without blocks or files left over.
class DialogTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        savedDrive_ = KernelCurrentDrive();
        savedC_ = KernelDrive('C');
        savedDirectory_ = KernelCurrentDirectory(savedDrive_);
        SetMessageBoxHook([this](HWND owner, const char* text, const char*, UINT) {
            shown_.push_back({owner, text});
            return IDOK;
        });
        blocks_ = KernelLiveBlocks();
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        EXPECT_EQ(KernelOpenFiles(), 0u);
        EXPECT_EQ(KernelLiveBlocks(), blocks_);
        for (char letter : {'A', 'B', 'D', 'E'}) KernelSetDrive(letter, "");
        KernelSetDrive('C', savedC_);
        KernelSetCurrentDrive(savedDrive_);
        KernelSetCurrentDirectory(savedDrive_, savedDirectory_);
        DriverTest::TearDown();
    }

    // Maps letter to a directory of the scratch directory (made here) and
    // makes that drive's root current.
    std::string MapDrive(char letter, const std::string& name) {
        std::string host = dir_.File(name);
        std::filesystem::create_directories(host);
        KernelSetDrive(letter, host);
        return host;
    }
    void Enter(char drive, const std::string& directory) {
        ASSERT_TRUE(KernelSetCurrentDrive(drive));
        ASSERT_TRUE(KernelSetCurrentDirectory(drive, directory));
    }

    std::vector<Shown> shown_;
    unsigned blocks_ = 0;

private:
    char savedDrive_ = 'C';
    std::string savedC_;
    std::string savedDirectory_;
};

}  // namespace softfont_test
