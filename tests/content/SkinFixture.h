#pragma once
// The skin tests' ground: a Documents folder with a context over it, the shipped skin's folder zipped in
// memory and mounted the way the built-in archive is, the recording GUI adaptor, and skin texts made from the
// shipped one by replacing parts of it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvFileSystem.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "content/RaveloxSkin.h"
#include "tests/ui/UiTestSupport.h"

namespace skintest {

namespace fs = std::filesystem;

inline const char* kShippedSkinXml =
    RAVELOX_SOURCE_DIR "/resources/ravelox_skin_640x920_zip/quorvane/ravelox/skins/640x920/skin.xml";
inline const char* kSkinPath = "quorvane/ravelox/skins/640x920/skin.xml";

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text with every occurrence of from replaced; the test fails when from is absent.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    while (at != std::string::npos) {
        text.replace(at, from.size(), to);
        at = text.find(from, at + to.size());
    }
    return text;
}

// The text without the element that starts with "<name" and a blank or '>'.
inline std::string withoutElement(std::string text, const std::string& name) {
    size_t at = text.find("<" + name);
    while (at != std::string::npos && !strchr(" \n>", text[at + name.size() + 1])) at = text.find("<" + name, at + 1);
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos) return text;
    const std::string close = "</" + name + ">";
    size_t end = text.find(close, at);
    EXPECT_NE(end, std::string::npos) << name;
    if (end == std::string::npos) return text;
    text.erase(at, end + close.size() - at);
    return text;
}

class SkinFixture : public uitest::DocumentsFixture {
protected:
    void TearDown() override {
        adaptor.reset();
        DocumentsFixture::TearDown();  // the context, and its mounts, go before the archive bytes
        archive.clear();
    }

    // Zips the shipped skin archive's folder in memory and mounts it.
    void mountShippedSkin() {
        const fs::path folder = fs::path(RAVELOX_SOURCE_DIR) / "resources/ravelox_skin_640x920_zip";
        std::vector<std::string> names;
        std::vector<std::unique_ptr<QvMemoryBufferBase<unsigned char>>> buffers;
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            if (!e.is_regular_file()) continue;
            names.push_back(fs::relative(e.path(), folder).string());
            std::string bytes = readFile(e.path().string());
            buffers.push_back(std::make_unique<QvMemoryBufferBase<unsigned char>>());
            buffers.back()->copyFrom(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
        }
        std::vector<const char*> namePointers;
        std::vector<const QvMemoryBufferBase<unsigned char>*> bufferPointers;
        for (size_t i = 0; i < names.size(); ++i) {
            namePointers.push_back(names[i].c_str());
            bufferPointers.push_back(buffers[i].get());
        }
        QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
        ASSERT_TRUE(writeZipArchive(stream, "ravelox_skin_640x920_zip", static_cast<int>(names.size()),
                                    namePointers.data(), bufferPointers.data()));
        int size = 0;
        unsigned char* bytes = stream->contents(&size);
        archive.assign(bytes, bytes + size);
        qvFree(bytes);
        stream->release();
        ASSERT_NE(context->getFileSystem()->mountZipMemory(archive.data(), static_cast<int>(archive.size())),
                  nullptr);
    }

    uitest::RecordingGuiAdaptor* makeAdaptor(int width, int height) {
        adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(context.get(), width, height);
        return adaptor.get();
    }

    // A skin over the adaptor (made at the given surface when none is), loaded from the path.
    std::unique_ptr<RaveloxSkin> loadSkin(const char* path, int* status, int width = 640, int height = 920) {
        if (!adaptor) makeAdaptor(width, height);
        auto skin = std::make_unique<RaveloxSkin>(context.get(), adaptor.get());
        *status = skin->load(path, "", 0);
        return skin;
    }

    // Writes the text as a skin of its own in the Documents folder and loads it.
    std::unique_ptr<RaveloxSkin> loadText(const std::string& text, int* status) {
        write("myskins/test/skin.xml", text);
        return loadSkin("myskins/test/skin.xml", status);
    }

    std::string shippedText() { return readFile(kShippedSkinXml); }

    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::vector<unsigned char> archive;
};

}  // namespace skintest
