// The mode and capability entry points through which applications read
// and change the printer settings of a port: EXTDEVICEMODE, DEVICEMODE and
// DEVICECAPABILITIES.
#pragma once
#include "core/environment.h"
#include "platform/gdi/devmode.h"
#include "platform/windef.h"

// Results of EXTDEVICEMODE besides the record size (mode 0).
constexpr int16_t EDM_DONE = 1;
constexpr int16_t EDM_CANCELLED = 2;
constexpr int16_t EDM_BUSY = -1;       // another prompting or updating call runs
constexpr int16_t EDM_NO_DIALOG = -5;  // the setup dialog cannot be created

// Size units of the extent answers of DEVICECAPABILITIES: the paper tables'
// whole millimetres are answered in tenths of a millimetre, as applications
// of the device-capabilities interface read them.
constexpr uint16_t DC_SIZE_SCALE = 10;

extern "C" {
// Works on the record stored for port (or defaults from profileFile, null
// for WIN.INI): merges input (DM_MODIFY), lets the user edit it
// (DM_PROMPT), stores and announces it (DM_UPDATE; the profile only after
// the dialog's Ok) and copies it to output (DM_COPY). input and output may
// be null; output must hold the whole record, the size mode 0 returns.
int16_t EXTDEVICEMODE(HWND owner, HINSTANCE instance, DEVMODE* output, LPCSTR deviceName,
                      LPCSTR port, const DEVMODE* input, LPCSTR profileFile, UINT mode);
// The older call: always shows the dialog and stores its outcome.
int16_t DEVICEMODE(HWND owner, HINSTANCE instance, LPCSTR deviceName, LPCSTR port);
// Answers capability index about the port's record, or about input when
// it is a valid record of this driver. DC_PAPERS writes a word per paper,
// DC_PAPERSIZE a width and height word pair per paper, when output is not
// null; both return the number of papers.
DWORD DEVICECAPABILITIES(LPCSTR deviceName, LPCSTR port, UINT index, void* output,
                         const DEVMODE* input);
}
