// Bytes for the tests, held in strings as the files and the spooler hand
// them back: from literals, little-endian words and patterns, and written
// out in hexadecimal for failure messages and index files.
#pragma once
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>

// The bytes of a list of values 0 to 255.
inline std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// A 16-bit word, low byte first.
inline std::string Word(unsigned v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// n bytes that differ from their neighbours and do not repeat every 256
// bytes, so that a misplaced or repeated block shows; seed tells one
// pattern from another.
inline std::string Pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed * 31) & 0xFF);
    return s;
}

// The bytes as "1B 64 00 ", for a failure message that shows every byte.
inline std::string Hex(const std::string& bytes) {
    std::string s;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof part, "%02X ", c);
        s += part;
    }
    return s;
}

// v in the given number of upper-case hexadecimal digits, as index files
// write their numbers.
inline std::string HexDigits(unsigned v, int digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) s += kDigits[(v >> shift) & 15];
    return s;
}
