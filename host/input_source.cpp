// The inputs of rx40j print, read whole through their descriptors, so that
// a pipe or FIFO reads the same way a file does.
#include "host/input_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/documents/documents.h"

namespace {

bool Refuse(const std::string& path, int error, std::string* message) {
    *message = "cannot read " + InputName(path) + ": " + std::strerror(error);
    return false;
}

}  // namespace

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    static bool standardInputRead = false;
    int fd = STDIN_FILENO;
    const bool own = path != "-";
    if (!own) {
        if (standardInputRead) {
            *error = "standard input (-) can be read only once";
            return false;
        }
        standardInputRead = true;
    } else {
        fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Refuse(path, errno, error);
    }
    struct stat st;
    int failure = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    constexpr size_t kChunk = 65536;
    // A file's size is known: read into one block, with room for the last
    // read, which finds the end.
    if (failure == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= documents::kMaxInputBytes)
        bytes->reserve(static_cast<size_t>(st.st_size) + kChunk);
    while (failure == 0) {
        const size_t have = bytes->size();
        bytes->resize(have + kChunk);
        ssize_t n = read(fd, bytes->data() + have, kChunk);
        bytes->resize(have + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failure = errno;
        if (n <= 0) break;
        if (bytes->size() > documents::kMaxInputBytes) {
            if (own) close(fd);
            bytes->clear();
            *error = "cannot read " + InputName(path) + ": larger than " +
                     std::to_string(documents::kMaxInputBytes >> 20) + " MB, the most that is read";
            return false;
        }
    }
    if (own) close(fd);
    return failure == 0 || Refuse(path, failure, error);
}
