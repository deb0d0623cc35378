// Basic types of the 16-bit platform the driver is written for.
// Words are 16 bits, handles are 16-bit numbers, counts wrap at 16 bits.
#pragma once
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "byte records are laid out little-endian and accessed in place");

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint16_t;
using LONG = int32_t;
using BOOL = int16_t;
using HANDLE = uint16_t;
using HGLOBAL = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HWND = HANDLE;
using HFILE = int16_t;
using LPSTR = char*;
using LPCSTR = const char*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr HFILE HFILE_ERROR = -1;
