/*
 * Reads a whole input into memory under a fixed size limit and hands it to the reader its bytes
 * call for. A path goes through ReadInput and ReadDescriptor into a shared buffer, then Detect
 * picks the reader: PDF and netpbm are opened directly, the three image formats through a module
 * looked up at run time. Failures come back as false or null, with a message that starts with the
 * document's name.
 */
#include "host/documents/documents.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "host/documents/image_module.h"
#include "host/documents/readers.h"
#include "host/modules/module_loader.h"

namespace documents {

namespace {

std::string TooLarge(const std::string& name) {
    return name + ": larger than " + std::to_string(kMaxInputBytes >> 20) +
           " MB, the most that is read";
}

// A PNG, JPEG or TIFF document through the image module.
std::unique_ptr<PageSource> OpenImage(Kind kind, Bytes bytes, const std::string& name,
                                      const Options& options, std::string* error) {
    using OpenFunction =
        PageSource* (*)(Kind, const Bytes*, const std::string*, const Options*, std::string*);
    std::string problem;
    // The cast is unchecked, so OpenFunction must match the declaration of rx40j_open_image in
    // image_module.h exactly.
    auto open = reinterpret_cast<OpenFunction>(
        ModuleSymbol(kImageModuleName, "rx40j_open_image", &problem));
    if (open == nullptr) {
        *error = name + ": the image reader cannot be loaded (" + problem + ")";
        return nullptr;
    }
    // The entry gives up ownership of a raw pointer, which is taken over here; the arguments
    // passed by address need to live only for the call.
    return std::unique_ptr<PageSource>(open(kind, &bytes, &name, &options, error));
}

}  // namespace

// Growing the buffer may throw std::bad_alloc, which is left to the caller; ReadInput catches it.
bool ReadDescriptor(int fd, const std::string& name, std::vector<uint8_t>* bytes,
                    std::string* error) {
    bytes->clear();
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = name + ": is a directory";
        return false;
    }
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<uint64_t>(st.st_size) > kMaxInputBytes) {
            *error = TooLarge(name);
            return false;
        }
        bytes->reserve(static_cast<size_t>(st.st_size));
    }
    constexpr size_t kChunk = 1 << 16;
    for (;;) {
        size_t have = bytes->size();
        // The size from fstat covers only regular files and may be outdated, so the limit is
        // checked again before each chunk. Exactly 256 MB passes: the next read then returns 0.
        if (have > kMaxInputBytes) {
            bytes->clear();
            *error = TooLarge(name);
            return false;
        }
        bytes->resize(have + kChunk);
        ssize_t got = read(fd, bytes->data() + have, kChunk);
        if (got < 0 && errno == EINTR) {
            // Drops the chunk just added, so that the size again counts only bytes really read.
            bytes->resize(have);
            continue;
        }
        if (got < 0) {
            // Saved first, as later calls may change errno.
            int e = errno;
            bytes->clear();
            *error = name + ": " + std::strerror(e);
            return false;
        }
        // Trims the chunk to what arrived: 65536 bytes held and 100 read leave 65636. At the end
        // of input this removes the whole chunk.
        bytes->resize(have + static_cast<size_t>(got));
        if (got == 0) break;
    }
    if (bytes->size() > kMaxInputBytes) {
        bytes->clear();
        *error = TooLarge(name);
        return false;
    }
    return true;
}

bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok;
    // Caught here so that the descriptor is still closed below.
    try {
        ok = ReadDescriptor(fd, path, bytes, error);
    } catch (const std::bad_alloc&) {
        bytes->clear();
        *error = path + ": out of memory reading it";
        ok = false;
    }
    close(fd);
    return ok;
}

std::unique_ptr<PageSource> OpenPages(Bytes bytes, const std::string& name, const Options& options,
                                      std::string* error) {
    Detection found = Detect(bytes->data(), bytes->size());
    try {
        switch (found.kind) {
            case Kind::kPdf: return OpenPdf(std::move(bytes), name, options, error);
            case Kind::kPng:
            case Kind::kJpeg:
            case Kind::kTiff: return OpenImage(found.kind, std::move(bytes), name, options, error);
            case Kind::kNetpbm: return OpenNetpbm(std::move(bytes), name, options, error);
            default: break;
        }
    } catch (const std::bad_alloc&) {
        *error = name + ": out of memory opening it";
        return nullptr;
    }
    *error = name + ": cannot be printed as pages: it seems to be " + found.description;
    return nullptr;
}

std::unique_ptr<PageSource> OpenPages(const std::string& path, const Options& options,
                                      std::string* error) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!ReadInput(path, bytes.get(), error)) return nullptr;
    return OpenPages(std::move(bytes), path, options, error);
}

}  // namespace documents
