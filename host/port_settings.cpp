#include "host/port_settings.h"

#include "platform/kernel/kernel.h"
#include "resources/rx40j_ordinals.h"

ExtDeviceModeProc FindExtDeviceMode(HINSTANCE module) {
    return reinterpret_cast<ExtDeviceModeProc>(
        GetProcAddress(module, MAKEINTRESOURCE(ORDINAL_EXTDEVICEMODE)));
}

DeviceCapabilitiesProc FindDeviceCapabilities(HINSTANCE module) {
    return reinterpret_cast<DeviceCapabilitiesProc>(
        GetProcAddress(module, MAKEINTRESOURCE(ORDINAL_DEVICECAPABILITIES)));
}

bool GetPortSettings(HINSTANCE module, const std::string& port, ENVIRONMENT* record,
                     const char* profile) {
    ExtDeviceModeProc extDeviceMode = FindExtDeviceMode(module);
    if (extDeviceMode == nullptr || record == nullptr) return false;
    // The output buffer is the whole record, the size the driver asks for.
    if (extDeviceMode(0, module, nullptr, DeviceName, port.c_str(), nullptr, profile, 0) !=
        static_cast<int16_t>(sizeof(ENVIRONMENT)))
        return false;
    return extDeviceMode(0, module, reinterpret_cast<DEVMODE*>(record), DeviceName, port.c_str(),
                         nullptr, profile, DM_COPY) == 1;
}
