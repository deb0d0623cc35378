// The inputs of rx40j print, read whole through their descriptors, so that
// a pipe or FIFO reads the same way a file does.
#include "host/input_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/read_limited.h"

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ReadInput(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    if (path != "-") return ReadLimited(path, bytes, error);
    static bool standardInputRead = false;
    if (standardInputRead) {
        *error = "standard input (-) can be read only once";
        return false;
    }
    standardInputRead = true;
    struct stat st;
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = "cannot read standard input: " + std::string(std::strerror(EISDIR));
        return false;
    }
    return ReadLimitedDescriptor(STDIN_FILENO, InputName(path), bytes, error);
}
