#pragma once
// Temporary Documents and application-data folders with a process-wide and a sound-system context over them,
// and packages written through the project's own writer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "sound/QssContext.h"
#include "synth/QssMomFileNode.h"
#include "tests/StreamBytes.h"
#include "tests/TempContextsFixture.h"

class PackageFixture : public TempContextsFixture {
protected:
    PackageFixture() : TempContextsFixture("ravelox_packages") {}
    void pointEnvironment() override {
        std::filesystem::create_directories(root + "/docs");
        std::filesystem::create_directories(root + "/config");
        setenv("RAVELOX_DOCUMENTS", (root + "/docs").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    }

    void writeFile(const std::string& path, const std::string& bytes) {
        const std::filesystem::path p(path);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // Nodes owning copies of the bytes.
    std::unique_ptr<QssMomFileNodeCollection> files(const std::vector<std::pair<std::string, std::string>>& entries) {
        auto c = std::make_unique<QssMomFileNodeCollection>(base.get(), true);
        for (const auto& [name, bytes] : entries) {
            auto* node = new QssMomFileNode(base.get());
            node->setName(name.c_str());
            node->setType(fileNodeTypeOfName(name.c_str()));
            void* copy = qvMalloc(bytes.size() + 1);
            std::memcpy(copy, bytes.data(), bytes.size());
            node->setData(copy, static_cast<int32_t>(bytes.size()), true);
            c->add(node);
        }
        return c;
    }

    std::string rawPackage(QssMomFileNodeCollection* c) { return written(c, writeRawWembricPackage); }
    std::string urlPackage(QssMomFileNodeCollection* c) { return written(c, writeWembricPackage); }
    std::string written(QssMomFileNodeCollection* c, bool (*writer)(QvStream*, QssMomFileNodeCollection*, QvString&)) {
        QvStream_ReadWrite_Memory* s = newMemoryStream(0);
        QvString error;
        EXPECT_TRUE(writer(s, c, error)) << error.c_str();
        std::string out = streamBytes(s);
        s->close();
        return out;
    }

    int32_t read(QssMomFileNodeCollection& into, const std::string& bytes) {
        return readWembricPackage(&into, bytes.data(), static_cast<int32_t>(bytes.size()), base.get());
    }
    std::string lastError() const { return base->getLastErrorText().c_str(); }

    static std::string le32(uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    }
};
