// EXTDEVICEMODE, DEVICEMODE and DEVICECAPABILITIES.
#include "settings/modes.h"

#include <cstring>

#include "core/device.h"
#include "core/module.h"
#include "core/paper.h"
#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/user.h"
#include "settings/setup_dialog.h"

namespace {

constexpr UINT ENV_SIZE = sizeof(ENVIRONMENT);

// The port's stored record when there is a valid one, else defaults.
void ReadPortEnvironment(LPCSTR port, HINSTANCE instance, LPCSTR profileFile, ENVIRONMENT* record) {
    // The size is tested first, so only a record of exactly the full length is ever examined for
    // validity; a shorter or longer one counts as absent.
    if (GetEnvironment(port, record, ENV_SIZE) != static_cast<int16_t>(ENV_SIZE) ||
        !IsValidEnvironment(record))
        BuildDefaultEnvironment(instance, profileFile, record);
}

DWORD MakeLong(uint16_t low, uint16_t high) {
    return static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16);
}

// Multiplied as unsigned and cut to a word: 210 mm gives 2100, and 6553 mm is the largest value
// that does not wrap.
uint16_t TenthsOfMm(int16_t mm) {
    return static_cast<uint16_t>(static_cast<uint16_t>(mm) * DC_SIZE_SCALE);
}

// Writes a word at byte offset at of an unaligned output buffer.
void PutWord(void* output, size_t at, uint16_t value) {
    std::memcpy(static_cast<BYTE*>(output) + at, &value, sizeof value);
}

}  // namespace

extern "C" int16_t EXTDEVICEMODE(HWND owner, HINSTANCE instance, DEVMODE* output, LPCSTR deviceName,
                                 LPCSTR port, const DEVMODE* input, LPCSTR profileFile, UINT mode) {
    if (mode == 0) return static_cast<int16_t>(ENV_SIZE);

    // One prompting or updating call at a time: the dialog's working record
    // and instance exist once for every caller of the driver.
    const int16_t guardBits = static_cast<int16_t>(mode & (DM_UPDATE | DM_PROMPT));
    bool ownsGuard = false;
    if (guardBits != 0) {
        if (ModeGuard != 0) return EDM_BUSY;
        ModeGuard = guardBits;
        // Remembers that this call set the guard. Without it, a plain copy made during another
        // caller's dialog would release that caller's guard at the end.
        ownsGuard = true;
    }

    ENVIRONMENT record;
    ReadPortEnvironment(port, instance, profileFile, &record);
    if ((mode & DM_MODIFY) != 0 && input != nullptr) MergeDevMode(input, &record);

    int16_t result = EDM_DONE;
    // Starts at 1, which differs from SETUP_OK, so an update without a prompt stores the port's
    // record but leaves the profile alone.
    int16_t dialogResult = EDM_DONE;
    bool keep = true;
    if ((mode & DM_PROMPT) != 0) {
        SetDialogInstance(instance);
        // Must precede DialogBox, because the dialog fills its controls from the working record
        // while it handles WM_INITDIALOG.
        WorkingEnvironment() = record;
        dialogResult = DialogBox(instance, "UserConfig", owner, USERCONFIG);
        record = WorkingEnvironment();
        if (dialogResult == -1) {
            result = EDM_NO_DIALOG;
            // With keep false, neither the port's record nor output is touched. The code still
            // runs on to the end, where the guard is released.
            keep = false;
        } else if (dialogResult == IDCANCEL) {
            result = EDM_CANCELLED;
            keep = false;
        }
    }

    if (keep && (mode & DM_UPDATE) != 0) {
        // The profile changes only when the user confirmed this very dialog.
        if (dialogResult == SETUP_OK) SaveEnvironmentSettings(instance, profileFile, &record);
        // Stored before the broadcast, so that a window which reads the environment in answer to
        // the message finds the new record.
        SetEnvironment(port, &record, ENV_SIZE);
        SendMessage(HWND_BROADCAST, WM_DEVMODECHANGE, 0, reinterpret_cast<LPARAM>(deviceName));
    }
    if (keep && (mode & DM_COPY) != 0 && output != nullptr) {
        SyncPublicFields(&record);
        std::memcpy(output, &record, ENV_SIZE);
    }

    if (ownsGuard) ModeGuard = 0;
    return result;
}

extern "C" int16_t DEVICEMODE(HWND owner, HINSTANCE instance, LPCSTR deviceName, LPCSTR port) {
    // With no output and no input there is nothing to copy or merge; the outcome lives on only in
    // the port's record and, after Ok, the profile.
    return EXTDEVICEMODE(owner, instance, nullptr, deviceName, port, nullptr, nullptr,
                         DM_PROMPT | DM_UPDATE);
}

extern "C" DWORD DEVICECAPABILITIES(LPCSTR /*deviceName*/, LPCSTR port, UINT index, void* output,
                                    const DEVMODE* input) {
    ENVIRONMENT record;
    // Input must pass the check before a full ENV_SIZE bytes are copied from it; otherwise it is
    // ignored and the port's record answers.
    if (input != nullptr && IsValidEnvironment(input)) {
        std::memcpy(&record, input, ENV_SIZE);
        MergeDevMode(input, &record);
    } else {
        ReadPortEnvironment(port, ModuleInstance(), nullptr, &record);
    }

    switch (index) {
        case DC_FIELDS: return record.dmFields;
        case DC_PAPERS:
            if (output != nullptr)
                for (int16_t row = 0; row < PAPER_COUNT; ++row)
                    PutWord(output, 2u * row, static_cast<uint16_t>(PaperTable[row].peCode));
            return PAPER_COUNT;
        case DC_PAPERSIZE:
            if (output != nullptr)
                for (int16_t row = 0; row < PAPER_COUNT; ++row) {
                    // Each paper takes four bytes: row 3 has its width at offset 12 and its height
                    // at 14. A caller can pass a null output first to learn the count and size its
                    // buffer.
                    PutWord(output, 4u * row, TenthsOfMm(PaperTable[row].peWidthMm));
                    PutWord(output, 4u * row + 2, TenthsOfMm(PaperTable[row].peHeightMm));
                }
            return PAPER_COUNT;
        case DC_MINEXTENT:
            // Width goes in the low word and height in the high word: 100 by 150 mm would answer
            // 1000 | (1500 << 16).
            return MakeLong(TenthsOfMm(LimitTable[LIMIT_MINIPAGE].leWidthMm),
                            TenthsOfMm(LimitTable[LIMIT_MINIPAGE].leHeightMm));
        case DC_MAXEXTENT:
            return MakeLong(TenthsOfMm(LimitTable[LIMIT_MAXIPAGE].leWidthMm),
                            TenthsOfMm(LimitTable[LIMIT_MAXIPAGE].leHeightMm));
        case DC_SIZE: return record.dmSize;
        case DC_EXTRA: return record.dmDriverExtra;
        case DC_VERSION: return record.dmSpecVersion;
        case DC_DRIVER: return record.dmDriverVersion;
        default:  // DC_BINS, DC_DUPLEX and anything unknown
            return 0;
    }
}
