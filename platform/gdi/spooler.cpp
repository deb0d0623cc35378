// The print spooler: jobs written to a host file or device.
//
// A port is mapped to a destination, or taken as an output file name. A
// character device or FIFO is written as the job goes. Any other
// destination is a regular file: the job is assembled in a hidden
// temporary file beside it and only CloseJob makes it durable and renames
// it into place, so a discarded or failed job never leaves a file that
// looks complete, and an older file of that name survives it.
//
// Writes are accepted only inside an open page; a write outside one is a
// driver fault and is refused. Once any call on a job has failed, the job
// takes no more pages or bytes, and CloseJob discards it instead of
// submitting it.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/kernel.h"

namespace fs = std::filesystem;

namespace {

struct Job {
    int fd = -1;
    bool device = false;      // written directly, nothing to move into place
    bool pipe = false;        // a FIFO: a write can raise SIGPIPE
    bool discard = false;     // the NUL device: bytes are taken and dropped
    std::string destination;  // host path
    std::string temporary;    // host path of the file being assembled
    mode_t mode = 0;          // permissions the submitted file gets
    bool pageOpen = false;
    int16_t error = 0;        // first failure, 0 while the job is healthy
};

struct Fault {
    unsigned calls = 0;
    unsigned failAt = 0;  // 0 = not armed
    int16_t code = 0;
};

struct Spooler {
    std::map<int16_t, Job> jobs;
    std::map<std::string, std::string> ports;  // upper-case port -> destination
    Fault faults[4];
    int16_t next = 1;

    Spooler() = default;
    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;
    // A job still open when the process ends leaves no temporary file.
    ~Spooler() {
        for (auto& [handle, job] : jobs) {
            if (job.fd >= 0) close(job.fd);
            if (!job.temporary.empty()) unlink(job.temporary.c_str());
        }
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
int16_t Fail(Job* job, int16_t code) {
    if (job != nullptr && job->error == 0) job->error = code < 0 ? code : SP_ERROR;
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

// The host path a port's output goes to; empty when the port has none.
// The port's mapping as the host gave it, empty when it has none.
std::string MappedDestination(LPCSTR port) {
    auto mapped = TheSpooler().ports.find(PortKey(port));
    return mapped == TheSpooler().ports.end() ? std::string() : mapped->second;
}

// "NUL" or "NUL:", the DOS null device, in any case.
bool IsNullDevice(const char* name) {
    return strcasecmp(name, "NUL") == 0 || strcasecmp(name, "NUL:") == 0;
}

std::string Destination(LPCSTR port) {
    std::string name = port;
    auto mapped = TheSpooler().ports.find(PortKey(name));
    if (mapped != TheSpooler().ports.end()) return KernelHostPath(mapped->second.c_str());
    // A device name such as "LPT1:" needs a mapping to reach anything.
    if (name.back() == ':') return {};
    return KernelHostPath(name.c_str());
}

int16_t ErrnoCode(int error) {
    return error == ENOSPC || error == EDQUOT ? SP_OUTOFDISK : SP_ERROR;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes all bytes, retrying interrupted and partial writes.
bool WriteFully(int fd, const BYTE* bytes, size_t count) {
    for (size_t done = 0; done < count;) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes all bytes; a reader of a pipe that went away must not end the
// process, so for a pipe SIGPIPE is held back for the calling thread and a
// signal the write raised is taken away again. Files and other devices
// cannot raise it and are written without the signal calls.
bool WriteAll(int fd, const BYTE* bytes, size_t count, bool pipe) {
    if (!pipe) return WriteFully(fd, bytes, count);
    sigset_t pipeOnly, saved;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
    size_t done = 0;
    bool ok = true;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno == EPIPE && !wasPending) {
                timespec none{0, 0};
                sigtimedwait(&pipeOnly, nullptr, &none);
            }
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return ok;
}

void Release(int16_t handle, Job& job, bool discard) {
    if (job.fd >= 0) close(job.fd);
    if (discard && !job.temporary.empty()) unlink(job.temporary.c_str());
    TheSpooler().jobs.erase(handle);
}

// Makes the assembled file durable and moves it over the destination.
int16_t Submit(Job& job) {
    int fd = job.fd;
    job.fd = -1;
    if (fchmod(fd, job.mode) != 0 || fsync(fd) != 0) {
        int16_t code = ErrnoCode(errno);
        close(fd);
        return code;
    }
    if (close(fd) != 0) return ErrnoCode(errno);
    if (rename(job.temporary.c_str(), job.destination.c_str()) != 0) return SP_ERROR;
    job.temporary.clear();
    fs::path dir = fs::path(job.destination).parent_path();
    int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 1;
}

}  // namespace

int16_t OpenJob(LPCSTR port, LPCSTR title, HDC dc) {
    (void)title;
    (void)dc;
    int16_t code;
    // An injected failure opens nothing; a job handle is never negative.
    if (TakeFault(SpoolCall::OpenJob, &code)) return code < 0 ? code : SP_ERROR;
    if (port == nullptr || *port == '\0') return SP_ERROR;
    int16_t handle = 0;
    // The DOS null device takes a job and drops its bytes.
    if (IsNullDevice(port) || IsNullDevice(MappedDestination(port).c_str())) {
        handle = FreeHandle();
        if (handle == 0) return SP_OUTOFMEMORY;
        Job job;
        job.device = job.discard = true;
        TheSpooler().jobs[handle] = std::move(job);
        return handle;
    }
    std::string destination = Destination(port);
    if (destination.empty()) return SP_ERROR;
    handle = FreeHandle();
    if (handle == 0) return SP_OUTOFMEMORY;

    Job job;
    job.destination = destination;
    struct stat st;
    bool exists = stat(destination.c_str(), &st) == 0;
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        job.device = true;
        job.pipe = S_ISFIFO(st.st_mode);
        job.fd = open(destination.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (job.fd < 0) return SP_ERROR;
    } else {
        if (exists && !S_ISREG(st.st_mode)) return SP_ERROR;  // a directory, a socket
        job.mode = exists ? (st.st_mode & 07777) : NewFileMode();
        fs::path target(destination);
        fs::path dir = target.parent_path();
        if (dir.empty()) dir = ".";
        job.temporary = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
        job.fd = mkostemp(job.temporary.data(), O_CLOEXEC);
        if (job.fd < 0) return ErrnoCode(errno);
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
    if (!job->discard &&
        !WriteAll(job->fd, static_cast<const BYTE*>(bytes), static_cast<size_t>(count), job->pipe))
        return Fail(job, SP_OUTOFDISK);
    return count;
}

int16_t CloseJob(HANDLE handle) {
    Job* job = Find(handle);
    if (job == nullptr) return SP_ERROR;
    int16_t key = static_cast<int16_t>(handle);
    // A page left open is ended with the job; a job that failed is discarded.
    if (job->error != 0) {
        int16_t error = job->error;
        Release(key, *job, true);
        return error;
    }
    int16_t result = 1;
    if (job->discard) {
        result = 1;
    } else if (job->device) {
        int fd = job->fd;
        job->fd = -1;
        if (close(fd) != 0) result = SP_ERROR;
    } else {
        result = Submit(*job);
    }
    Release(key, *job, true);
    return result;
}

int16_t DeleteJob(HANDLE handle, int16_t flags) {
    (void)flags;
    Job* job = Find(handle);
    if (job == nullptr) return SP_ERROR;
    Release(static_cast<int16_t>(handle), *job, true);
    return 1;
}

void SpoolerMapPort(const std::string& port, const std::string& destination) {
    if (destination.empty()) TheSpooler().ports.erase(PortKey(port));
    else TheSpooler().ports[PortKey(port)] = destination;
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
