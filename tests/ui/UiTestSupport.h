#pragma once
// Shared by the ui tests: a Documents folder of the test's own with a context over it, and a GUI adaptor
// that draws nothing and records what it is asked for.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "ui/QvGuiAdaptor.h"

namespace uitest {

namespace fs = std::filesystem;

// A font whose every character is half its size wide; the product is taken in 64 bits and a width past an
// int's range stays at its end.
class RecordingFont : public QvFont {
public:
    RecordingFont(QvGuiAdaptor* a, int size) : QvFont(a, size) {}
    int measureText(const char* text, int nBytes) const override {
        const int64_t n = nBytes < 0 ? utf8Length(text) : utf8CharCountInBytes(text, nBytes);
        return static_cast<int>(std::clamp<int64_t>(n * getSize() / 2, INT_MIN, INT_MAX));
    }
};

// Decodes nothing: a file "W H" (two decimal numbers) is a picture of that size, anything else fails.
class RecordingGuiAdaptor : public QvGuiAdaptor {
public:
    RecordingGuiAdaptor(QvContext* context, int width, int height)
        : QvGuiAdaptor(context), width(width), height(height) {}
    int getSurfaceWidth() const override { return width; }
    int getSurfaceHeight() const override { return height; }

    std::vector<std::string> decoded;  // resolved paths, in order
    int fontsMade = 0;
    int width;
    int height;

protected:
    QvImage* decodeImage(const char* path, const unsigned char* data, int size) override {
        decoded.push_back(path);
        std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
        int w = 0, h = 0;
        if (sscanf(text.c_str(), "%d %d", &w, &h) != 2) return nullptr;
        return new QvImage(this, w, h);
    }
    QvFont* createFont(int size) override {
        ++fontsMade;
        return new RecordingFont(this, size);
    }
};

// A Documents folder below /tmp for one test, with a context whose relative paths resolve inside it.
class DocumentsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_ui_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
        makeContext();
    }
    void TearDown() override {
        context.reset();
        unsetenv("LC_ALL");
        fs::remove_all(root);
    }
    // A fresh context (the interface language is read from the environment when a context first asks).
    void makeContext(const char* language = nullptr) {
        context.reset();
        if (language) {
            std::string locale = std::string(language) + "_XX.UTF-8";
            setenv("LC_ALL", locale.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
        context = std::make_unique<QvContext>("Ravelox");
    }
    void write(const std::string& relative, const std::string& content) {
        fs::path p = fs::path(root) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    std::string root;
    std::unique_ptr<QvContext> context;
};

}  // namespace uitest
