// placeholder until the drive table lands: backslashes become slashes, C: is /
#include "platform/kernel/kernel.h"
std::string KernelHostPath(LPCSTR path) {
    std::string p = path ? path : "";
    if (p.size() >= 2 && (p[1] == ':') && (p[0] == 'C' || p[0] == 'c')) p = p.substr(2);
    for (char& c : p) if (c == '\\') c = '/';
    return p;
}
