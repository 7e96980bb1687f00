#pragma once
// Outside tools the tests compare against: whether one is installed, and what a command prints.

#include <cstdio>
#include <cstdlib>
#include <string>

inline bool haveTool(const char* tool) {
    const std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// What the shell command writes on its standard output (its redirections included); "" when it cannot run.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}
