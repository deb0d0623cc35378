// The environment store: one device-mode record per port, kept as a small
// file per port so that every program of the user's session (each rx40j
// command is one) sees the records the others stored.
//
// The files live in $RX40J_STATE_DIR/ports when that is set. Otherwise a
// program that asks for it (GdiPersistEnvironments, as rx40j does) keeps
// them in $XDG_STATE_HOME/rx40j/ports, else ~/.local/state/rx40j/ports, and
// any other process (a test program, say) keeps its records in memory for
// its own life, so that processes running side by side do not share them.
// The port name is outside input: it is upper-cased (ports compare without
// regard to case) and every byte other than A-Z, 0-9, '-' and '_' is
// written as %XX, so a name can only ever name a file of that directory.
// Records are replaced atomically (a temporary file, flushed, then renamed
// over the old one), so a reader sees either the old record or the new one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Records larger than this are refused; a device-mode record with its
// driver's extra bytes is a few hundred bytes.
constexpr UINT kLargestRecord = 4096;
// Longest encoded port name; a longer port name is refused, so that the
// file names stay well within the file system's limit.
constexpr size_t kLongestName = 200;
constexpr char kSuffix[] = ".env";
constexpr char kTempMark[] = ".tmp-";

// Port names compare without regard to ASCII case.
std::string PortKey(LPCSTR port) {
    std::string key = port;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

bool PlainByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The file name of a port's record; empty when the name is too long.
std::string FileName(LPCSTR port) {
    static const char hex[] = "0123456789ABCDEF";
    std::string name;
    for (unsigned char c : PortKey(port)) {
        if (PlainByte(c)) {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 15];
        }
        if (name.size() > kLongestName) return {};
    }
    return name + kSuffix;
}

// True for the names FileName makes and for the temporary files beside
// them, so that clearing the store removes nothing else.
bool StoreFileName(const std::string& name) {
    size_t end = name.find(kSuffix);
    if (end == std::string::npos) return false;
    const std::string rest = name.substr(end + sizeof kSuffix - 1);
    if (!rest.empty() && rest.rfind(kTempMark, 0) != 0) return false;
    for (size_t i = 0; i < end; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!PlainByte(c) && c != '%') return false;
    }
    return true;
}

bool persist = false;

std::string Directory() {
    auto variable = [](const char* name) -> std::string {
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    if (std::string dir = variable("RX40J_STATE_DIR"); !dir.empty()) return dir + "/ports";
    if (!persist) return {};
    // A relative XDG_STATE_HOME is not to be used.
    if (std::string dir = variable("XDG_STATE_HOME"); !dir.empty() && dir[0] == '/')
        return dir + "/rx40j/ports";
    if (std::string home = variable("HOME"); !home.empty())
        return home + "/.local/state/rx40j/ports";
    return {};
}

// Creates dir and its missing parents, private to the user.
bool MakeDirectories(const std::string& dir) {
    struct stat info;
    errno = 0;
    if (stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
        return false;
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const BYTE* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The stored bytes of file path; false when there is no usable record.
bool ReadRecord(const std::string& path, std::vector<BYTE>* bytes) {
    // Non-blocking, so that a FIFO in the record's place cannot hang the
    // caller; it is refused below like every file that is not a regular one.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
              info.st_size <= static_cast<off_t>(kLargestRecord);
    if (ok) {
        bytes->resize(static_cast<size_t>(info.st_size));
        size_t got = 0;
        while (got < bytes->size()) {
            ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes->resize(got);
        ok = got > 0;
    }
    close(fd);
    return ok;
}

// Writes the record through a temporary file renamed over the old one; on
// failure errno holds the reason.
bool WriteRecord(const std::string& dir, const std::string& name, const BYTE* bytes, UINT count) {
    if (!MakeDirectories(dir)) {
        if (errno == 0 || errno == EEXIST) errno = ENOTDIR;
        return false;
    }
    // Only a record replaces a record: a link, a FIFO or a device in its
    // place stays as it is.
    struct stat info;
    if (lstat((dir + "/" + name).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        errno = S_ISLNK(info.st_mode) ? ELOOP : EEXIST;
        return false;
    }
    std::string temp = dir + "/" + name + kTempMark + "XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, count) && fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (close(fd) != 0 && ok) ok = false, failure = errno;
    if (ok && rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) ok = false, failure = errno;
    if (!ok) {
        unlink(temp.c_str());
        errno = failure != 0 ? failure : EIO;
        return false;
    }
    // The rename itself survives a crash once the directory is flushed.
    if (int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
        fsync(d);
        close(d);
    }
    return true;
}

// The store of a process that has no state directory.
std::map<std::string, std::vector<BYTE>>& Memory() {
    static std::map<std::string, std::vector<BYTE>> store;
    return store;
}

}  // namespace

int16_t GetEnvironment(LPCSTR port, void* record, UINT size) {
    if (port == nullptr || record == nullptr || size == 0) return 0;
    std::vector<BYTE> stored;
    const std::string dir = Directory();
    if (dir.empty()) {
        auto it = Memory().find(PortKey(port));
        if (it == Memory().end()) return 0;
        stored = it->second;
    } else {
        const std::string name = FileName(port);
        if (name.empty() || !ReadRecord(dir + "/" + name, &stored)) return 0;
    }
    UINT n = size < stored.size() ? size : static_cast<UINT>(stored.size());
    std::copy(stored.begin(), stored.begin() + n, static_cast<BYTE*>(record));
    return static_cast<int16_t>(n);
}

int16_t SetEnvironment(LPCSTR port, const void* record, UINT count) {
    if (port == nullptr) return 0;
    const std::string dir = Directory();
    if (count == 0) {
        if (dir.empty())
            Memory().erase(PortKey(port));
        else if (std::string name = FileName(port); !name.empty())
            unlink((dir + "/" + name).c_str());
        return 0;
    }
    if (record == nullptr || count > kLargestRecord) return 0;
    const BYTE* bytes = static_cast<const BYTE*>(record);
    if (dir.empty()) {
        Memory()[PortKey(port)].assign(bytes, bytes + count);
        return static_cast<int16_t>(count);
    }
    const std::string name = FileName(port);
    if (name.empty()) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (!WriteRecord(dir, name, bytes, count)) return 0;
    return static_cast<int16_t>(count);
}

std::string GdiEnvironmentFile(LPCSTR port) {
    const std::string dir = Directory();
    const std::string name = port != nullptr ? FileName(port) : "";
    return dir.empty() || name.empty() ? "" : dir + "/" + name;
}

void GdiPersistEnvironments(bool on) { persist = on; }

void GdiClearEnvironments() {
    Memory().clear();
    const std::string dir = Directory();
    if (dir.empty()) return;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing))
        if (StoreFileName(entry->d_name)) names.push_back(entry->d_name);
    closedir(listing);
    for (const std::string& name : names) unlink((dir + "/" + name).c_str());
}

int GdiLockEnvironments() {
    const std::string dir = Directory();
    if (dir.empty()) return 0;  // the records of this process alone
    if (!MakeDirectories(dir)) {
        if (errno == 0 || errno == EEXIST) errno = ENOTDIR;
        return -1;
    }
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int result;
    do result = flock(fd, LOCK_EX);
    while (result < 0 && errno == EINTR);
    if (result < 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void GdiUnlockEnvironments(int lock) {
    if (lock > 0) close(lock);  // closing releases the lock
}
