// Faults of the host's own file calls for the fault-loop tests: the n-th
// read, write, rename or fsync the program makes fails, or a write comes up
// short and the disk is full from then on. The calls are replaced in the
// test program itself, so the stand-ins' profile, environment store,
// spooler and files all meet the fault where they call the host; the real
// work goes straight to the system.
//
// Include this header in exactly one source file of a test program.
#pragma once
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace host_faults {

enum class Call { Read, Write, Rename, Fsync };
enum class Mode { Fail, Short };

struct State {
    unsigned calls[4];
    Call armed;
    unsigned failAt;  // 0 = nothing armed
    Mode mode;
    bool diskFull;  // after a short write, every write finds no room
};

// Constant-initialized, so calls made while the program starts are safe.
inline State state = {{0, 0, 0, 0}, Call::Read, 0, Mode::Fail, false};

// Counts a call of the kind; true when an injected fault takes it.
inline bool Take(Call call) {
    unsigned count = ++state.calls[static_cast<int>(call)];
    return state.failAt != 0 && call == state.armed && count == state.failAt;
}

// Starts counting afresh and makes call n of the kind fail (0: none).
inline void Arm(Call call, unsigned n, Mode mode = Mode::Fail) {
    state.calls[0] = state.calls[1] = state.calls[2] = state.calls[3] = 0;
    state.armed = call;
    state.failAt = n;
    state.mode = mode;
    state.diskFull = false;
}
inline void Reset() { Arm(Call::Read, 0); }
inline unsigned Calls(Call call) { return state.calls[static_cast<int>(call)]; }

inline long RenameAt(int fromDir, const char* from, int toDir, const char* to) {
    long result = syscall(SYS_renameat2, fromDir, from, toDir, to, 0);
#ifdef SYS_renameat
    if (result < 0 && errno == ENOSYS) result = syscall(SYS_renameat, fromDir, from, toDir, to);
#endif
    return result;
}

}  // namespace host_faults

extern "C" {

ssize_t read(int fd, void* buffer, size_t count) {
    if (host_faults::Take(host_faults::Call::Read)) {
        errno = EIO;
        return -1;
    }
    return syscall(SYS_read, fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
    using host_faults::state;
    bool fault = host_faults::Take(host_faults::Call::Write);
    if (state.diskFull || (fault && (state.mode == host_faults::Mode::Fail || count < 2))) {
        errno = ENOSPC;
        return -1;
    }
    if (fault) {
        // Half the bytes fit; the disk is full after them.
        state.diskFull = true;
        count /= 2;
    }
    return syscall(SYS_write, fd, buffer, count);
}

int fsync(int fd) {
    if (host_faults::Take(host_faults::Call::Fsync)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fsync, fd));
}

int fdatasync(int fd) {
    if (host_faults::Take(host_faults::Call::Fsync)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (host_faults::Take(host_faults::Call::Rename)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(host_faults::RenameAt(fromDir, from, toDir, to));
}

int rename(const char* from, const char* to) noexcept {
    if (host_faults::Take(host_faults::Call::Rename)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(host_faults::RenameAt(AT_FDCWD, from, AT_FDCWD, to));
}

}  // extern "C"
