#pragma once
// Zip archives made in memory and a built-in archive table of them, put in place of the program's own for as
// long as the object lives.

#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/QvBuiltinArchives.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "tests/StreamBytes.h"

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// A deflated zip of the members (name, bytes); empty when it cannot be written.
inline std::string zipBytes(const ZipMembers& members) {
    std::vector<QvMemoryBufferBase<unsigned char>> buffers(members.size());
    std::vector<const QvMemoryBufferBase<unsigned char>*> bufferPointers;
    std::vector<const char*> names;
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string& bytes = members[i].second;
        buffers[i].copyFrom(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        bufferPointers.push_back(&buffers[i]);
        names.push_back(members[i].first.c_str());
    }
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    const bool ok = writeZipArchive(stream, "test.zip", static_cast<int>(members.size()), names.data(),
                                    bufferPointers.data());
    std::string out = ok ? streamBytes(stream) : std::string();
    stream->close();
    return out;
}

class InjectedArchives {
public:
    // Archives go in in the order added; the table is in place from the first use() until the object goes.
    InjectedArchives& add(const char* label, std::string bytes) {
        blobs.push_back(std::move(bytes));
        labels.emplace_back(label);
        return *this;
    }
    InjectedArchives& add(const char* label, const ZipMembers& members) { return add(label, zipBytes(members)); }
    void use() {
        table.clear();
        for (size_t i = 0; i < blobs.size(); ++i)
            table.push_back({labels[i].c_str(), reinterpret_cast<const unsigned char*>(blobs[i].data()),
                             static_cast<int>(blobs[i].size())});
        static const QvBuiltinArchive none{"", nullptr, 0};
        scope.reset();
        scope = std::make_unique<QvBuiltinArchiveTableScope>(table.empty() ? &none : table.data(),
                                                             static_cast<int>(table.size()));
    }

private:
    // Deques: the table points into the texts, which must not move as more are added.
    std::deque<std::string> blobs, labels;
    std::vector<QvBuiltinArchive> table;
    std::unique_ptr<QvBuiltinArchiveTableScope> scope;
};

// The built table narrowed to the labels given (the built bytes borrowed), in place for the object's life: a
// test of the mixer over its own paks takes the program's archives without the built-in packs.
class BuiltinArchivesOnly {
public:
    explicit BuiltinArchivesOnly(std::initializer_list<const char*> labels) {
        for (const char* label : labels)
            if (const QvBuiltinArchive* built = qvFindBuiltinArchive(label)) table.push_back(*built);
        static const QvBuiltinArchive none{"", nullptr, 0};
        scope = std::make_unique<QvBuiltinArchiveTableScope>(table.empty() ? &none : table.data(),
                                                             static_cast<int>(table.size()));
    }
    // Every archive of the build that holds no content pack.
    BuiltinArchivesOnly()
        : BuiltinArchivesOnly({"ravelox_skin_640x920_zip", "ravelox_core_data_zip", "ravelox_ui_text_zip",
                               "gendrumwtable_zip", "ravelox_fx_zip", "ravelox_ui_core_zip", "scwaves_zip"}) {}

private:
    std::vector<QvBuiltinArchive> table;
    std::unique_ptr<QvBuiltinArchiveTableScope> scope;
};
