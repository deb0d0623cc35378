// The driver as GDI uses it: entry points taken from the loaded module by
// ordinal, and a device opened with ENABLE twice and closed with DISABLE.
#pragma once
#include <memory>
#include <string>

#include "core/device.h"
#include "platform/gdi/font_records.h"
#include "platform/gdi/raster.h"

struct DriverEntryPoints {
    int16_t (*Enable)(void*, int16_t, LPCSTR, LPCSTR, const void*) = nullptr;
    int16_t (*Disable)(PDEVICE*) = nullptr;
    int16_t (*Control)(PDEVICE*, int16_t, const void*, void*) = nullptr;
    int16_t (*BitBlt)(void*, int16_t, int16_t, const void*, int16_t, int16_t, int16_t, int16_t,
                      DWORD, const void*, const DRAWMODE*) = nullptr;
    DWORD (*ColorInfo)(void*, DWORD, DWORD*) = nullptr;
    int16_t (*Output)(void*, int16_t, int16_t, const POINT*, const void*, const void*,
                      const DRAWMODE*, const RECT*) = nullptr;
    DWORD (*Pixel)(void*, int16_t, int16_t, DWORD, const DRAWMODE*) = nullptr;
    DWORD (*RealizeObject)(void*, int16_t, const void*, void*, const void*) = nullptr;
    int16_t (*EnumDFonts)(void*, LPCSTR, FONTENUMPROC, void*) = nullptr;
    DWORD (*StrBlt)
    (void*, int16_t, int16_t, const RECT*, LPCSTR, int16_t, const void*, const DRAWMODE*,
     const TEXTXFORM*) = nullptr;
    DWORD (*ExtTextOut)
    (void*, int16_t, int16_t, const RECT*, LPCSTR, int16_t, const void*, const DRAWMODE*,
     const TEXTXFORM*, const int16_t*, const RECT*, UINT) = nullptr;
    int16_t (*GetCharWidth)(void*, int16_t*, WORD, WORD, const void*, const DRAWMODE*,
                            const TEXTXFORM*) = nullptr;
};

// Resolves the entry points of a loaded module; false when one is missing.
bool ResolveEntryPoints(HINSTANCE module, DriverEntryPoints* out);

class DeviceContext {
public:
    // Opens the device for port with the given settings record; check ok().
    DeviceContext(const DriverEntryPoints& driver, const std::string& port,
                  const ENVIRONMENT& settings, bool informationOnly = false);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    const GDIINFO& info() const { return info_; }
    PDEVICE* device() { return reinterpret_cast<PDEVICE*>(memory_.get()); }
    const DriverEntryPoints& driver() const { return driver_; }
    int16_t Control(int16_t function, const void* in, void* out) {
        return driver_.Control(device(), function, in, out);
    }

private:
    DriverEntryPoints driver_;
    GDIINFO info_{};
    std::unique_ptr<std::max_align_t[]> memory_;
    bool ok_ = false;
    std::string error_;
};
