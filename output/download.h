// Soft-font download: an installed soft font's data file sent to the
// printer behind the download command, without the glyphs its code page's
// glyph-present table leaves out.
#pragma once
#include <cstdint>

#include "core/device.h"

// Sends the soft font fontId of the font catalogue to the printer and makes
// it pdLoadedFont. Nothing is sent, and pdLoadedFont stays as it was, when
// the working block cannot be had, no catalogue row carries fontId, or the
// file cannot be read through. A file that cannot be opened or is not a
// well-formed data file (length word not matching its records, a record
// beyond the file's end, a width byte outside 1..60) is not sent either but
// counts as loaded, so later runs in the font do not try it again. Every
// such failure sets PDF_FONT_NOT_SENT in pdFlags; the selection of the font
// is sent all the same.
void DownloadSoftFont(PDEVICE* pdevice, uint16_t fontId);
