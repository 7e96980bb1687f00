#include <dirent.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "base/QvZipFile.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// A stored entry whose header fields can lie about the data.
struct RawEntry {
    std::string name;
    std::string data;
    bool badCrc = false;
    uint32_t claimedSize = 0;  // 0: the true size (in both the local and the central header)
};

// A minimal archive of stored entries, written here so that the reader is checked against bytes it did not make.
Bytes rawZip(const std::vector<RawEntry>& entries) {
    Bytes out, central;
    for (const RawEntry& e : entries) {
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        if (e.badCrc) crc ^= 0x5A5A5A5A;
        uint32_t size = e.claimedSize ? e.claimedSize : static_cast<uint32_t>(e.data.size());
        uint32_t offset = static_cast<uint32_t>(out.size());
        put32(out, 0x04034b50);
        put16(out, 10);
        put16(out, 0);
        put16(out, 0);  // stored
        put32(out, 0);
        put32(out, crc);
        put32(out, size);
        put32(out, size);
        put16(out, static_cast<uint32_t>(e.name.size()));
        put16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.data.begin(), e.data.end());
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, static_cast<uint32_t>(e.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    uint32_t centralAt = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(entries.size()));
    put16(out, static_cast<uint32_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

std::string entryText(QvZipFile* z, const char* name, bool* found = nullptr) {
    int size = -1;
    unsigned char* block = z->readEntry(name, &size);
    if (found) *found = block != nullptr;
    if (!block) return "<null>";
    std::string s(reinterpret_cast<char*>(block), static_cast<size_t>(size));
    EXPECT_EQ(block[size], 0) << name;
    qvFree(block);
    return s;
}

std::vector<std::string> storedNames(const QvZipFile* z) {
    std::vector<std::string> names;
    TQvElementListWalker<QvZipItem> w(z->entries());
    while (const QvZipItem* item = w.next()) names.emplace_back(item->name.c_str());
    return names;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

bool haveTool(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Deterministic bytes that deflate well but not trivially.
std::string sampleBytes(size_t n) {
    std::string s(n, 0);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>("abcdefgh\n"[(x >> 24) % 9]);
    }
    return s;
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_zip_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }

    std::string put(const std::string& name, const std::string& bytes) {
        std::string p = root + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string put(const std::string& name, const Bytes& bytes) {
        return put(name, std::string(bytes.begin(), bytes.end()));
    }

    std::string root;
};

// The same checks over a disk archive and over the same bytes in memory.
struct Opened {
    QvZipFile* disk;
    QvZipFile* memory;
    QvStream* stream;
    std::string bytes;
    ~Opened() {
        if (disk) disk->release();
        if (memory) memory->release();
        if (stream) stream->close();
    }
};

}  // namespace

TEST_F(ZipTest, ReadsArchivesOfAnIndependentWriter) {
    if (!haveTool("python3")) GTEST_SKIP() << "python3 is missing";
    const std::string big = sampleBytes(200000);
    put("big.bin", big);
    std::string script = root + "/make.py";
    put("make.py",
        "import zipfile, sys\n"
        "big = open(sys.argv[2], 'rb').read()\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('plain.txt', (2021, 3, 4, 5, 6, 8)), b'stored text')\n"
        "    z.writestr('deep/big.bin', big, compress_type=zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('\\\\dir\\\\a.txt', b'lead', compress_type=zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('dir\\\\b.txt', b'inner')\n"
        "    z.writestr('empty.txt', b'', compress_type=zipfile.ZIP_DEFLATED)\n");
    std::string archive = root + "/py.zip";
    ASSERT_EQ(std::system(("python3 " + script + " " + archive + " " + root + "/big.bin").c_str()), 0);

    Opened o{};
    o.bytes = slurp(archive);
    o.disk = QvZipFile::createFromFile(nullptr, QvFile(nullptr, archive.c_str()));
    o.stream = createMemoryBlockStream(o.bytes.data(), static_cast<int>(o.bytes.size()));
    o.memory = QvZipFile::create(nullptr, o.stream);
    ASSERT_NE(o.disk, nullptr);
    ASSERT_NE(o.memory, nullptr);

    for (QvZipFile* z : {o.disk, o.memory}) {
        EXPECT_EQ(z->entryCount(), 5);
        EXPECT_EQ(storedNames(z),
                  (std::vector<std::string>{"plain.txt", "deep/big.bin", "\\dir\\a.txt", "dir\\b.txt", "empty.txt"}));
        EXPECT_EQ(entryText(z, "plain.txt"), "stored text");
        EXPECT_EQ(entryText(z, "DEEP/Big.BIN"), big);  // names compare ignoring case
        EXPECT_EQ(entryText(z, "\\dir\\a.txt"), "lead");
        EXPECT_EQ(entryText(z, "dir\\b.txt"), "inner");
        EXPECT_EQ(entryText(z, "missing.txt"), "<null>");

        bool found = false;
        EXPECT_EQ(entryText(z, "empty.txt", &found), "");
        EXPECT_TRUE(found);

        const QvZipItem* lead = z->findEntry("\\dir\\a.txt");
        const QvZipItem* inner = z->findEntry("dir\\b.txt");
        const QvZipItem* plain = z->findEntry("plain.txt");
        ASSERT_TRUE(lead && inner && plain);
        EXPECT_STREQ(lead->lookupName.c_str(), "dir/a.txt");
        EXPECT_STREQ(inner->lookupName.c_str(), "dir\\b.txt");
        EXPECT_EQ(z->findEntry("deep/big.bin")->size, 200000);
        const int date[7] = {2021, 2, 4, 5, 6, 8, 0};
        for (int i = 0; i < 7; ++i) EXPECT_EQ(plain->date[i], date[i]) << i;
    }
}

TEST_F(ZipTest, ReadsArchivesOfTheZipTool) {
    if (!haveTool("zip")) GTEST_SKIP() << "zip is missing";
    const std::string text = sampleBytes(50000);
    fs::create_directories(root + "/src/sub");
    std::ofstream(root + "/src/sub/deflated.txt", std::ios::binary) << text;
    std::ofstream(root + "/src/stored.txt", std::ios::binary) << "kept as is";
    std::string cmd = "cd " + root + "/src && zip -q -X ../d.zip sub/deflated.txt && zip -q -X -0 ../d.zip stored.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    QvZipFile* z = QvZipFile::createFromFile(nullptr, QvFile(nullptr, (root + "/d.zip").c_str()));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(storedNames(z), (std::vector<std::string>{"sub/deflated.txt", "stored.txt"}));
    EXPECT_EQ(entryText(z, "sub/deflated.txt"), text);
    EXPECT_EQ(entryText(z, "stored.txt"), "kept as is");
    z->release();
}

TEST_F(ZipTest, DiskArchivesHoldNoDescriptorBetweenReads) {
    std::string archive = put("a.zip", rawZip({{"one", "1"}, {"two", "22"}}));
    int before = openDescriptors();
    QvZipFile* z = QvZipFile::createFromFile(nullptr, QvFile(nullptr, archive.c_str()));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(openDescriptors(), before);
    for (int round = 0; round < 2; ++round) {  // each read reopens the file and closes it again
        EXPECT_EQ(entryText(z, "two"), "22");
        EXPECT_EQ(entryText(z, "one"), "1");
        EXPECT_EQ(entryText(z, "none"), "<null>");
        EXPECT_FALSE(z->holdsOpenFile());
        EXPECT_EQ(openDescriptors(), before);
    }
    z->release();
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ZipTest, DamagedEntriesFailWithoutHarmingTheirNeighbours) {
    const std::string payload = "payload bytes";
    struct {
        const char* what;
        RawEntry entry;
    } cases[] = {
        {"crc mismatch", {"e", payload, true, 0}},
        {"size of 0xFFFFFFFF", {"e", payload, false, 0xFFFFFFFFu}},
        {"size beyond the archive", {"e", payload, false, 50000000u}},
        {"size beyond its data", {"e", payload, false, static_cast<uint32_t>(payload.size() + 40)}},
    };
    for (const auto& c : cases) {
        Bytes bytes = rawZip({{"good", "fine"}, c.entry, {"after", "also fine"}});
        QvStream* s = createMemoryBlockStream(bytes.data(), static_cast<int>(bytes.size()));
        QvZipFile* z = QvZipFile::create(nullptr, s);
        ASSERT_NE(z, nullptr) << c.what;
        int size = 123;
        EXPECT_EQ(z->readEntry("e", &size), nullptr) << c.what;
        EXPECT_EQ(size, 0) << c.what;
        EXPECT_EQ(entryText(z, "good"), "fine") << c.what;
        EXPECT_EQ(entryText(z, "after"), "also fine") << c.what;
        z->release();
        s->close();
    }
}

TEST_F(ZipTest, ABombClaimIsRefusedBeforeAllocating) {
    // A deflated entry that claims far more than its compressed bytes could inflate to.
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    QvMemoryBufferBase<unsigned char> small;
    small.copyFrom(reinterpret_cast<const unsigned char*>("tiny"), 4);
    const char* names[] = {"bomb"};
    const QvMemoryBufferBase<unsigned char>* buffers[] = {&small};
    ASSERT_TRUE(writeZipArchive(target, "b.zip", 1, names, buffers));
    int n = 0;
    unsigned char* raw = target->contents(&n);
    Bytes bytes(raw, raw + n);
    qvFree(raw);
    target->close();
    // Uncompressed size fields: local header at 22, central header at its offset + 24.
    size_t central = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (bytes[i] == 0x50 && bytes[i + 1] == 0x4b && bytes[i + 2] == 1 && bytes[i + 3] == 2) central = i;
    ASSERT_GT(central, 0u);
    patch32(bytes, 22, 0x7FFFFFF0u);
    patch32(bytes, central + 24, 0x7FFFFFF0u);

    QvStream* s = createMemoryBlockStream(bytes.data(), static_cast<int>(bytes.size()));
    QvZipFile* z = QvZipFile::create(nullptr, s);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(entryText(z, "bomb"), "<null>");
    z->release();
    s->close();
}

TEST_F(ZipTest, UnreadableArchivesAreRefused) {
    Bytes good = rawZip({{"a", "x"}});
    // The directory entry claims an extra field that runs past the end of the data (local header 32 bytes,
    // then the central entry with its extra length at 30).
    Bytes overlong = good;
    overlong[32 + 30] = 0x00;
    overlong[32 + 31] = 0x41;
    struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"not a zip", Bytes{'h', 'e', 'l', 'l', 'o'}},
        {"cut before the directory end", Bytes(good.begin(), good.end() - 10)},
        {"directory cut short", Bytes(good.begin() + 10, good.end())},
        {"empty", Bytes{}},
        {"extra field past the end", overlong},
    };
    for (const auto& c : cases) {
        QvStream* s = createMemoryBlockStream(c.bytes.data(), static_cast<int>(c.bytes.size()));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(QvZipFile::create(nullptr, s), nullptr) << c.what;
        s->close();
        std::string p = put("bad.zip", c.bytes);
        EXPECT_EQ(QvZipFile::createFromFile(nullptr, QvFile(nullptr, p.c_str())), nullptr) << c.what;
    }
    EXPECT_EQ(QvZipFile::createFromFile(nullptr, QvFile(nullptr, (root + "/missing.zip").c_str())), nullptr);
    QvZipFile z;
    EXPECT_FALSE(z.open());
}

TEST_F(ZipTest, NamesAreFoundIgnoringCaseUpTo255Bytes) {
    std::string longName(300, 'n');
    std::string edge(255, 'e');
    Bytes bytes =
        rawZip({{"Mixed/Case.TXT", "m"}, {longName, "long"}, {edge, "edge"}, {"dup", "first"}, {"DUP", "second"}});
    QvStream* s = createMemoryBlockStream(bytes.data(), static_cast<int>(bytes.size()));
    QvZipFile* z = QvZipFile::create(nullptr, s);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(entryText(z, "mixed/case.txt"), "m");
    EXPECT_EQ(entryText(z, longName.c_str()), "<null>");
    EXPECT_EQ(entryText(z, edge.c_str()), "edge");
    EXPECT_EQ(entryText(z, "Dup"), "first");  // the first in directory order
    EXPECT_STREQ(z->findEntry(edge.c_str())->name.c_str(), edge.c_str());
    z->release();
    s->close();
}

TEST_F(ZipTest, WrittenArchivesReadBackAndUnzipAgrees) {
    const std::string big = sampleBytes(70000);
    const std::string texts[] = {"first entry", "", big};
    const char* names[] = {"a.txt", "folder/empty.dat", "folder/big.txt"};
    QvMemoryBufferBase<unsigned char> buffers[3];
    const QvMemoryBufferBase<unsigned char>* pointers[3];
    for (int i = 0; i < 3; ++i) {
        buffers[i].copyFrom(reinterpret_cast<const unsigned char*>(texts[i].data()), static_cast<int>(texts[i].size()));
        pointers[i] = &buffers[i];
    }
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    ASSERT_TRUE(writeZipArchive(target, "out.zip", 3, names, pointers));
    // The writer leaves the entries as they were.
    EXPECT_EQ(buffers[2].size(), static_cast<int>(big.size()));

    QvZipFile* z = QvZipFile::create(nullptr, target);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(storedNames(z), (std::vector<std::string>{"a.txt", "folder/empty.dat", "folder/big.txt"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(entryText(z, names[i]), texts[i]);
    z->release();

    int n = 0;
    unsigned char* raw = target->contents(&n);
    std::string archive = put("out.zip", std::string(reinterpret_cast<char*>(raw), static_cast<size_t>(n)));
    qvFree(raw);
    target->close();

    if (!haveTool("unzip")) GTEST_SKIP() << "unzip is missing";
    std::string listing = root + "/list.txt";
    ASSERT_EQ(std::system(("unzip -Z1 " + archive + " > " + listing).c_str()), 0);
    EXPECT_EQ(slurp(listing), "a.txt\nfolder/empty.dat\nfolder/big.txt\n");
    ASSERT_EQ(std::system(("unzip -tq " + archive + " > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("unzip -q -o " + archive + " -d " + root + "/x").c_str()), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slurp(root + "/x/" + names[i]), texts[i]) << names[i];
}

TEST_F(ZipTest, StreamEntriesAndEmptyArchives) {
    // One stream per entry.
    QvStream* parts[] = {createMemoryBlockStream("left", 4), createMemoryBlockStream("", 0)};
    const char* names[] = {"l", "e"};
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    ASSERT_TRUE(writeZipArchive(target, "s.zip", 2, names, parts));
    for (QvStream* p : parts) p->close();
    QvZipFile* z = QvZipFile::create(nullptr, target);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(entryText(z, "l"), "left");
    EXPECT_EQ(entryText(z, "e"), "");
    z->release();
    target->close();

    // No entries at all is still an archive.
    QvStream_ReadWrite_Memory* empty = createMemoryStream(0);
    ASSERT_TRUE(writeZipArchive(empty, "e.zip", 0, names,
                                static_cast<const QvMemoryBufferBase<unsigned char>* const*>(nullptr)));
    QvZipFile* ez = QvZipFile::create(nullptr, empty);
    ASSERT_NE(ez, nullptr);
    EXPECT_EQ(ez->entryCount(), 0);
    EXPECT_EQ(ez->entries().count(), 0);
    ez->release();
    int n = 0;
    unsigned char* raw = empty->contents(&n);
    std::string archive = put("empty.zip", std::string(reinterpret_cast<char*>(raw), static_cast<size_t>(n)));
    qvFree(raw);
    empty->close();
    if (haveTool("python3")) {
        std::string check =
            "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
            "sys.exit(0 if z.testzip() is None and z.namelist()==[] else 1)\" " +
            archive;
        EXPECT_EQ(std::system(check.c_str()), 0);
    }

    // A copy of a block stays readable after the caller's bytes are gone.
    Bytes* bytes = new Bytes(rawZip({{"c", "copied"}}));
    QvZipFile copy;
    ASSERT_TRUE(copy.openCopy(bytes->data(), static_cast<int>(bytes->size())));
    delete bytes;
    EXPECT_EQ(entryText(&copy, "c"), "copied");
    QvZipFile none;
    EXPECT_FALSE(none.openCopy(nullptr, 0));
}
