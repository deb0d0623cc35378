// Raster transposition: a band bitmap (a set bit white) becomes printer
// columns (a set bit a dot, the first byte's MSB at the top), with the
// blank stretches at both ends left out. Each result carries the count of
// band units with ink (byte columns in portrait, rows in landscape) in its
// low word and the first such unit in its high word; a count of 0 is a
// blank band, for which nothing is written.
#pragma once
#include <cstdint>

#include "platform/windef.h"

// Portrait, 48 (24) rows of widthBytes bytes; out must hold 8 × widthBytes
// columns of 6 (3) bytes. Every byte of the columns output is written,
// whatever out held, and nothing past them.
DWORD TransposeBand360(const BYTE* bits, BYTE* out, uint16_t widthBytes);
DWORD TransposeBand180(const BYTE* bits, BYTE* out, uint16_t widthBytes);
// Landscape, rows of 6 (4) bytes, byteSize bytes in all; every output byte
// is written.
DWORD PackColumns360(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize);
DWORD PackColumns180(const BYTE* bits, BYTE* out, uint16_t rows, uint16_t byteSize);

// The same in two steps, for output in pieces: the stretch alone (the
// result as above, nothing written), then byte columns (rows) first to
// first + count - 1 of the band, which must lie inside it, stored at out as
// the one-step routine stores them from its first column on: every byte of
// them is written, nothing past them.
DWORD FindColumns360(const BYTE* bits, uint16_t widthBytes);
DWORD FindColumns180(const BYTE* bits, uint16_t widthBytes);
void TransposeColumns360(const BYTE* bits, BYTE* out, uint16_t widthBytes, uint16_t first,
                         uint16_t count);
void TransposeColumns180(const BYTE* bits, BYTE* out, uint16_t widthBytes, uint16_t first,
                         uint16_t count);
DWORD FindRows360(const BYTE* bits, uint16_t rows, uint16_t byteSize);
DWORD FindRows180(const BYTE* bits, uint16_t rows, uint16_t byteSize);
void PackRows360(const BYTE* bits, BYTE* out, uint16_t first, uint16_t count, uint16_t byteSize);
void PackRows180(const BYTE* bits, BYTE* out, uint16_t first, uint16_t count, uint16_t byteSize);

constexpr uint16_t TransposeCount(DWORD result) { return static_cast<uint16_t>(result & 0xFFFF); }
constexpr uint16_t TransposeFirst(DWORD result) { return static_cast<uint16_t>(result >> 16); }
