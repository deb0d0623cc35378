// The settings GDI keeps for a port, read and changed through the driver
// module's own mode and capability entry points, as applications do.
#pragma once
#include <string>

#include "core/environment.h"

using ExtDeviceModeProc = int16_t (*)(HWND, HINSTANCE, DEVMODE*, LPCSTR, LPCSTR, const DEVMODE*,
                                      LPCSTR, UINT);
using DeviceCapabilitiesProc = DWORD (*)(LPCSTR, LPCSTR, UINT, void*, const DEVMODE*);

// The entry points EXTDEVICEMODE and DEVICECAPABILITIES of a loaded module,
// taken by ordinal; null when the module lacks one.
ExtDeviceModeProc FindExtDeviceMode(HINSTANCE module);
DeviceCapabilitiesProc FindDeviceCapabilities(HINSTANCE module);

// The port's current settings record (the one stored for it, else the
// defaults from profile, null for WIN.INI), with its public fields brought
// up to date; false when the module cannot give it.
bool GetPortSettings(HINSTANCE module, const std::string& port, ENVIRONMENT* record,
                     const char* profile = nullptr);
