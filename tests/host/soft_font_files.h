// A soft font of the host's tests, installed into a font directory.
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/windef.h"
#include "tests/support/test_support.h"

// A small proportional soft font: a glyph for every code the download
// sends among the letters, digits and punctuation, of widths that differ.
struct SoftFontFiles {
    static constexpr char kFace[] = "Testface";
    static constexpr char kFile[] = "TESTFACE.RXF";
    static constexpr WORD kId = 0x0101;

    static bool Downloaded(int code) { return code >= 0x21 && code <= 0x7E && code != 0x60; }
    static int Width(int code) { return 12 + (code * 7) % 29; }

    // Column col of the glyph of code, 6 bytes from the top dot down (the
    // high bit first): a pattern of its own for each code.
    static std::string Column(int code, int col) {
        const char column[6] = {0,
                                col % 2 ? '\x3C' : '\xFF',
                                static_cast<char>(code ^ (col * 37)),
                                '\x81',
                                static_cast<char>(col % 3 ? 0x3C : code),
                                0};
        return std::string(column, 6);
    }
    static std::string Index() {
        std::string s = "[RX-40j]\r\n01\r\n";
        for (const char* line :
             {"Test face of the text tests", kFace, kFile, "22", "00", "0190", "0352", "0101"})
            s += std::string(line) + "\r\n";
        return s;
    }
    static std::string Data() {
        std::string records;
        for (int c = 0x21; c <= 0x7E; ++c) {
            if (!Downloaded(c)) continue;
            const int w = Width(c);
            records += static_cast<char>(c);
            records += '\0';
            records += static_cast<char>(w);
            records += '\0';
            for (int col = 0; col < w; ++col) records += Column(c, col);
        }
        const size_t length = 7 + records.size();
        std::string header = {'\x01',
                              '\x02',
                              static_cast<char>(length & 0xFF),
                              static_cast<char>(length >> 8),
                              0,
                              0,
                              0,
                              0,
                              0,
                              0,
                              0};
        return header + records;
    }
    static void Write(const std::string& directory) {
        mkdir(directory.c_str(), 0755);
        WriteHostFile(directory + "/RX40J.DFI", Index());
        WriteHostFile(directory + "/" + kFile, Data());
    }
};
