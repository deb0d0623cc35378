// Runs the rx40j program the way a user does, for the host's tests.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

// Runs a shell command; its standard output.
inline std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// Runs rx40j with arguments (a shell word list); returns its exit status,
// with standard output in *out and standard error in *err.
inline int RunProgram(const TempDir& dir, const std::string& arguments, std::string* out,
                      std::string* err) {
    std::string errFile = dir.File("stderr");
    std::string command = std::string(RX40J_PROGRAM) + " " + arguments + " 2>" + errFile;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    int status = pclose(pipe);
    if (out) *out = text;
    if (err) *err = ReadHostFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
