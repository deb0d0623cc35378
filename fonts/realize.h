// Enumeration and realization of the device fonts: ENUMDFONTS and the font
// branch of REALIZEOBJECT on a portrait page, the face-name lookup, the
// mismatch score that picks the font to realize, and the building of the
// records handed to GDI for a catalogue font at one pitch.
//
// A font is a catalogue row at one pitch index: a fixed-pitch row gives
// pitches 1 to 4, any other row pitch 0. Its full face name is the row's
// base name followed by the pitch's suffix ("Courier 10", "Courier PS").
#pragma once
#include <cstdint>

#include "core/device.h"
#include "fonts/devfont.h"
#include "platform/gdi/font_records.h"
#include "platform/windef.h"

extern "C" {
// Offers the device fonts to callback, all of them or the one named
// lpFaceName; none in landscape. Returns the last callback result, 1 when
// the callback was not called.
int16_t ENUMDFONTS(void* lpDestDev, LPCSTR lpFaceName, FONTENUMPROC lpCallbackFunc,
                   void* lpClientData);
}

// The records BuildFontObject fills.
enum FontObjectKind { FO_LOGFONT, FO_TEXTXFORM, FO_TEXTMETRIC, FO_DEVFONT };

// The full face name of a font, cut to fit a 32-byte name field: the base
// name keeps at most FE_BASENAME_CHARS characters before the suffix.
void FullFaceName(int row, int pitch, char name[FX_NAME_SIZE]);

// Sets row and pitch to the first offered font whose full face name is
// name, or both to -1.
void FindDeviceFace(LPCSTR name, int16_t* row, int16_t* pitch);

// Enumerates the font named faceName (none when it is not offered, or is
// not "Courier 10" in high-speed graphic mode), or every offered font in
// catalogue order until the callback returns 0; the last callback result,
// or 1 when it was not called.
int16_t EnumDeviceFonts(PDEVICE* pdevice, LPCSTR faceName, FONTENUMPROC callback, void* data);

// Calls callback with the font's LOGFONT and TEXTMETRIC and the font type of
// a device raster font; the callback's result.
int16_t EnumOneFont(PDEVICE* pdevice, int row, int pitch, int16_t lowDensity, FONTENUMPROC callback,
                    void* data);

// How badly the font matches the logical font; 0 for a perfect match, at
// most 65535.
uint16_t FontPenalty(const LOGFONT* logfont, int row, int pitch, int16_t lowDensity);

// Fills out with the record of the given kind for the font at the density.
// A proportional soft font's widths are loaded from pdFontPath first when
// width slot 2 holds another font's.
void BuildFontObject(PDEVICE* pdevice, FontObjectKind kind, void* out, int row, int pitch,
                     int16_t lowDensity);

// Realizes (style 3) the device font that best matches the LOGFONT in,
// writing the DEVFONT to out and the font's TEXTXFORM to textXForm (which
// REALIZEOBJECT passes through its last, const, argument): 1, or
// DEVFONT_SIZE when out is null. Deleting (style -3) returns 1.
DWORD RealizeDeviceFont(PDEVICE* pdevice, int16_t style, const void* in, void* out,
                        const void* textXForm);
