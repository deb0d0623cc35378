// Profile strings: WIN.INI and private profile files as INI text on the host.
//
// Reading parses the file afresh on every call. Writing edits the file text
// in place: only the line of the key written (or the lines removed) change,
// every other byte is kept as it was, and the result replaces the file
// atomically through a temporary file in the same directory.
//
// Writes go into a write-back cache, as on the platform: reads see them at
// once, and each file's writes reach it together, in one replacement made
// under an advisory lock on its directory, when the write is made outside
// an operation, when the caller flushes (all three arguments NULL), or when
// the program ends its operation. A failure is kept for the program.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel.h"

namespace fs = std::filesystem;

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// ------------------------------------------------------------ parsed text

enum class LineKind { Other, Blank, Comment, Section, Key };

struct Line {
    size_t begin = 0;  // first byte of the line
    size_t end = 0;    // end of its text, before the line ending
    size_t next = 0;   // first byte after the line ending
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name or key, blanks trimmed
    size_t equals = 0;      // offset of the '=' of a key line
};

// The lines of a profile text. Views point into the text, which must outlive
// the object and stay unchanged.
class ProfileText {
public:
    explicit ProfileText(const std::string& text) : text_(text) { Parse(); }

    const std::vector<Line>& Lines() const { return lines_; }

    // Index of the header of the first section called name, or npos.
    size_t FindSection(std::string_view name) const {
        for (size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].kind == LineKind::Section && SameName(lines_[i].name, name)) return i;
        return npos;
    }

    // One past the last line of the section whose header is at index header.
    size_t SectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
        return i;
    }

    // The first key line called key in the section at header, or npos.
    size_t FindKey(size_t header, std::string_view key) const {
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind == LineKind::Key && SameName(lines_[i].name, key)) return i;
        return npos;
    }

    // The last line of the section that is neither blank nor a comment (the
    // header itself for an empty section). Blank lines and comments after it
    // lead into the next section.
    size_t LastContentLine(size_t header) const {
        size_t last = header;
        for (size_t i = header + 1, end = SectionEnd(header); i < end; ++i)
            if (lines_[i].kind != LineKind::Blank && lines_[i].kind != LineKind::Comment) last = i;
        return last;
    }

    std::string_view Value(size_t index) const {
        const Line& l = lines_[index];
        return Trim(std::string_view(text_).substr(l.equals + 1, l.end - l.equals - 1));
    }

    static constexpr size_t npos = static_cast<size_t>(-1);

private:
    void Parse() {
        std::string_view all(text_);
        size_t pos = 0;
        while (pos < all.size()) {
            Line l;
            l.begin = pos;
            size_t nl = all.find('\n', pos);
            if (nl == std::string_view::npos) {
                // A last line without its LF still ends before a CR it has,
                // as every other line does.
                l.next = all.size();
                l.end = (all.size() > pos && all.back() == '\r') ? all.size() - 1 : all.size();
            } else {
                l.next = nl + 1;
                l.end = (nl > pos && all[nl - 1] == '\r') ? nl - 1 : nl;
            }
            Classify(all, l);
            lines_.push_back(l);
            pos = l.next;
        }
    }

    static void Classify(std::string_view all, Line& l) {
        std::string_view content = all.substr(l.begin, l.end - l.begin);
        std::string_view body = Trim(content);
        if (body.empty()) {
            l.kind = LineKind::Blank;
        } else if (body.front() == ';') {
            l.kind = LineKind::Comment;
        } else if (body.front() == '[') {
            l.kind = LineKind::Section;
            std::string_view name = body.substr(1);
            size_t close = name.find(']');
            if (close != std::string_view::npos) name = name.substr(0, close);
            l.name = Trim(name);
        } else if (size_t eq = content.find('='); eq != std::string_view::npos) {
            std::string_view key = Trim(content.substr(0, eq));
            if (!key.empty()) {
                l.kind = LineKind::Key;
                l.name = key;
                l.equals = l.begin + eq;
            }
        }
    }

    const std::string& text_;
    std::vector<Line> lines_;
};

// The line ending new lines get: that of the file's first line, or CRLF for
// a file without any line ending yet.
std::string LineEnding(const std::string& text) {
    size_t nl = text.find('\n');
    if (nl == std::string::npos) return "\r\n";
    return (nl > 0 && text[nl - 1] == '\r') ? "\r\n" : "\n";
}

// ------------------------------------------------------------- host files

enum class LoadResult { Loaded, Missing, Failed };

LoadResult LoadFile(const std::string& path, std::string& text, struct stat* info) {
    text.clear();
    // Non-blocking, so that a FIFO in its place cannot hang the caller.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    bool ok = fstat(fd, info) == 0 && S_ISREG(info->st_mode);
    if (!ok) errno = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
    char chunk[8192];
    while (ok) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok) text.clear();
    return ok ? LoadResult::Loaded : LoadResult::Failed;
}

// The file a symbolic link finally names, so that a linked profile is
// replaced where it lives and the link stays. A loop is left as it is; the
// load then fails on it.
std::string FollowLinks(const std::string& path) {
    fs::path p(path);
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) break;
        fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    return p.string();
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes bytes to a temporary file beside path, makes it durable and renames
// it over path. On failure the temporary file is removed and path is left
// as it was.
bool ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
    fs::path target(path);
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int failure = ok ? 0 : errno;
    if (close(fd) != 0 && ok) ok = false, failure = errno;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false, failure = errno;
    if (!ok) {
        unlink(temp.c_str());
        // The reason is the write's, not the clean-up's.
        errno = failure;
        return false;
    }
    // Make the rename itself durable; the new content is in place already.
    int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

// ------------------------------------------------------------ file names

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "";
}

// A name found in dir without regard to case, as DOS names are; the name as
// given when the directory holds no such file.
std::string FindInDirectory(const std::string& dir, const std::string& name) {
    std::string exact = dir + "/" + name;
    struct stat info;
    if (lstat(exact.c_str(), &info) == 0) return exact;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            if (SameName(entry->d_name, name)) {
                exact = dir + "/" + entry->d_name;
                break;
            }
        }
        closedir(d);
    }
    return exact;
}

// The host path of a private profile file; empty when it has none.
std::string PrivateProfilePath(LPCSTR file) {
    if (file == nullptr || *file == '\0') return "";
    std::string name(file);
    bool bare =
        name.find_first_of("/\\") == std::string::npos && !(name.size() >= 2 && name[1] == ':');
    if (!bare) return KernelHostPath(file);
    std::string winIni = KernelWinIniPath();
    if (winIni.empty()) return "";
    std::string dir = fs::path(winIni).parent_path().string();
    if (dir.empty()) dir = ".";
    return FindInDirectory(dir, name);
}

// ------------------------------------------------------------------ reads

// The text of the file at path as the program sees it: the file with the
// writes still waiting in the cache applied. False when it cannot be read.
bool LoadCurrent(const std::string& path, std::string& text);

// The value of key in section of the file at path, when the key is there.
std::optional<std::string> ReadValue(const std::string& path, LPCSTR section, LPCSTR key) {
    if (path.empty() || section == nullptr || key == nullptr) return std::nullopt;
    std::string text;
    if (!LoadCurrent(path, text)) return std::nullopt;
    ProfileText profile(text);
    size_t header = profile.FindSection(Trim(section));
    if (header == ProfileText::npos) return std::nullopt;
    size_t line = profile.FindKey(header, Trim(key));
    if (line == ProfileText::npos) return std::nullopt;
    return std::string(profile.Value(line));
}

// The leading decimal digits after blanks, wrapping at 16 bits. Anything
// else at the start, a minus sign included, gives 0.
int16_t ParseProfileInt(std::string_view value) {
    value = Trim(value);
    uint16_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') break;
        number = static_cast<uint16_t>(number * 10u + static_cast<unsigned>(c - '0'));
    }
    return static_cast<int16_t>(number);
}

int16_t ReadInt(const std::string& path, LPCSTR section, LPCSTR key, int16_t defaultValue) {
    std::optional<std::string> value = ReadValue(path, section, key);
    return value ? ParseProfileInt(*value) : defaultValue;
}

// Copies text cut to size - 1 characters and terminated.
int16_t CopyOut(std::string_view text, LPSTR buffer, int16_t size) {
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

// Every key name of the section, each terminated, and one more terminator.
// When they do not fit, the list is cut and still ends in two terminators;
// the count is then size - 2, as the later platform reports it.
int16_t CopyKeyList(const std::string& path, LPCSTR section, LPSTR buffer, int16_t size) {
    std::string list;
    std::string text;
    if (!path.empty() && section != nullptr && LoadCurrent(path, text)) {
        ProfileText profile(text);
        size_t header = profile.FindSection(Trim(section));
        if (header != ProfileText::npos) {
            for (size_t i = header + 1, end = profile.SectionEnd(header); i < end; ++i) {
                const Line& l = profile.Lines()[i];
                if (l.kind != LineKind::Key) continue;
                list.append(l.name);
                list.push_back('\0');
            }
        }
    }
    size_t room = static_cast<size_t>(size);
    if (list.size() + 1 <= room) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty() && room >= 2) buffer[1] = '\0';
        return static_cast<int16_t>(list.size());
    }
    if (room == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), room - 2);
    buffer[room - 2] = '\0';
    buffer[room - 1] = '\0';
    return static_cast<int16_t>(room - 2);
}

int16_t ReadString(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR defaultText,
                   LPSTR buffer, int16_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    if (key == nullptr) return CopyKeyList(path, section, buffer, size);
    std::optional<std::string> value = ReadValue(path, section, key);
    if (value) return CopyOut(*value, buffer, size);
    return CopyOut(defaultText != nullptr ? defaultText : "", buffer, size);
}

// ----------------------------------------------------------------- writes

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names and values that would not read back as written, or would change the
// file's structure, are refused.
bool ValidWrite(LPCSTR section, LPCSTR key, LPCSTR text) {
    if (section == nullptr) return false;
    std::string_view s(section);
    if (HasLineBreak(s) || s.find(']') != std::string_view::npos) return false;
    if (key != nullptr) {
        std::string_view k = Trim(key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos) return false;
        if (k.front() == '[' || k.front() == ';') return false;
    }
    if (text != nullptr && HasLineBreak(text)) return false;
    return true;
}

// The text up to end, the end of its unterminated last line, with a line
// ending: eol, or CRLF when the line itself ends in a CR, which an LF alone
// would make part of the line ending and so take from the line.
std::string TerminatedUpTo(const std::string& text, size_t end, const std::string& eol) {
    std::string result = text.substr(0, end);
    result.append(end > 0 && text[end - 1] == '\r' ? "\r\n" : eol);
    return result;
}

// The file text after the write; returns text itself when nothing changes.
std::string Edit(const std::string& text, LPCSTR sectionArg, LPCSTR keyArg, LPCSTR valueArg) {
    ProfileText profile(text);
    const std::vector<Line>& lines = profile.Lines();
    std::string_view section = Trim(sectionArg);
    size_t header = profile.FindSection(section);
    std::string eol = LineEnding(text);

    if (keyArg == nullptr) {  // delete the section
        if (header == ProfileText::npos) return text;
        size_t from = lines[header].begin;
        size_t to = lines[profile.LastContentLine(header)].next;
        return text.substr(0, from) + text.substr(to);
    }

    std::string_view key = Trim(keyArg);
    size_t line = header == ProfileText::npos ? ProfileText::npos : profile.FindKey(header, key);

    if (valueArg == nullptr) {  // delete the key
        if (line == ProfileText::npos) return text;
        return text.substr(0, lines[line].begin) + text.substr(lines[line].next);
    }

    std::string_view value(valueArg);
    if (line != ProfileText::npos) {  // replace the value, keep the key as spelled
        size_t start = lines[line].equals + 1;
        while (start < lines[line].end && IsBlank(text[start])) ++start;
        std::string result = text.substr(0, start);
        result.append(value);
        result.append(text, lines[line].end, std::string::npos);
        return result;
    }

    std::string entry = std::string(key) + "=" + std::string(value) + eol;
    if (header != ProfileText::npos) {  // a new key after the section's last one
        const Line& after = lines[profile.LastContentLine(header)];
        // An unterminated last line (its CR, if it has one, becomes part of
        // the line ending) gets its line ending before the new key.
        const bool unterminated = after.next == text.size() && !text.empty() && text.back() != '\n';
        std::string result =
            unterminated ? TerminatedUpTo(text, after.end, eol) : text.substr(0, after.next);
        result.append(entry);
        result.append(text, after.next, std::string::npos);
        return result;
    }

    std::string result = text;  // a new section at the end
    if (!result.empty() && result.back() != '\n')
        result = TerminatedUpTo(text, lines.back().end, eol);
    result.append("[").append(section).append("]").append(eol).append(entry);
    return result;
}

// ------------------------------------------------------- write-back cache

// One write waiting in the cache: a key's new value, a key deleted (no
// value) or a section deleted (no key).
struct PendingWrite {
    std::string section;
    std::optional<std::string> key;
    std::optional<std::string> value;
};

struct Cache {
    // Pending writes per profile file, in the order they were made.
    std::vector<std::pair<std::string, std::vector<PendingWrite>>> files;
    int depth = 0;  // operations open; 0: every write is written back at once
    std::string failedPath;
    int failedError = 0;
    std::string failedReason;  // when errno's text would not say it
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

std::vector<PendingWrite>* Pending(const std::string& path, bool create) {
    for (auto& [file, writes] : TheCache().files)
        if (file == path) return &writes;
    if (!create) return nullptr;
    TheCache().files.emplace_back(path, std::vector<PendingWrite>());
    return &TheCache().files.back().second;
}

// Keeps the first failure until the program asks for it.
void RecordFailure(const std::string& path, int error, std::string reason = "") {
    Cache& cache = TheCache();
    if (cache.failedError != 0) return;
    cache.failedPath = path;
    cache.failedError = error != 0 ? error : EIO;
    cache.failedReason = std::move(reason);
}

std::string Apply(std::string text, const std::vector<PendingWrite>& writes) {
    for (const PendingWrite& w : writes)
        text = Edit(text, w.section.c_str(), w.key ? w.key->c_str() : nullptr,
                    w.value ? w.value->c_str() : nullptr);
    return text;
}

// An advisory lock on the directory that holds a profile, taken around
// every read-modify-write of a file in it, so that two programs saving at
// once each put all their keys in and lose none of the other's. The
// directory itself is locked, so that no lock file is left beside WIN.INI.
class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& file) {
        fs::path dir = fs::path(file).parent_path();
        if (dir.empty()) dir = ".";
        fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        int result;
        do result = flock(fd_, LOCK_EX);
        while (result < 0 && errno == EINTR);
        if (result < 0) {
            error_ = errno;
            close(fd_);
            fd_ = -1;
        }
    }
    ~DirectoryLock() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Writes the pending writes of path back into the file, under the lock:
// the file as it is now, with every pending write applied, replaces it in
// one step, or nothing changes. Returns 0 or the reason (an errno value).
int WriteBack(const std::string& path, const std::vector<PendingWrite>& writes) {
    std::string target = FollowLinks(path);
    fs::path dir = fs::path(target).parent_path();
    std::error_code ec;
    struct stat dirInfo;
    if (!dir.empty() && stat(dir.c_str(), &dirInfo) != 0) {
        // No directory, no file: only writes that make a file create them.
        if (Apply("", writes).empty()) return 0;
        fs::create_directories(dir, ec);
        if (ec) return ec.value();
    }
    DirectoryLock lock(target);
    if (lock.error() != 0) return lock.error();
    std::string old;
    struct stat info;
    errno = 0;
    LoadResult loaded = LoadFile(target, old, &info);
    if (loaded == LoadResult::Failed) return errno != 0 ? errno : EINVAL;
    std::string updated = Apply(old, writes);
    if (updated == old) return 0;  // nothing to change, nothing to write
    mode_t mode;
    if (loaded == LoadResult::Loaded) {
        // A file the user made read-only stays unchanged, even though the
        // directory would let it be replaced.
        if (access(target.c_str(), W_OK) != 0) return errno;
        mode = info.st_mode & 07777;
    } else {
        mode = 0666 & ~CurrentUmask();
    }
    errno = 0;
    if (!ReplaceFile(target, updated, mode)) return errno != 0 ? errno : EIO;
    return 0;
}

// Writes back every pending write of path (or of every file, for an empty
// path). True when all of them reached their files.
bool Flush(const std::string& path) {
    Cache& cache = TheCache();
    bool ok = true;
    for (auto it = cache.files.begin(); it != cache.files.end();) {
        if (!path.empty() && it->first != path) {
            ++it;
            continue;
        }
        // Taken out first: a failed write-back is reported, not retried
        // with the next operation's writes.
        std::pair<std::string, std::vector<PendingWrite>> file = std::move(*it);
        it = cache.files.erase(it);
        if (int error = WriteBack(file.first, file.second); error != 0) {
            RecordFailure(file.first, error);
            ok = false;
        }
    }
    return ok;
}

bool LoadCurrent(const std::string& path, std::string& text) {
    struct stat info;
    LoadResult loaded = LoadFile(path, text, &info);
    if (loaded == LoadResult::Failed) return false;
    const std::vector<PendingWrite>* writes = Pending(path, false);
    if (writes != nullptr) text = Apply(text, *writes);
    return loaded == LoadResult::Loaded || writes != nullptr;
}

BOOL WriteValue(const std::string& path, LPCSTR section, LPCSTR key, LPCSTR text) {
    // (NULL, NULL, NULL) writes the file's cached writes back.
    if (section == nullptr && key == nullptr && text == nullptr)
        return path.empty() ? FALSE : (Flush(path) ? TRUE : FALSE);
    if (path.empty()) {
        RecordFailure("WIN.INI", ENOENT, "no home directory to keep it in");
        return FALSE;
    }
    if (!ValidWrite(section, key, text)) {
        RecordFailure(path, EINVAL, "the name or value cannot be written");
        return FALSE;
    }
    // The file must be one that can be read before a write is taken.
    std::string old;
    struct stat info;
    errno = 0;
    if (LoadFile(FollowLinks(path), old, &info) == LoadResult::Failed) {
        RecordFailure(path, errno != 0 ? errno : EINVAL);
        return FALSE;
    }
    PendingWrite write{section, std::nullopt, std::nullopt};
    if (key != nullptr) write.key = key;
    if (text != nullptr) write.value = text;
    Pending(path, true)->push_back(std::move(write));
    if (TheCache().depth > 0) return TRUE;
    // No operation open: the write is an operation of its own.
    return Flush(path) ? TRUE : FALSE;
}

}  // namespace

// ------------------------------------------------------------- interface

bool KernelProfileWriteFailure(std::string* path, std::string* reason) {
    const Cache& cache = TheCache();
    if (cache.failedError == 0) return false;
    if (path != nullptr) *path = cache.failedPath;
    if (reason != nullptr)
        *reason =
            cache.failedReason.empty() ? std::strerror(cache.failedError) : cache.failedReason;
    return true;
}

void KernelClearProfileWriteFailure() {
    Cache& cache = TheCache();
    cache.failedPath.clear();
    cache.failedError = 0;
    cache.failedReason.clear();
}

std::string KernelProfilePath(LPCSTR file) {
    return file == nullptr ? KernelWinIniPath() : PrivateProfilePath(file);
}

std::string KernelWinIniPath() {
    if (const char* path = std::getenv("RX40J_WININI"); path != nullptr && *path != '\0')
        return path;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
        config = xdg;
    } else {
        std::string home = HomeDirectory();
        if (home.empty()) return "";
        config = home + "/.config";
    }
    return config + "/rx40j/win.ini";
}

int16_t GetProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue) {
    return ReadInt(KernelWinIniPath(), section, key, defaultValue);
}

int16_t GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                         int16_t size) {
    return ReadString(KernelWinIniPath(), section, key, defaultText, buffer, size);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR text) {
    return WriteValue(KernelWinIniPath(), section, key, text);
}

int16_t GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t defaultValue, LPCSTR file) {
    return ReadInt(PrivateProfilePath(file), section, key, defaultValue);
}

int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                int16_t size, LPCSTR file) {
    return ReadString(PrivateProfilePath(file), section, key, defaultText, buffer, size);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file) {
    return WriteValue(PrivateProfilePath(file), section, key, text);
}

void KernelBeginProfileOperation() { ++TheCache().depth; }

bool KernelEndProfileOperation() {
    Cache& cache = TheCache();
    if (cache.depth > 0) --cache.depth;
    if (cache.depth > 0) return true;
    return Flush("");
}

bool KernelProfileFailure(std::string* path, int* error) {
    const Cache& cache = TheCache();
    if (cache.failedError == 0) return false;
    if (path != nullptr) *path = cache.failedPath;
    if (error != nullptr) *error = cache.failedError;
    KernelClearProfileWriteFailure();
    return true;
}
