// The MS-DOS directory services (interrupt 21h) over the host file system,
// through the file stand-ins' drive table. A name with a '/' is a host path;
// any other is a DOS name, a relative one taken from the DOS current drive
// and directory. Results are DOS error codes, 0 for success.
#pragma once
#include <cstdint>

#include "platform/windef.h"

constexpr uint16_t DOS_PATH_NOT_FOUND = 3;
constexpr uint16_t DOS_ACCESS_DENIED = 5;

// Create directory (function 39h): 3 when the drive is not mapped or the
// parent directory is missing, 5 when the name exists already or the
// directory cannot be made there.
uint16_t DosMakeDirectory(LPCSTR path);

// Change current directory (function 3Bh): 3 when the path is not a
// directory that can be reached through a mapped drive. The drive named in
// the path (or the current one) gets its new current directory, in
// capitals as DOS keeps it; the current drive does not change.
uint16_t DosChangeDirectory(LPCSTR path);
