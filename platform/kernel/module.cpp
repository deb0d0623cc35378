// Driver modules: shared libraries whose ELF entry address is the library
// entry and whose ".rsrc" section holds the module's resources.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

// Resource type whose data ParseResources also reads as the module's heap size and export table.
constexpr uint16_t kTypeModuleInfo = 0x7F01;

// One entry of the resource list. An empty name marks a resource that is found by id;
// FindModuleResource relies on that.
struct Resource {
    uint16_t type;
    uint16_t id;
    std::string name;
    std::vector<BYTE> data;
};

// Links an ordinal to a symbol name, since dlsym can look up only by name.
struct Export {
    uint16_t ordinal;
    std::string name;
};

// One loaded library. The path is the key by which LoadLibrary recognises a module it already
// holds, and heapSize is handed to the library entry.
struct Module {
    std::string path;
    void* handle = nullptr;
    unsigned references = 0;
    std::vector<Resource> resources;
    std::vector<Export> exports;
    uint16_t heapSize = 0;
};

// Handles map to their modules here. Map nodes stay put while other modules come and go, so
// resource pointers handed out remain valid until their own entry is erased.
std::map<HINSTANCE, Module>& Modules() {
    static std::map<HINSTANCE, Module> modules;
    return modules;
}

// Reads the whole module file with one sized read.
bool ReadAll(const std::string& path, std::vector<BYTE>& out) {
    // Opening at the end makes tellg give the file size, so the buffer can be sized before the
    // read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    std::streamoff size = in.tellg();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

// Finds the named section of an ELF64 file held in memory.
bool FindSection(const std::vector<BYTE>& file, const char* wanted, size_t* offset, size_t* size,
                 uint64_t* entry) {
    if (file.size() < sizeof(Elf64_Ehdr)) return false;
    Elf64_Ehdr eh;
    // The header is copied out because the byte buffer promises no alignment for the ELF
    // structures.
    std::memcpy(&eh, file.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    *entry = eh.e_entry;
    // The lookup below steps through the table by sizeof(Elf64_Shdr), so any other entry size is
    // refused. The index test also rejects a file with no sections.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shstrndx >= eh.e_shnum) return false;
    auto section = [&](unsigned i, Elf64_Shdr* sh) {
        size_t at = eh.e_shoff + size_t{i} * sizeof(Elf64_Shdr);
        if (at + sizeof(Elf64_Shdr) > file.size()) return false;
        std::memcpy(sh, file.data() + at, sizeof *sh);
        // Compares the size with what is left after the offset, because adding the two 64-bit
        // values could wrap round and pass.
        return sh->sh_offset <= file.size() && sh->sh_size <= file.size() - sh->sh_offset;
    };
    Elf64_Shdr names;
    if (!section(eh.e_shstrndx, &names)) return false;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Elf64_Shdr sh;
        // An unusable section is skipped, not treated as an error: .bss, for example, occupies no
        // file bytes and may claim more than the file holds.
        if (!section(i, &sh) || sh.sh_name >= names.sh_size) continue;
        const char* name =
            reinterpret_cast<const char*>(file.data() + names.sh_offset + sh.sh_name);
        size_t room = names.sh_size - sh.sh_name;
        // The name must end inside the string table before strcmp may run on it.
        if (strnlen(name, room) < room && std::strcmp(name, wanted) == 0) {
            *offset = sh.sh_offset;
            *size = sh.sh_size;
            return true;
        }
    }
    return false;
}

// Reads the resource list (format written by the build's resource compiler).
bool ParseResources(const BYTE* p, size_t size, Module& m) {
    size_t at = 0;
    // Since at never passes size, the subtraction cannot wrap. The readers below check nothing
    // themselves, so need() must come before them.
    auto need = [&](size_t n) { return n <= size - at; };
    auto u8 = [&]() { return p[at++]; };
    auto u16 = [&]() {
        uint16_t v = static_cast<uint16_t>(p[at] | (p[at + 1] << 8));
        at += 2;
        return v;
    };
    auto u32 = [&]() {
        uint32_t v = u16();
        return v | (uint32_t{u16()} << 16);
    };
    // Ten bytes are the 8-byte signature and the 16-bit count read next.
    if (size < 10 || std::memcmp(p, "RXRES1\0\0", 8) != 0) return false;
    at = 8;
    unsigned count = u16();
    for (unsigned i = 0; i < count; ++i) {
        Resource r;
        // Five bytes cover type, id and the name's length byte.
        if (!need(5)) return false;
        r.type = u16();
        r.id = u16();
        size_t nameLength = u8();
        // Covers the name and the 32-bit data length behind it: a 6-letter name needs 10 bytes.
        if (!need(nameLength + 4)) return false;
        r.name.assign(reinterpret_cast<const char*>(p + at), nameLength);
        at += nameLength;
        size_t length = u32();
        if (!need(length)) return false;
        r.data.assign(p + at, p + at + length);
        at += length;
        m.resources.push_back(std::move(r));
    }
    for (const Resource& r : m.resources) {
        if (r.type != kTypeModuleInfo) continue;
        const BYTE* q = r.data.data();
        size_t n = r.data.size(), k = 0;
        auto get16 = [&]() {
            // Past the end this yields 0 and still advances, so a truncated record gives zeros
            // instead of failing the load.
            uint16_t v = k + 2 <= n ? static_cast<uint16_t>(q[k] | (q[k + 1] << 8)) : 0;
            k += 2;
            return v;
        };
        auto getName = [&]() {
            std::string s;
            if (k < n) {
                size_t len = q[k++];
                if (k + len <= n) s.assign(reinterpret_cast<const char*>(q + k), len);
                // Advances even when the name overruns the data, which leaves k beyond n and ends
                // the export loop.
                k += len;
            }
            return s;
        };
        m.heapSize = get16();
        getName();  // module name
        getName();  // description
        unsigned exports = get16();
        for (unsigned e = 0; e < exports && k < n; ++e) {
            uint16_t ordinal = get16();
            ++k;  // resident-name flag
            m.exports.push_back(Export{ordinal, getName()});
        }
    }
    return true;
}

}  // namespace

std::string KernelProgramDirectory() {
    // The program's place is looked up once: every module lookup asks for it.
    static const std::string directory = [] {
        std::vector<char> buffer(4096);
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n <= 0) return std::string(".");
        // readlink writes no terminator, so the length comes from its result.
        std::string exe(buffer.data(), static_cast<size_t>(n));
        // "/opt/app/run" gives "/opt/app".
        return exe.substr(0, exe.find_last_of('/'));
    }();
    return directory;
}

namespace {

// Lists the paths to try, in order. A name with a slash is used as it stands; otherwise "FOO"
// becomes "FOO.so", while "FOO.DRV" keeps its extension.
std::vector<std::string> Candidates(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    std::string file = name.find('.') == std::string::npos ? name + ".so" : name;
    std::vector<std::string> out{KernelProgramDirectory() + "/" + file};
    if (const char* path = std::getenv("RX40J_MODULE_PATH")) {
        std::string all = path;
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos) end = all.size();
            // Empty pieces are dropped: "/a::/b" adds only the folders /a and /b.
            if (end > start) out.push_back(all.substr(start, end - start) + "/" + file);
            start = end + 1;
        }
    }
    return out;
}

}  // namespace

// The first readable candidate decides the outcome: if it cannot be loaded, the error is returned
// and later candidates are not tried. Returns 2 when nothing readable is found, 11 when the file
// cannot be used and 20 when its entry returns 0.
HINSTANCE LoadLibrary(LPCSTR name) {
    if (name == nullptr) return 2;
    for (const std::string& path : Candidates(name)) {
        if (access(path.c_str(), R_OK) != 0) continue;
        for (auto& [instance, m] : Modules())
            if (m.path == path) {
                // A repeated load only adds a reference; the library entry is not run again.
                ++m.references;
                return instance;
            }
        std::vector<BYTE> file;
        size_t offset = 0, size = 0;
        uint64_t entry = 0;
        Module m;
        m.path = path;
        if (!ReadAll(path, file) || !FindSection(file, ".rsrc", &offset, &size, &entry) ||
            !ParseResources(file.data() + offset, size, m))
            return 11;
        m.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m.handle == nullptr) return 11;
        // Handles start at 0x100, clear of the error values below 32. A freed handle can be given
        // out again.
        HINSTANCE instance = 0x100;
        while (Modules().count(instance)) ++instance;
        m.references = 1;
        if (entry != 0) {
            link_map* map = nullptr;
            if (dlinfo(m.handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
                dlclose(m.handle);
                return 11;
            }
            using LibraryEntry = int (*)(HINSTANCE, uint16_t);
            // l_addr is the offset between the file's addresses and memory: entry 0x1200 in a
            // library loaded at 0x7f0000000000 is called at 0x7f0000001200.
            auto start = reinterpret_cast<LibraryEntry>(map->l_addr + entry);
            // Registered before the entry runs, so that the entry can already use its instance
            // handle to find resources. From here m is moved from, so the table's copy must be
            // used.
            Modules()[instance] = std::move(m);
            if (start(instance, Modules()[instance].heapSize) == 0) {
                dlclose(Modules()[instance].handle);
                Modules().erase(instance);
                return 20;
            }
            return instance;
        }
        Modules()[instance] = std::move(m);
        return instance;
    }
    return 2;
}

void FreeLibrary(HINSTANCE instance) {
    auto it = Modules().find(instance);
    // Each successful LoadLibrary needs its own FreeLibrary; only the last one unloads. Unknown
    // handles are ignored.
    if (it == Modules().end() || --it->second.references > 0) return;
    // Entry points and resource bytes obtained from this module are invalid from here on.
    dlclose(it->second.handle);
    Modules().erase(it);
}

// Only symbols in the module's export table can be reached, even if the library defines others.
// Names are matched with regard to case.
void* GetProcAddress(HINSTANCE instance, LPCSTR name) {
    auto it = Modules().find(instance);
    if (it == Modules().end() || name == nullptr) return nullptr;
    std::string symbol;
    if (IS_INTRESOURCE(name)) {
        auto ordinal = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
        for (const auto& e : it->second.exports)
            if (e.ordinal == ordinal) symbol = e.name;
    } else {
        for (const auto& e : it->second.exports)
            if (e.name == name) symbol = e.name;
    }
    if (symbol.empty()) return nullptr;
    return dlsym(it->second.handle, symbol.c_str());
}

bool FindModuleResource(HINSTANCE instance, uint16_t type, LPCSTR name, ResourceData* out) {
    auto it = Modules().find(instance);
    if (it == Modules().end() || name == nullptr || out == nullptr) return false;
    for (const Resource& r : it->second.resources) {
        if (r.type != type) continue;
        // A numeric id matches only unnamed resources, so a named one is not found by its id.
        // Names ignore case.
        bool match =
            IS_INTRESOURCE(name)
                ? r.name.empty() && r.id == static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name))
                : strcasecmp(r.name.c_str(), name) == 0;
        if (match) {
            // Points into the module's own storage; the caller must not free it.
            out->bytes = r.data.data();
            out->size = static_cast<DWORD>(r.data.size());
            return true;
        }
    }
    return false;
}

// Gives the path as Candidates built it, or an empty string for an unknown handle.
std::string ModuleFileName(HINSTANCE instance) {
    auto it = Modules().find(instance);
    return it == Modules().end() ? std::string() : it->second.path;
}
