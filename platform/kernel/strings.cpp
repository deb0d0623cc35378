// The platform's zero-terminated string routines (case-sensitive).
#include <cstring>

#include "platform/kernel/kernel.h"

// Thin forwards to the C runtime; lstrlen alone tests for null, which it counts as a length of
// zero.
LPSTR lstrcpy(LPSTR to, LPCSTR from) { return std::strcpy(to, from); }
LPSTR lstrcat(LPSTR to, LPCSTR from) { return std::strcat(to, from); }
int lstrcmp(LPCSTR a, LPCSTR b) { return std::strcmp(a, b); }
int lstrlen(LPCSTR text) { return text == nullptr ? 0 : static_cast<int>(std::strlen(text)); }
