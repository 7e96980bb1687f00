#pragma once
// What the recording tests share: a temporary Documents folder, sox read-backs and whole files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/CommandOutput.h"

namespace recording_test {

inline bool haveSox() {
    return haveTool("sox");
}

// Runs a command and answers what it printed on its standard output.
inline std::string run(const std::string& command) {
    std::string out = commandOutput(command + " 2>/dev/null");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// soxi's answer for one field ("-r" rate, "-c" channels, "-s" samples per channel, "-b" bits).
inline std::string soxi(const std::string& field, const std::string& path) {
    return run("soxi " + field + " '" + path + "'");
}

inline std::string readText(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder set as $RAVELOX_DOCUMENTS for the life of the object.
class TempDocuments {
public:
    TempDocuments() {
        std::string t = testing::TempDir() + "ravelox_recording_XXXXXX";
        std::vector<char> name(t.begin(), t.end());
        name.push_back(0);
        if (mkdtemp(name.data())) path = name.data();
        setenv("RAVELOX_DOCUMENTS", path.c_str(), 1);
    }
    ~TempDocuments() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
        unsetenv("RAVELOX_DOCUMENTS");
    }
    std::string path;
};

}  // namespace recording_test
