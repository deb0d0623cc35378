// The print spooler: jobs written to a host file or device.
//
// A port is mapped to a destination, or taken as an output file name. The
// destination's symbolic links are followed to the file at their end. A
// regular file there, or none, is assembled in a hidden temporary file
// beside that file, created exclusively, and only CloseJob makes it durable
// and renames it over that file: a discarded or failed job never leaves a
// file that looks complete, an older file of that name survives it, and a
// link stays a link. Anything else (a character device, a FIFO, a socket,
// an open descriptor under /proc, a stream the host hands over) is written
// in place as the job goes and is never replaced.
//
// Writes are accepted only inside an open page; a write outside one is a
// driver fault and is refused. Once any call on a job has failed, the job
// takes no more pages or bytes, and CloseJob discards it instead of
// submitting it.
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace {

// Symbolic links followed from a destination to its file, as the kernel's
// own limit.
constexpr int kMaxLinks = 40;
// The part of a destination's name its temporary file's name keeps, so that
// the temporary's name fits where the destination's does.
constexpr size_t kTemporaryStem = 200;

struct Job {
    int fd = -1;
    bool inPlace = false;     // written directly, nothing to move into place
    bool ownFd = true;        // fd is the job's own, closed with it
    bool pipe = false;        // a FIFO or socket: a write can raise SIGPIPE
    bool discard = false;     // the NUL device: bytes are taken and dropped
    SpoolSink sink;           // a host routine takes the bytes, when set
    std::string destination;  // host path (or stream name) as given
    std::string target;       // the file at the end of the destination's links
    int dirFd = -1;           // the target's directory, for an assembled file
    std::string finalName;    // the target's name in it
    std::string temporary;    // the temporary file's name in it
    int slot = -1;            // its entry in the signal-time list
    bool existed = false;     // the target held a file when the job opened
    struct stat old {};       // that file's mode and owner
    mode_t mode = 0;          // permissions the submitted file gets
    unsigned long long written = 0;
    bool pageOpen = false;
    int16_t error = 0;  // first failure, 0 while the job is healthy
    int sysError = 0;   // the errno behind it, if any
};

struct Fault {
    unsigned calls = 0;
    unsigned failAt = 0;  // 0 = not armed
    int16_t code = 0;
};

struct Route {
    enum Kind { Named, HostFile, Stream, Sink } kind = Named;
    std::string destination;
    int fd = -1;
    SpoolSink sink;
};

// The temporary files a signal handler removes: fixed slots it reads
// without locks or allocation. A slot is filled while free, then marked
// used; its name is relative to its directory descriptor.
struct TemporarySlot {
    std::atomic<int> used{0};
    int dirFd = -1;
    char name[256] = {};
};
constexpr int kSlots = 64;
TemporarySlot g_slots[kSlots];

void RemoveSlotFiles() {
    for (TemporarySlot& slot : g_slots)
        if (slot.used.load() != 0) unlinkat(slot.dirFd, slot.name, 0);
}

void OnTerminatingSignal(int sig) {
    int saved = errno;
    RemoveSlotFiles();
    // Ends the process by the same signal once the handler returns.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(sig, &plain, nullptr);
    raise(sig);
    errno = saved;
}

// Takes SIGINT, SIGTERM and SIGHUP where they would end the process
// untouched; a signal the program ignores or handles itself is left alone.
void GuardSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0) continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction guard {};
        guard.sa_handler = OnTerminatingSignal;
        sigemptyset(&guard.sa_mask);
        for (int other : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&guard.sa_mask, other);
        sigaction(sig, &guard, nullptr);
    }
}

int TakeSlot(int dirFd, const std::string& name) {
    if (name.size() >= sizeof g_slots[0].name) return -1;
    for (int i = 0; i < kSlots; ++i) {
        TemporarySlot& slot = g_slots[i];
        if (slot.used.load() != 0) continue;
        slot.dirFd = dirFd;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.used.store(1);
        return i;
    }
    return -1;
}

void FreeSlot(int* slot) {
    if (*slot >= 0) g_slots[*slot].used.store(0);
    *slot = -1;
}

// Closes what a job holds open and removes its temporary file.
void CloseFiles(Job& job) {
    if (!job.temporary.empty()) unlinkat(job.dirFd, job.temporary.c_str(), 0);
    FreeSlot(&job.slot);
    job.temporary.clear();
    if (job.fd >= 0 && job.ownFd) close(job.fd);
    if (job.dirFd >= 0) close(job.dirFd);
    job.fd = job.dirFd = -1;
}

struct Spooler {
    std::map<int16_t, Job> jobs;
    std::map<std::string, Route> ports;  // upper-case port -> destination
    Fault faults[5];
    SpoolerFailure last;
    unsigned long long lastBytes = 0;
    int16_t next = 1;

    Spooler() = default;
    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;
    // A job still open when the process ends leaves no temporary file.
    ~Spooler() {
        for (auto& [handle, job] : jobs) CloseFiles(job);
    }
};

Spooler& TheSpooler() {
    static Spooler spooler;
    return spooler;
}

std::string PortKey(const std::string& port) {
    std::string key = port;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// Counts a call of the kind; tells whether an armed fault takes it, and
// with which code. A fault takes one call only.
bool TakeFault(SpoolCall call, int16_t* code) {
    Fault& f = TheSpooler().faults[static_cast<int>(call)];
    ++f.calls;
    if (f.failAt == 0 || f.calls != f.failAt) return false;
    f.failAt = 0;
    *code = f.code;
    return true;
}

Job* Find(HANDLE job) {
    auto it = TheSpooler().jobs.find(static_cast<int16_t>(job));
    return it == TheSpooler().jobs.end() ? nullptr : &it->second;
}

// Records the first failure of a job and returns the call's result.
int16_t Fail(Job* job, int16_t code, int sysError = 0) {
    if (job != nullptr && job->error == 0) {
        job->error = code < 0 ? code : SP_ERROR;
        job->sysError = sysError;
    }
    return code;
}

int16_t FreeHandle() {
    Spooler& s = TheSpooler();
    for (unsigned tries = 0; tries < 0x7FFF; ++tries) {
        int16_t candidate = s.next;
        s.next = static_cast<int16_t>(s.next == 0x7FFF ? 1 : s.next + 1);
        if (!s.jobs.count(candidate)) return candidate;
    }
    return 0;
}

const Route* MappedRoute(LPCSTR port) {
    auto mapped = TheSpooler().ports.find(PortKey(port));
    return mapped == TheSpooler().ports.end() ? nullptr : &mapped->second;
}

// "NUL" or "NUL:", the DOS null device, in any case.
bool IsNullDevice(const char* name) {
    return strcasecmp(name, "NUL") == 0 || strcasecmp(name, "NUL:") == 0;
}

// The host path of a port's output; empty when the port reaches none.
std::string Destination(LPCSTR port, const Route* route) {
    if (route != nullptr)
        return route->kind == Route::HostFile ? route->destination
                                              : KernelHostPath(route->destination.c_str());
    // A device name such as "LPT1:" needs a mapping to reach anything.
    std::string name = port;
    if (name.back() == ':') return {};
    return KernelHostPath(name.c_str());
}

int16_t ErrnoCode(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? SP_OUTOFDISK : SP_ERROR;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An entry of /proc, such as /proc/self/fd/1: its link names an open file
// the kernel reaches, not a path to follow.
bool OnProcFs(const std::string& path) {
    struct statfs fs;
    return statfs(DirectoryOf(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

struct Resolved {
    std::string path;  // the file at the end of the links, or the /proc entry
    bool exists = false;
    bool proc = false;  // a /proc entry: written in place through the kernel's link
    struct stat st {};  // of path, not followed
    int error = 0;
};

// Follows the destination's symbolic links, one at a time, to their end.
Resolved Resolve(const std::string& destination) {
    Resolved r;
    r.path = destination;
    for (int links = 0;; ++links) {
        if (lstat(r.path.c_str(), &r.st) != 0) {
            if (errno != ENOENT) r.error = errno;
            return r;
        }
        r.exists = true;
        if (!S_ISLNK(r.st.st_mode)) return r;
        if (OnProcFs(r.path)) {
            r.proc = true;
            return r;
        }
        if (links == kMaxLinks) {
            r.error = ELOOP;
            return r;
        }
        char buffer[4096];
        ssize_t n = readlink(r.path.c_str(), buffer, sizeof buffer);
        if (n < 0 || static_cast<size_t>(n) >= sizeof buffer) {
            r.error = n < 0 ? errno : ENAMETOOLONG;
            return r;
        }
        std::string next(buffer, static_cast<size_t>(n));
        if (next.empty()) {
            r.error = ENOENT;
            return r;
        }
        if (next[0] != '/' && r.path.find('/') != std::string::npos)
            next = DirectoryOf(r.path) + "/" + next;
        r.path = next;
        r.exists = false;
    }
}

// A name for a temporary file beside name: hidden, and not easily guessed.
std::string TemporaryName(const std::string& name, unsigned attempt) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 20) ^
                              (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull) ^
                              reinterpret_cast<unsigned long long>(&now);
    std::string suffix;
    for (int i = 0; i < 8; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        suffix += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
    }
    return "." + name.substr(0, kTemporaryStem) + "." + suffix;
}

// Opens a destination that is written in place; a socket is connected to.
int OpenInPlace(const std::string& path, const struct stat& st, int* error) {
    int fd;
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) {
            *error = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            *error = errno;
            close(fd);
            return -1;
        }
    } else {
        // Appending: a regular file reached through /proc is the open file of
        // a redirection, whose bytes are not overwritten.
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) *error = errno;
    return fd;
}

// Writes all bytes, retrying interrupted and partial writes; counts what
// went into *done.
bool WriteFully(int fd, const BYTE* bytes, size_t count, unsigned long long* done) {
    for (size_t at = 0; at < count;) {
        ssize_t n = write(fd, bytes + at, count - at);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
        *done += static_cast<unsigned long long>(n);
    }
    return true;
}

// Writes all bytes; a reader of a pipe that went away must not end the
// process, so for a pipe SIGPIPE is held back for the calling thread and a
// signal the write raised is taken away again. Files and other devices
// cannot raise it and are written without the signal calls.
bool WriteAll(int fd, const BYTE* bytes, size_t count, bool pipe, unsigned long long* done) {
    if (!pipe) return WriteFully(fd, bytes, count, done);
    sigset_t pipeOnly, saved;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
    bool ok = WriteFully(fd, bytes, count, done);
    int error = errno;
    if (!ok && error == EPIPE && !wasPending) {
        timespec none{0, 0};
        sigtimedwait(&pipeOnly, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return ok;
}

// Records how a job that does not go through ends.
void Report(const Job& job, int sysError) {
    SpoolerFailure& f = TheSpooler().last;
    f.destination = job.destination;
    f.target = job.target != job.destination ? job.target : std::string();
    f.error = sysError;
    f.inPlace = job.inPlace;
    f.existed = job.existed;
    f.written = job.inPlace ? job.written : 0;
}

void Release(int16_t handle, Job& job) {
    CloseFiles(job);
    TheSpooler().jobs.erase(handle);
}

// Makes the assembled file durable and renames it over its target, with
// the old file's mode and owner; nothing is renamed over a target that
// became a link or anything but a regular file while the job ran.
int16_t Submit(Job& job, int* sysError) {
    int fd = job.fd;
    job.fd = -1;
    auto failed = [&](int error) {
        *sysError = error;
        if (fd >= 0) close(fd);
        return ErrnoCode(error);
    };
    // A different owner is kept where the user may give the file away.
    if (job.existed && fchown(fd, job.old.st_uid, job.old.st_gid) != 0 && errno != EPERM)
        return failed(errno);
    if (fchmod(fd, job.mode) != 0 || fsync(fd) != 0) return failed(errno);
    int closed = close(fd);
    fd = -1;
    if (closed != 0) return failed(errno);
    int16_t code;
    if (TakeFault(SpoolCall::CloseJob, &code)) return code < 0 ? code : SP_ERROR;
    struct stat now;
    if (fstatat(job.dirFd, job.finalName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(now.st_mode))
        return failed(EEXIST);
    if (renameat(job.dirFd, job.temporary.c_str(), job.dirFd, job.finalName.c_str()) != 0)
        return failed(errno);
    FreeSlot(&job.slot);
    job.temporary.clear();
    fsync(job.dirFd);
    return 1;
}

// Opens the job's destination: in place, or a temporary file beside it.
// 0, or the errno that refuses it.
int OpenDestination(Job& job) {
    Resolved r = Resolve(job.destination);
    job.target = r.path;
    if (r.error != 0) return r.error;
    if (r.exists && (r.proc || !S_ISREG(r.st.st_mode))) {
        if (S_ISDIR(r.st.st_mode)) return EISDIR;
        job.inPlace = true;
        int error = 0;
        job.fd = OpenInPlace(r.path, r.st, &error);
        if (job.fd < 0) return error;
        struct stat st;
        job.pipe = fstat(job.fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
        return 0;
    }
    job.existed = r.exists;
    job.old = r.st;
    // Refused as cp refuses it: a file the user could not write.
    if (r.exists && faccessat(AT_FDCWD, r.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    job.mode = r.exists ? (r.st.st_mode & 07777) : NewFileMode();
    job.dirFd = open(DirectoryOf(r.path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (job.dirFd < 0) return errno;
    job.finalName = NameOf(r.path);
    // A signal that comes while the file is made waits until the handler
    // knows the file.
    GuardSignals();
    sigset_t terminating, saved;
    sigemptyset(&terminating);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&terminating, sig);
    pthread_sigmask(SIG_BLOCK, &terminating, &saved);
    int error = EEXIST;
    for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        std::string name = TemporaryName(job.finalName, attempt);
        job.fd = openat(job.dirFd, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        error = job.fd >= 0 ? 0 : errno;
        if (job.fd >= 0) {
            job.temporary = name;
            job.slot = TakeSlot(job.dirFd, name);
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return error;
}

}  // namespace

int16_t OpenJob(LPCSTR port, LPCSTR title, HDC dc) {
    (void)title;
    (void)dc;
    int16_t code;
    TheSpooler().last = SpoolerFailure{};
    // An injected failure opens nothing; a job handle is never negative.
    if (TakeFault(SpoolCall::OpenJob, &code)) return code < 0 ? code : SP_ERROR;
    if (port == nullptr || *port == '\0') return SP_ERROR;
    const Route* route = MappedRoute(port);
    const bool discard = IsNullDevice(port) || (route != nullptr && route->kind == Route::Named &&
                                                IsNullDevice(route->destination.c_str()));
    Job job;
    const bool direct =
        route != nullptr && (route->kind == Route::Stream || route->kind == Route::Sink);
    if (!discard && !direct) {
        job.destination = Destination(port, route);
        if (job.destination.empty()) return SP_ERROR;
    }
    int16_t handle = FreeHandle();
    if (handle == 0) return SP_OUTOFMEMORY;
    if (discard) {
        // The DOS null device takes a job and drops its bytes.
        job.inPlace = job.discard = true;
    } else if (route != nullptr && route->kind == Route::Sink) {
        job.destination = job.target = route->destination;
        job.inPlace = true;
        job.ownFd = false;
        job.sink = route->sink;
    } else if (route != nullptr && route->kind == Route::Stream) {
        job.destination = job.target = route->destination;
        job.inPlace = true;
        job.ownFd = false;
        job.fd = route->fd;
        struct stat st;
        if (fstat(job.fd, &st) != 0) {
            Report(job, errno);
            return SP_ERROR;
        }
        job.pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    } else if (int error = OpenDestination(job); error != 0) {
        Report(job, error);
        CloseFiles(job);
        return ErrnoCode(error);
    }
    TheSpooler().jobs[handle] = std::move(job);
    return handle;
}

int16_t StartSpoolPage(HANDLE handle) {
    Job* job = Find(handle);
    int16_t code;
    if (TakeFault(SpoolCall::StartSpoolPage, &code)) return Fail(job, code);
    if (job == nullptr) return SP_ERROR;
    if (job->error != 0 || job->pageOpen) return Fail(job, SP_ERROR);
    job->pageOpen = true;
    return 1;
}

int16_t EndSpoolPage(HANDLE handle) {
    Job* job = Find(handle);
    int16_t code;
    if (TakeFault(SpoolCall::EndSpoolPage, &code)) return Fail(job, code);
    if (job == nullptr) return SP_ERROR;
    if (job->error != 0 || !job->pageOpen) return Fail(job, SP_ERROR);
    job->pageOpen = false;
    return 1;
}

int16_t WriteSpool(HANDLE handle, const void* bytes, int16_t count) {
    Job* job = Find(handle);
    int16_t code;
    if (TakeFault(SpoolCall::WriteSpool, &code)) return Fail(job, code);
    if (job == nullptr) return SP_ERROR;
    if (job->error != 0 || !job->pageOpen || count < 0 || (bytes == nullptr && count > 0))
        return Fail(job, SP_ERROR);
    if (job->sink) {
        errno = 0;
        if (count > 0 && !job->sink(static_cast<const BYTE*>(bytes), static_cast<size_t>(count)))
            return Fail(job, SP_OUTOFDISK, errno != 0 ? errno : EIO);
        job->written += static_cast<unsigned long long>(count);
        return count;
    }
    if (job->discard)
        job->written += static_cast<unsigned long long>(count);
    else if (!WriteAll(job->fd, static_cast<const BYTE*>(bytes), static_cast<size_t>(count),
                       job->pipe, &job->written))
        return Fail(job, SP_OUTOFDISK, errno);
    return count;
}

int16_t CloseJob(HANDLE handle) {
    Job* job = Find(handle);
    if (job == nullptr) return SP_ERROR;
    int16_t key = static_cast<int16_t>(handle);
    // A page left open is ended with the job; a job that failed is discarded.
    if (job->error != 0) {
        int16_t error = job->error;
        Report(*job, job->sysError);
        Release(key, *job);
        return error;
    }
    int16_t result = 1;
    int sysError = 0;
    if (job->discard) {
        result = 1;
    } else if (job->inPlace) {
        int16_t code;
        if (TakeFault(SpoolCall::CloseJob, &code)) result = code < 0 ? code : SP_ERROR;
        if (job->ownFd) {
            int fd = job->fd;
            job->fd = -1;
            if (close(fd) != 0 && errno != EINTR) {
                sysError = errno;
                result = ErrnoCode(errno);
            }
        }
    } else {
        result = Submit(*job, &sysError);
    }
    if (result != 1)
        Report(*job, sysError);
    else
        TheSpooler().lastBytes = job->written;
    Release(key, *job);
    return result;
}

int16_t DeleteJob(HANDLE handle, int16_t flags) {
    (void)flags;
    Job* job = Find(handle);
    if (job == nullptr) return SP_ERROR;
    Report(*job, job->sysError);
    Release(static_cast<int16_t>(handle), *job);
    return 1;
}

void SpoolerMapPort(const std::string& port, const std::string& destination) {
    if (destination.empty())
        TheSpooler().ports.erase(PortKey(port));
    else
        TheSpooler().ports[PortKey(port)] = Route{Route::Named, destination, -1, {}};
}

void SpoolerMapPortToHostFile(const std::string& port, const std::string& hostPath) {
    if (hostPath.empty())
        TheSpooler().ports.erase(PortKey(port));
    else
        TheSpooler().ports[PortKey(port)] = Route{Route::HostFile, hostPath, -1, {}};
}

void SpoolerMapPortToStream(const std::string& port, int fd, const std::string& name) {
    TheSpooler().ports[PortKey(port)] = Route{Route::Stream, name, fd, {}};
}

void SpoolerMapPortToSink(const std::string& port, SpoolSink sink, const std::string& name) {
    TheSpooler().ports[PortKey(port)] = Route{Route::Sink, name, -1, std::move(sink)};
}

void SpoolerClearPorts() { TheSpooler().ports.clear(); }

void SpoolerFail(SpoolCall call, unsigned n, int16_t code) {
    Fault& f = TheSpooler().faults[static_cast<int>(call)];
    f.calls = 0;
    f.failAt = n;
    f.code = code;
}

void SpoolerResetFaults() {
    for (Fault& f : TheSpooler().faults) f = Fault{};
}

unsigned SpoolerOpenJobs() { return static_cast<unsigned>(TheSpooler().jobs.size()); }

SpoolerFailure SpoolerLastFailure() { return TheSpooler().last; }

unsigned long long SpoolerLastJobBytes() { return TheSpooler().lastBytes; }

void SpoolerRemoveTemporaries() { RemoveSlotFiles(); }
