// What the fuzz targets share: a private scratch directory for the whole
// run, removed at exit, and a check that ends the run with a message.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

inline void Check(bool condition, const char* target, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "%s: %s\n", target, what);
        std::abort();
    }
}

// The directory is made on first use, in memory where the host has a
// file system there (a target that saves files would wait on the disk
// otherwise); its name lives on the heap so that it outlives every exit
// handler.
inline const std::string& ScratchDirectory(const char* target) {
    static const std::string* directory = [target] {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / (std::string("rx40j-") + target + "-XXXXXX")).string();
        Check(mkdtemp(pattern.data()) != nullptr, target, "cannot make a scratch directory");
        auto* name = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*directory, ignored);
        });
        return name;
    }();
    return *directory;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
