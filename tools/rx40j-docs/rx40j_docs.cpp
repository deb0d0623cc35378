// rx40j-docs DIR: writes the manual page rx40j.1 and the bash completion
// rx40j.bash, both made from the commands' option tables, into DIR (the
// tree's docs/ folder keeps them). Each file is replaced whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/command_line.h"

namespace {

bool WriteWhole(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "rx40j-docs: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rx40j-docs DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    return WriteWhole(dir + "/rx40j.1", ManualPage()) &&
                   WriteWhole(dir + "/rx40j.bash", BashCompletion())
               ? 0
               : 1;
}
