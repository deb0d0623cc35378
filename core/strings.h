// The driver's bounded string copy, for the fixed-size name fields of its
// records, which need not end within the field.
#pragma once
#include <cstddef>

// Copies at most size - 1 characters of from, reading no further than
// size bytes of it, and always terminates the copy; size is at least 1.
inline void CopyBounded(char* to, const char* from, size_t size) {
    size_t n = 0;
    while (n + 1 < size && from[n] != '\0') {
        to[n] = from[n];
        ++n;
    }
    to[n] = '\0';
}
