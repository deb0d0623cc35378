/*
 * Creates directories and changes the current one for DOS callers, turning failures into DOS error
 * codes. Making a directory only needs the way from a name to a host path. Changing to a host path
 * needs the reverse: a search of the drive table for the drive that holds it. The current drive
 * and directories are kept by the kernel functions, not here.
 */
#include "platform/dos/dos.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/kernel/kernel.h"

namespace {

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsHostPath(const std::string& path) { return path.find('/') != std::string::npos; }

// The host path of a name; a relative DOS name is taken from the DOS
// current directory, not the host's.
std::string HostOf(const std::string& path) {
    if (IsHostPath(path) || HasDrive(path)) return KernelHostPath(path.c_str());
    return KernelHostPath((std::string(1, KernelCurrentDrive()) + ":" + path).c_str());
}

// Resolves links and dot parts as far as the path exists. Trailing slashes go because a path
// ending in one iterates with an extra empty last component, which would spoil the comparison in
// DriveOf.
std::string Canonical(const std::string& path) {
    std::error_code ignored;
    std::string out = std::filesystem::weakly_canonical(path, ignored).string();
    if (out.empty()) out = path;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The mapped drive whose directory holds host directory path, nearest
// first, and the DOS directory there; false when none does.
bool DriveOf(const std::string& path, char* drive, std::string* dosDirectory) {
    std::filesystem::path target = Canonical(path);
    size_t best = 0;
    bool found = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string root = KernelDrive(letter);
        if (root.empty()) continue;
        std::filesystem::path r = Canonical(root);
        // Compares whole components, not characters, so a root /srv/dos does not match /srv/dos2.
        auto mismatch = std::mismatch(r.begin(), r.end(), target.begin(), target.end());
        if (mismatch.first != r.end()) continue;
        size_t depth = static_cast<size_t>(std::distance(r.begin(), r.end()));
        // With C on /srv/dos (depth 3, counting the root) and D on /srv/dos/games (depth 4),
        // /srv/dos/games/chess gives D and \chess. On equal depth the earlier letter stays.
        if (found && depth <= best) continue;
        found = true;
        best = depth;
        *drive = letter;
        std::string directory;
        for (auto it = mismatch.second; it != target.end(); ++it)
            if (!it->empty() && *it != "/") directory += "\\" + it->string();
        *dosDirectory = directory.empty() ? "\\" : directory;
    }
    return found;
}

}  // namespace

uint16_t DosMakeDirectory(LPCSTR path) {
    if (path == nullptr || *path == '\0') return DOS_PATH_NOT_FOUND;
    std::string host = HostOf(path);
    if (host.empty()) return DOS_PATH_NOT_FOUND;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    struct stat st;
    // lstat does not follow links, so even a dangling link counts as an existing name.
    if (lstat(host.c_str(), &st) == 0) return DOS_ACCESS_DENIED;
    std::string parent = std::filesystem::path(host).parent_path().string();
    if (parent.empty()) parent = ".";
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOS_PATH_NOT_FOUND;
    if (mkdir(host.c_str(), 0777) == 0) return 0;
    // The parent can still vanish between the check and mkdir, hence the second mapping to path
    // not found.
    return errno == ENOENT || errno == ENOTDIR ? DOS_PATH_NOT_FOUND : DOS_ACCESS_DENIED;
}

uint16_t DosChangeDirectory(LPCSTR path) {
    if (path == nullptr || *path == '\0') return DOS_PATH_NOT_FOUND;
    std::string name = path;
    if (IsHostPath(name)) {
        std::string host = KernelHostPath(path);
        std::error_code error;
        if (host.empty() || !std::filesystem::is_directory(host, error)) return DOS_PATH_NOT_FOUND;
        char drive;
        std::string directory;
        if (!DriveOf(host, &drive, &directory)) return DOS_PATH_NOT_FOUND;
        return KernelSetCurrentDirectory(drive, Upper(directory)) ? 0 : DOS_PATH_NOT_FOUND;
    }
    char drive = KernelCurrentDrive();
    if (HasDrive(name)) {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        name = name.substr(2);
    }
    if (name.size() > 1 && name.back() == '\\') name.pop_back();
    if (name.empty()) return DOS_PATH_NOT_FOUND;
    return KernelSetCurrentDirectory(drive, Upper(name)) ? 0 : DOS_PATH_NOT_FOUND;
}
