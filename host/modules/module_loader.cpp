/*
 * Finds symbols in shared objects, loading each object at most once per process. ModuleSymbol gets
 * the cached result from Load, successful or not, and looks the symbol up in it.
 */
#include "host/modules/module_loader.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/kernel/kernel.h"

namespace {

struct Loaded {
    void* handle = nullptr;
    std::string failure;  // when handle is null
};

// Loads name once: a module that could not be loaded is not tried again.
const Loaded& Load(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, Loaded> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    auto found = loaded.find(name);
    if (found != loaded.end()) return found->second;
    // The entry is made before the attempts, so a failure is remembered as well. Map entries do
    // not move when others are added, so the returned reference stays valid after the lock is
    // released.
    Loaded& l = loaded[name];
    const std::string dir = KernelProgramDirectory();
    std::string tried;
    for (const std::string& path :
         {dir + "/" + name, dir + "/" RX40J_MODULE_DIR_FROM_BIN "/" + name}) {
        l.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (l.handle != nullptr) return l;
        tried += std::string(tried.empty() ? "" : "; ") + dlerror();
    }
    l.failure = tried;
    return l;
}

}  // namespace

void* ModuleSymbol(const std::string& name, const char* symbol, std::string* problem) {
    const Loaded& l = Load(name);
    if (l.handle == nullptr) {
        *problem = l.failure;
        return nullptr;
    }
    dlerror();
    void* address = dlsym(l.handle, symbol);
    if (address == nullptr) *problem = name + " has no " + symbol;
    return address;
}
