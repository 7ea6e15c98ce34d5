#pragma once
// Runs a command through the shell to its end: its exit code and everything it
// wrote to standard output and error, interleaved as it wrote them.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vh::client::test {

struct ProgramRun {
    int code = -1;
    std::string output;
};

inline ProgramRun run_program(const std::string& command) {
    ProgramRun result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace vh::client::test
