// The environment store: one device-mode record per port, kept in memory
// for the life of the process, which stands for the session.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// Records larger than this are refused; a device-mode record with its
// driver's extra bytes is a few hundred bytes.
constexpr UINT kLargestRecord = 4096;

// Port names compare without regard to ASCII case.
std::string PortKey(LPCSTR port) {
    std::string key = port;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

std::map<std::string, std::vector<BYTE>>& Store() {
    static std::map<std::string, std::vector<BYTE>> store;
    return store;
}

}  // namespace

int16_t GetEnvironment(LPCSTR port, void* record, UINT size) {
    if (port == nullptr || record == nullptr || size == 0) return 0;
    auto it = Store().find(PortKey(port));
    if (it == Store().end()) return 0;
    const std::vector<BYTE>& stored = it->second;
    UINT n = size < stored.size() ? size : static_cast<UINT>(stored.size());
    std::copy(stored.begin(), stored.begin() + n, static_cast<BYTE*>(record));
    return static_cast<int16_t>(n);
}

int16_t SetEnvironment(LPCSTR port, const void* record, UINT count) {
    if (port == nullptr) return 0;
    if (count == 0) {
        Store().erase(PortKey(port));
        return 0;
    }
    if (record == nullptr || count > kLargestRecord) return 0;
    const BYTE* bytes = static_cast<const BYTE*>(record);
    Store()[PortKey(port)].assign(bytes, bytes + count);
    return static_cast<int16_t>(count);
}

void GdiClearEnvironments() { Store().clear(); }
