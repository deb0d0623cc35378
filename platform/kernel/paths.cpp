// DOS names over host files: the drive table, the current drive and
// directory, and the lookup of names without regard to case.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

constexpr int kDrives = 26;

struct DriveTable {
    std::array<std::string, kDrives> host;       // "" = not mapped
    std::array<std::string, kDrives> directory;  // DOS directory, "\" or "\A\B"
    int current = 2;                             // C:
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int DriveIndex(char letter) { return IsLetter(letter) ? Upper(letter) - 'A' : -1; }

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

std::vector<std::string> Split(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (std::strchr(separators, c) != nullptr) {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// A host directory as the table keeps it: absolute, without "." or ".."
// and without a trailing slash (apart from the root itself).
std::string NormalHostDirectory(const std::string& directory) {
    std::error_code ignored;
    std::filesystem::path p = std::filesystem::absolute(directory, ignored);
    if (p.empty()) p = directory;
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

bool IsDirectory(const std::string& hostPath) {
    struct stat st;
    return !hostPath.empty() && stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The components of host path under a drive's host directory, when the
// directory is a component-wise prefix of the path.
std::optional<std::vector<std::string>> Below(const std::string& root, const std::string& path) {
    std::vector<std::string> r = Split(root, "/");
    std::vector<std::string> p = Split(path, "/");
    if (r.size() > p.size() || !std::equal(r.begin(), r.end(), p.begin())) return std::nullopt;
    return std::vector<std::string>(p.begin() + static_cast<long>(r.size()), p.end());
}

// The current drive and directory at start: the host working directory
// under the mapped drive whose directory is its longest prefix, else C:\.
void TakeWorkingDirectory(DriveTable& t) {
    t.current = 2;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) return;
    std::string cwd = buffer;
    int best = -1;
    size_t bestLength = 0;
    std::vector<std::string> bestRest;
    for (int d = 0; d < kDrives; ++d) {
        if (t.host[d].empty()) continue;
        // The drive's directory as written and as the host resolves it, so
        // that a mapping through a symbolic link still matches.
        std::error_code ignored;
        std::string real = std::filesystem::weakly_canonical(t.host[d], ignored).string();
        for (const std::string& root : {t.host[d], real}) {
            if (root.empty()) continue;
            auto rest = Below(root, cwd);
            size_t length = Split(root, "/").size();
            if (rest && (best < 0 || length > bestLength)) {
                best = d;
                bestLength = length;
                bestRest = *rest;
            }
        }
    }
    if (best < 0) return;
    t.current = best;
    std::string directory;
    for (const std::string& part : bestRest) directory += "\\" + part;
    t.directory[best] = directory.empty() ? "\\" : directory;
}

void Map(DriveTable& t, int d, const std::string& hostDirectory) {
    t.host[d] = hostDirectory.empty() ? std::string() : NormalHostDirectory(hostDirectory);
    // A new mapping starts at its root; the old directory may not exist there.
    t.directory[d] = "\\";
}

DriveTable& Table() {
    static DriveTable table = [] {
        DriveTable t;
        for (std::string& d : t.directory) d = "\\";
        t.host[2] = "/";
        if (const char* drives = std::getenv("RX40J_DRIVES")) {
            for (std::string entry : Split(drives, ";")) {
                size_t first = entry.find_first_not_of(" \t");
                size_t last = entry.find_last_not_of(" \t");
                if (first == std::string::npos) continue;
                entry = entry.substr(first, last - first + 1);
                if (entry.size() < 2 || entry[1] != '=' || DriveIndex(entry[0]) < 0) continue;
                Map(t, DriveIndex(entry[0]), entry.substr(2));
            }
        }
        TakeWorkingDirectory(t);
        return t;
    }();
    return table;
}

bool HasDriveLetter(const std::string& name) {
    return name.size() >= 2 && IsLetter(name[0]) && name[1] == ':';
}

// A host name: one with a '/' and no drive letter that does not start at a
// DOS root. Backslashes in it are separators too.
bool IsHostName(const std::string& name) {
    if (HasDriveLetter(name)) return false;
    if (name[0] == '/') return true;
    return name[0] != '\\' &&
           (name.find('/') != std::string::npos || name.find('\\') == std::string::npos);
}

// Resolves a DOS name into its drive and the components below the drive's
// root, "." and ".." taken out; ".." stops at the root as on DOS. Fails
// for a drive that is not mapped.
bool ResolveDos(const std::string& name, int* drive, std::vector<std::string>* parts) {
    DriveTable& t = Table();
    std::string rest = name;
    int d = t.current;
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
        d = DriveIndex(rest[0]);
        rest = rest.substr(2);
    }
    if (t.host[d].empty()) return false;
    std::vector<std::string> out;
    bool fromRoot = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    if (!fromRoot) out = Split(t.directory[d], "\\");
    for (const std::string& part : Split(rest, "\\/")) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    *drive = d;
    *parts = out;
    return true;
}

std::string Join(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The first entry of a directory, in sorted order, whose name equals name
// without regard to ASCII case; empty when there is none.
std::string MatchNoCase(const std::string& directory, const std::string& name) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr) return {};
    std::vector<std::string> matches;
    while (dirent* entry = readdir(dir)) {
        std::string candidate = entry->d_name;
        if (candidate == "." || candidate == "..") continue;
        if (EqualNoCase(candidate, name)) matches.push_back(candidate);
    }
    closedir(dir);
    if (matches.empty()) return {};
    return *std::min_element(matches.begin(), matches.end());
}

// Walks a host path one component at a time, taking an entry that exists
// as spelled, else one that matches without regard to case. From the first
// component that matches nothing the rest is kept as spelled, so a new
// file is created with the name it was given.
std::string LookUp(const std::string& path) {
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    bool searching = true;
    for (const std::string& part : Split(path, "/")) {
        std::string exact = Join(out, part);
        struct stat st;
        if (searching && lstat(exact.c_str(), &st) != 0) {
            std::string found = MatchNoCase(out, part);
            if (found.empty())
                searching = false;
            else
                exact = Join(out, found);
        }
        out = exact;
    }
    if (path.size() > 1 && path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : std::string();
}

bool IsBeneath(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Whether host path, found below a drive's directory root, still lies
// beneath that directory once every symbolic link on its way is followed,
// as an open with RESOLVE_BENEATH would require: ".." is already taken out,
// so only a link can lead elsewhere. The part of the path that exists is
// resolved; a dangling link there is refused, as creating through it would
// make a file wherever it points.
bool StaysBeneath(const std::string& root, const std::string& host) {
    if (root == "/") return true;  // nothing lies outside the host's root
    std::string realRoot = RealPath(root);
    if (realRoot.empty()) return false;
    std::vector<std::string> rest = Below(root, host).value_or(std::vector<std::string>());
    std::string existing = root;
    for (const std::string& part : rest) {
        std::string next = Join(existing, part);
        struct stat st;
        if (lstat(next.c_str(), &st) != 0) break;
        existing = next;
        if (S_ISLNK(st.st_mode)) {
            std::string real = RealPath(existing);
            if (real.empty() || !IsBeneath(realRoot, real)) return false;
        }
    }
    std::string real = RealPath(existing);
    return !real.empty() && IsBeneath(realRoot, real);
}

}  // namespace

void KernelSetDrive(char letter, const std::string& hostDirectory) {
    int d = DriveIndex(letter);
    if (d >= 0) Map(Table(), d, hostDirectory);
}

std::string KernelDrive(char letter) {
    int d = DriveIndex(letter);
    return d < 0 ? std::string() : Table().host[d];
}

std::string KernelHostPath(LPCSTR path) {
    if (path == nullptr || *path == '\0') return {};
    std::string name = path;
    if (IsHostName(name)) {
        // A host directory joined with a DOS file name ("/srv/fonts\A.SFP")
        // is still that host directory, whatever the current drive is.
        std::replace(name.begin(), name.end(), '\\', '/');
        return LookUp(name);
    }
    int drive;
    std::vector<std::string> parts;
    if (!ResolveDos(name, &drive, &parts)) return {};
    const std::string& root = Table().host[drive];
    std::string host = root;
    for (const std::string& part : parts) host = Join(host, part);
    host = LookUp(host);
    return StaysBeneath(root, host) ? host : std::string();
}

bool KernelSplitAtDrive(LPCSTR path, std::string* root, std::string* below, std::string* last) {
    if (path == nullptr || *path == '\0' || IsHostName(path)) return false;
    int drive;
    std::vector<std::string> parts;
    if (!ResolveDos(path, &drive, &parts)) return false;
    std::string host = KernelHostPath(path);
    if (host.empty()) return false;
    // The name as checked, with every link on the way replaced by what it
    // leads to: opened beneath the drive, it can only fail if a link is
    // planted meanwhile, never lead out.
    *root = RealPath(Table().host[drive]);
    std::vector<std::string> rest =
        Below(Table().host[drive], host).value_or(std::vector<std::string>());
    if (root->empty() || rest.empty()) return false;
    std::string parent = Table().host[drive];
    for (size_t i = 0; i + 1 < rest.size(); ++i) parent = Join(parent, rest[i]);
    std::string realParent = RealPath(parent);
    if (realParent.empty()) {
        // A directory on the way does not exist: the open fails anyway.
        realParent = parent;
    }
    auto relative = [&](const std::string& full) -> std::string {
        if (*root == "/") return full.size() > 1 ? full.substr(1) : std::string();
        return full.size() > root->size() ? full.substr(root->size() + 1) : std::string();
    };
    *last = relative(Join(realParent, rest.back()));
    std::string real = RealPath(host);
    *below = real.empty() ? *last : relative(real);
    return IsBeneath(*root, realParent) && !below->empty() && !last->empty();
}

char KernelCurrentDrive() { return static_cast<char>('A' + Table().current); }

std::string KernelCurrentDirectory(char drive) {
    int d = DriveIndex(drive);
    return d < 0 ? std::string() : Table().directory[d];
}

bool KernelSetCurrentDrive(char drive) {
    int d = DriveIndex(drive);
    if (d < 0 || !IsDirectory(Table().host[d])) return false;
    Table().current = d;
    return true;
}

bool KernelSetCurrentDirectory(char drive, const std::string& dosDirectory) {
    int d = DriveIndex(drive);
    if (d < 0 || dosDirectory.empty()) return false;
    std::string name = dosDirectory;
    // A drive prefix, when given, must name the same drive.
    if (name.size() >= 2 && IsLetter(name[0]) && name[1] == ':') {
        if (DriveIndex(name[0]) != d) return false;
        name = name.substr(2);
        if (name.empty()) return false;
    }
    int resolvedDrive;
    std::vector<std::string> parts;
    if (!ResolveDos(std::string(1, static_cast<char>('A' + d)) + ":" + name, &resolvedDrive,
                    &parts))
        return false;
    std::string host = Table().host[d];
    for (const std::string& part : parts) host = Join(host, part);
    if (!IsDirectory(LookUp(host))) return false;
    std::string directory;
    for (const std::string& part : parts) directory += "\\" + part;
    Table().directory[d] = directory.empty() ? "\\" : directory;
    return true;
}
