/*
 * The overloads share two templates, so strings and byte vectors are read by the same code. A path
 * is opened, checked for its kind and handed on as a descriptor to the reading loop; a caller's
 * own descriptor enters at that loop directly. Once the loop's function has begun, any failure
 * leaves *bytes empty and a message in *error.
 */
#include "host/read_limited.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string Megabytes(size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

template <typename Bytes>
bool ReadDescriptorInto(int fd, const std::string& name, Bytes* bytes, std::string* error,
                        size_t limit, bool close_);

template <typename Bytes>
bool ReadLimitedInto(const std::string& path, Bytes* bytes, std::string* error, size_t limit) {
    int fd;
    // O_NOCTTY keeps a terminal opened here from becoming the controlling one. A signal may
    // interrupt the open, hence the retry.
    do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISSOCK(st.st_mode)) {
        *error = "cannot read " + path + ": " +
                 (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        close(fd);
        return false;
    }
    // Ownership of fd passes here: with close_ true the callee closes it on success and failure
    // alike.
    return ReadDescriptorInto(fd, path, bytes, error, limit, true);
}

template <typename Bytes>
bool ReadDescriptorInto(int fd, const std::string& name, Bytes* bytes, std::string* error,
                        size_t limit, bool close_) {
    bytes->clear();
    struct stat st;
    const bool known = fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    const std::string tooLarge =
        name + " is larger than " + Megabytes(limit) + ", the most one input may hold";
    // Every return below goes through here, with *error already set on failure, since close may
    // change errno. clear alone would keep a refused input's memory allocated.
    auto finish = [&](bool ok) {
        if (close_) close(fd);
        if (!ok) {
            bytes->clear();
            bytes->shrink_to_fit();
        }
        return ok;
    };
    if (regular && static_cast<unsigned long long>(st.st_size) > limit) {
        *error = tooLarge;
        return finish(false);
    }
    // A FIFO opened without waiting reads as ended until a writer comes:
    // it is polled before each read, which waits for a writer's bytes or
    // for the last writer to close it. Other streams are read as they come.
    const bool fifo = known && S_ISFIFO(st.st_mode);
    // With O_NONBLOCK left set, a terminal with nothing typed would give EAGAIN and the loop would
    // spin instead of waiting.
    if (!fifo) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Read straight into the block: a file's size is known, so it takes one
    // block with room for the last read, which finds the end.
    constexpr size_t kChunk = 65536;
    // A file of 100000 bytes reserves 165536: the final read, which returns 0, still resizes to
    // 100000 + 65536 without moving the block.
    if (regular) bytes->reserve(static_cast<size_t>(st.st_size) + kChunk);
    for (;;) {
        if (fifo) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, -1) < 0) {
                if (errno == EINTR) continue;
                *error = "cannot read " + name + ": " + std::strerror(errno);
                return finish(false);
            }
        }
        const size_t have = bytes->size();
        bytes->resize(have + kChunk);
        const ssize_t n = read(fd, reinterpret_cast<char*>(bytes->data()) + have, kChunk);
        // Saved before the resize below, which may change errno.
        const int readError = n < 0 ? errno : 0;
        bytes->resize(have + static_cast<size_t>(n > 0 ? n : 0));
        // The block is back to its former size, so a retry adds nothing. A FIFO can give EAGAIN
        // when another reader empties it between poll and read.
        if (readError == EINTR || readError == EAGAIN) continue;
        if (n < 0) {
            *error = "cannot read " + name + ": " + std::strerror(readError);
            return finish(false);
        }
        if (n == 0) return finish(true);
        // Regular files are checked here too, as one may grow after fstat. An input of exactly
        // limit bytes passes.
        if (bytes->size() > limit) {
            *error = tooLarge;
            return finish(false);
        }
    }
}

}  // namespace

bool ReadLimited(const std::string& path, std::string* bytes, std::string* error, size_t limit) {
    return ReadLimitedInto(path, bytes, error, limit);
}

bool ReadLimited(const std::string& path, std::vector<uint8_t>* bytes, std::string* error,
                 size_t limit) {
    return ReadLimitedInto(path, bytes, error, limit);
}

bool ReadLimitedDescriptor(int fd, const std::string& name, std::string* bytes, std::string* error,
                           size_t limit, bool close_) {
    return ReadDescriptorInto(fd, name, bytes, error, limit, close_);
}

bool ReadLimitedDescriptor(int fd, const std::string& name, std::vector<uint8_t>* bytes,
                           std::string* error, size_t limit, bool close_) {
    return ReadDescriptorInto(fd, name, bytes, error, limit, close_);
}
