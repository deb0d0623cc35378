// Files by handle and by name over host file descriptors, with injected
// read and write faults.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

// Handles 1..kHandles; a program of the platform could not hold more.
constexpr int kHandles = 255;
constexpr UINT kFileError = 0xFFFF;

// DOS error codes reported through OFSTRUCT.
constexpr UINT kFileNotFound = 2;
constexpr UINT kPathNotFound = 3;
constexpr UINT kTooManyOpenFiles = 4;
constexpr UINT kAccessDenied = 5;

struct OpenHandle {
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
};

struct Fault {
    unsigned calls = 0;
    unsigned failAt = 0;  // 0 = not armed
    FileFault kind = FileFault::Fail;
};

struct FileTable {
    std::array<OpenHandle, kHandles + 1> handles;  // slot 0 unused
    Fault read;
    Fault write;
};

FileTable& Files() {
    static FileTable table;
    return table;
}

OpenHandle* Find(HFILE file) {
    if (file < 1 || file > kHandles) return nullptr;
    OpenHandle& h = Files().handles[file];
    return h.fd < 0 ? nullptr : &h;
}

// Counts a call of the operation and returns the fault that takes it, if
// any; a fault takes one call only.
const FileFault* TakeFault(Fault& fault) {
    ++fault.calls;
    if (fault.failAt == 0 || fault.calls != fault.failAt) return nullptr;
    fault.failAt = 0;
    return &fault.kind;
}

UINT ErrorFromErrno(int error, const std::string& hostPath) {
    switch (error) {
        case ENOENT: {
            // DOS tells a missing file from a missing directory on its way.
            std::string::size_type slash = hostPath.rfind('/');
            if (slash == std::string::npos) return kFileNotFound;
            std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
            struct stat st;
            return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? kFileNotFound
                                                                         : kPathNotFound;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return kPathNotFound;
        case EMFILE:
        case ENFILE: return kTooManyOpenFiles;
        default: return kAccessDenied;
    }
}

// Opens a regular host file for the access asked (OF_READ, OF_WRITE or
// OF_READWRITE), creating or truncating it with create. Returns the handle,
// or HFILE_ERROR with *error set to a DOS error code.
enum OpenOptions : unsigned {
    kFollowLinks = 0,
    kNoFollow = 1,   // a symbolic link as the last component is refused
    kCreateNew = 2,  // creates the file; fails when the name is taken
};

// Opens a DOS name beneath its drive's directory, so that no link or ".."
// met on the way can lead outside it, even one made after the name was
// resolved. Gives -1 with errno ENOSYS where the kernel cannot do it.
int OpenBeneath(const std::string& root, const std::string& below, int flags) {
    int dir = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    open_how how{};
    how.flags = static_cast<__u64>(flags);
    how.mode = (flags & O_CREAT) != 0 ? 0666 : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    do fd = syscall(SYS_openat2, dir, below.c_str(), &how, sizeof how);
    while (fd < 0 && errno == EINTR);
    int saved = errno;
    close(dir);
    errno = saved;
    return static_cast<int>(fd);
}

// The name, when it is a DOS name, is opened beneath its drive's directory.
HFILE OpenHost(const std::string& hostPath, int access, bool create, UINT* error,
               unsigned options = kFollowLinks, LPCSTR name = nullptr) {
    *error = 0;
    if (hostPath.empty()) {
        *error = kPathNotFound;
        return HFILE_ERROR;
    }
    int flags;
    switch (access) {
        case OF_READ: flags = O_RDONLY; break;
        case OF_WRITE: flags = O_WRONLY; break;
        case OF_READWRITE: flags = O_RDWR; break;
        default: *error = kAccessDenied; return HFILE_ERROR;
    }
    if (create) flags |= O_CREAT | O_TRUNC;
    if (options & kNoFollow) flags |= O_NOFOLLOW;
    if (options & kCreateNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
    HFILE handle = 0;
    for (HFILE h = 1; h <= kHandles; ++h) {
        if (Files().handles[h].fd < 0) {
            handle = h;
            break;
        }
    }
    if (handle == 0) {
        *error = kTooManyOpenFiles;
        return HFILE_ERROR;
    }
    // Non-blocking only while opening, so that a FIFO cannot hang the call;
    // it is refused below like every file that is not a regular one.
    int fd = -1;
    std::string root, below, last;
    bool beneath = name != nullptr && KernelSplitAtDrive(name, &root, &below, &last);
    // A name that may not be a link keeps its last component as it is.
    if (beneath)
        fd = OpenBeneath(root, (flags & O_NOFOLLOW) != 0 ? last : below,
                         flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!beneath || (fd < 0 && errno == ENOSYS)) {
        // Without the kernel's help the name was checked as it resolved.
        do {
            fd = open(hostPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        *error = ErrorFromErrno(errno, hostPath);
        return HFILE_ERROR;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = kAccessDenied;
        return HFILE_ERROR;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    OpenHandle& h = Files().handles[handle];
    h.fd = fd;
    h.canRead = access != OF_WRITE;
    h.canWrite = access != OF_READ;
    return handle;
}

// Reads up to count bytes, retrying interrupted and partial reads; returns
// the bytes read (fewer only at the end of the file or on an error after
// some were read), or -1.
long ReadFully(int fd, BYTE* to, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t got = read(fd, to + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<long>(done);
}

// Writes count bytes likewise; fewer only when the host takes no more
// (a full disk).
long WriteFully(int fd, const BYTE* from, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, from + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (put == 0) break;
        done += static_cast<size_t>(put);
    }
    return static_cast<long>(done);
}

void FillInfo(OFSTRUCT* info, const std::string& hostPath, UINT error) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    info->cBytes = sizeof(OFSTRUCT);
    info->fFixedDisk = 1;
    info->nErrCode = error;
    size_t length = hostPath.size() < sizeof info->szPathName - 1 ? hostPath.size()
                                                                  : sizeof info->szPathName - 1;
    std::memcpy(info->szPathName, hostPath.data(), length);
}

}  // namespace

HFILE _lopen(LPCSTR path, int mode) {
    UINT error;
    return OpenHost(KernelHostPath(path), mode & 3, false, &error, kFollowLinks, path);
}

HFILE _lcreat(LPCSTR path, int /*attribute*/) {
    UINT error;
    return OpenHost(KernelHostPath(path), OF_READWRITE, true, &error, kFollowLinks, path);
}

HFILE KernelOpenNoLink(LPCSTR path, int mode) {
    UINT error;
    return OpenHost(KernelHostPath(path), mode & 3, false, &error, kNoFollow, path);
}

HFILE KernelCreateTemporary(LPCSTR path) {
    // The directory is resolved; the name itself is taken as given, so that
    // a link under it is found as a link, wherever it points.
    if (path == nullptr) return HFILE_ERROR;
    std::string name = path;
    std::string::size_type cut = name.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= name.size()) return HFILE_ERROR;
    std::string directory = KernelHostPath(name.substr(0, cut + 1).c_str());
    if (directory.empty()) return HFILE_ERROR;
    if (directory.back() != '/') directory += '/';
    std::string hostPath = directory + name.substr(cut + 1);
    // What a crash left under the name, or a link planted there, goes: only
    // the entry itself, never what a link points at.
    struct stat st;
    if (lstat(hostPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return HFILE_ERROR;
        if (unlink(hostPath.c_str()) != 0) return HFILE_ERROR;
    }
    UINT error;
    return OpenHost(hostPath, OF_READWRITE, false, &error, kCreateNew);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    const FileFault* fault = TakeFault(Files().read);
    OpenHandle* h = Find(file);
    if (h == nullptr || !h->canRead || (buffer == nullptr && count > 0)) return kFileError;
    if (fault != nullptr && *fault == FileFault::Fail) return kFileError;
    UINT wanted = fault != nullptr && count > 0 ? static_cast<UINT>(count / 2) : count;
    long got = ReadFully(h->fd, static_cast<BYTE*>(buffer), wanted);
    return got < 0 ? kFileError : static_cast<UINT>(got);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    const FileFault* fault = TakeFault(Files().write);
    OpenHandle* h = Find(file);
    if (h == nullptr || !h->canWrite || (buffer == nullptr && count > 0)) return kFileError;
    if (fault != nullptr && *fault == FileFault::Fail) return kFileError;
    if (count == 0) {
        // As on the platform, a write of nothing sets the file's end here.
        off_t here = lseek(h->fd, 0, SEEK_CUR);
        int result;
        do result = here < 0 ? -1 : ftruncate(h->fd, here);
        while (result < 0 && errno == EINTR);
        return result < 0 ? kFileError : 0;
    }
    // A short write stands for a disk that fills up: only half the bytes
    // reach the file.
    UINT wanted = fault != nullptr ? static_cast<UINT>(count / 2) : count;
    long put = WriteFully(h->fd, static_cast<const BYTE*>(buffer), wanted);
    return put < 0 ? kFileError : static_cast<UINT>(put);
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    OpenHandle* h = Find(file);
    if (h == nullptr) return -1;
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default: return -1;
    }
    off_t before = lseek(h->fd, 0, SEEK_CUR);
    off_t after = lseek(h->fd, offset, whence);
    if (after < 0) return -1;
    if (after > INT32_MAX) {
        // A position the platform cannot express: stay where the file was.
        lseek(h->fd, before, SEEK_SET);
        return -1;
    }
    return static_cast<LONG>(after);
}

HFILE _lclose(HFILE file) {
    OpenHandle* h = Find(file);
    if (h == nullptr) return HFILE_ERROR;
    // The descriptor is gone after close even when it reports an error.
    close(h->fd);
    *h = OpenHandle();
    return 0;
}

HFILE OpenFile(LPCSTR path, OFSTRUCT* info, UINT style) {
    std::string hostPath = KernelHostPath(path);
    UINT error = 0;
    HFILE result;
    if (style & OF_DELETE) {
        struct stat st;
        if (hostPath.empty()) {
            error = path == nullptr || *path == '\0' ? kFileNotFound : kPathNotFound;
        } else if (stat(hostPath.c_str(), &st) != 0) {
            error = ErrorFromErrno(errno, hostPath);
        } else if (!S_ISREG(st.st_mode)) {
            error = kAccessDenied;
        } else if (unlink(hostPath.c_str()) != 0) {
            error = ErrorFromErrno(errno, hostPath);
        }
        result = error == 0 ? 1 : HFILE_ERROR;
    } else if (style & OF_EXIST) {
        result = OpenHost(hostPath, style & 3, false, &error, kFollowLinks, path);
        if (result != HFILE_ERROR) _lclose(result);
    } else {
        // Creating opens for reading and writing, as _lcreat does.
        bool create = (style & OF_CREATE) != 0;
        result = OpenHost(hostPath, create ? OF_READWRITE : (style & 3), create, &error,
                          kFollowLinks, path);
    }
    if (error == kPathNotFound && (path == nullptr || *path == '\0')) error = kFileNotFound;
    FillInfo(info, hostPath, error);
    return result;
}

void KernelFailFile(FileOp op, unsigned n, FileFault fault) {
    Fault& f = op == FileOp::Read ? Files().read : Files().write;
    f.calls = 0;
    f.failAt = n;
    f.kind = fault;
}

void KernelResetFileFaults() {
    KernelFailFile(FileOp::Read, 0, FileFault::Fail);
    KernelFailFile(FileOp::Write, 0, FileFault::Fail);
}

unsigned KernelOpenFiles() {
    unsigned open = 0;
    for (const OpenHandle& h : Files().handles)
        if (h.fd >= 0) ++open;
    return open;
}

BOOL KernelRenameFile(LPCSTR from, LPCSTR to) {
    std::string hostFrom = KernelHostPath(from);
    std::string hostTo = KernelHostPath(to);
    if (hostFrom.empty() || hostTo.empty()) return 0;
    int fd;
    // Neither name may be a link: the file moved in is the one written, and
    // what it replaces is a regular file, never a link or a device.
    struct stat st;
    if (lstat(hostTo.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return 0;
    do fd = open(hostFrom.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    // The content must be on the disk before the name points at it.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(hostFrom.c_str(), hostTo.c_str()) != 0) return 0;
    // Make the new name itself durable.
    std::string::size_type slash = hostTo.rfind('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : hostTo.substr(0, slash);
    int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 1;
}
