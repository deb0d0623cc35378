/*
 * Opens a printer device through entry points looked up by ordinal in the driver module. The
 * constructor calls Enable twice, first to fill info_ and then to set up a zeroed block of the
 * size info_ gives. The destructor calls Disable only if both succeeded, so the module must stay
 * loaded as long as the object lives.
 */
#include "host/device_context.h"

#include "platform/kernel/kernel.h"
#include "resources/rx40j_ordinals.h"

namespace {

// F comes from the field passed in, so the field's declared signature must match the function at
// that ordinal; the cast cannot check it.
template <typename F>
bool Resolve(HINSTANCE module, uint16_t ordinal, F* out) {
    *out = reinterpret_cast<F>(GetProcAddress(module, MAKEINTRESOURCE(ordinal)));
    return *out != nullptr;
}

}  // namespace

bool ResolveEntryPoints(HINSTANCE module, DriverEntryPoints* out) {
    return Resolve(module, ORDINAL_ENABLE, &out->Enable) &&
           Resolve(module, ORDINAL_DISABLE, &out->Disable) &&
           Resolve(module, ORDINAL_CONTROL, &out->Control) &&
           Resolve(module, ORDINAL_BITBLT, &out->BitBlt) &&
           Resolve(module, ORDINAL_COLORINFO, &out->ColorInfo) &&
           Resolve(module, ORDINAL_OUTPUT, &out->Output) &&
           Resolve(module, ORDINAL_PIXEL, &out->Pixel) &&
           Resolve(module, ORDINAL_REALIZEOBJECT, &out->RealizeObject) &&
           Resolve(module, ORDINAL_ENUMDFONTS, &out->EnumDFonts) &&
           Resolve(module, ORDINAL_STRBLT, &out->StrBlt) &&
           Resolve(module, ORDINAL_EXTTEXTOUT, &out->ExtTextOut) &&
           Resolve(module, ORDINAL_GETCHARWIDTH, &out->GetCharWidth);
}

DeviceContext::DeviceContext(const DriverEntryPoints& driver, const std::string& port,
                             const ENVIRONMENT& settings, bool informationOnly)
    : driver_(driver) {
    // First the description, which says how much memory the device needs.
    if (driver_.Enable(&info_, 1, DeviceName, port.c_str(), &settings) != sizeof(GDIINFO)) {
        error_ = "the driver did not describe the device for port \"" + port + "\"";
        return;
    }
    // Rounds the byte count up to whole units: with 16-byte units, 100 bytes take 7. Such units
    // align the block for any PDEVICE.
    size_t words = (info_.dpDEVICEsize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    memory_.reset(new std::max_align_t[words ? words : 1]());
    int16_t style = informationOnly ? static_cast<int16_t>(0x8000) : 0;
    if (driver_.Enable(memory_.get(), style, DeviceName, port.c_str(), &settings) != 1) {
        error_ = "the driver could not enable the device (out of memory?)";
        // With the block gone, device() returns null.
        memory_.reset();
        return;
    }
    ok_ = true;
}

DeviceContext::~DeviceContext() {
    if (ok_) driver_.Disable(device());
}
