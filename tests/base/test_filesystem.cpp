#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"

namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

std::string zipBytes(const Entries& entries) {
    std::vector<const char*> names;
    std::vector<std::unique_ptr<QvMemoryBufferBase<unsigned char>>> owned;
    std::vector<const QvMemoryBufferBase<unsigned char>*> buffers;
    for (const auto& e : entries) {
        names.push_back(e.first.c_str());
        owned.emplace_back(new QvMemoryBufferBase<unsigned char>);
        owned.back()->copyFrom(reinterpret_cast<const unsigned char*>(e.second.data()),
                               static_cast<int>(e.second.size()));
        buffers.push_back(owned.back().get());
    }
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    EXPECT_TRUE(writeZipArchive(target, "t.zip", static_cast<int>(entries.size()), names.data(), buffers.data()));
    int n = 0;
    unsigned char* raw = target->contents(&n);
    std::string bytes(reinterpret_cast<char*>(raw), static_cast<size_t>(n));
    qvFree(raw);
    target->close();
    return bytes;
}

int openDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_vfs_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        docs = root + "/docs";
        fs::create_directories(docs);
        setenv("RAVELOX_DOCUMENTS", docs.c_str(), 1);
        ctx = std::make_unique<QvContext>("Ravelox");
        vfs = ctx->getFileSystem();
        ASSERT_NE(vfs, nullptr);
    }
    void TearDown() override {
        ctx.reset();
        fs::remove_all(root);
    }

    // Memory mounts borrow their bytes, so the fixture keeps them.
    QvZipFileMount* mountMemory(const Entries& entries) {
        images.push_back(std::make_unique<std::string>(zipBytes(entries)));
        return vfs->mountZipMemory("test", images.back()->data(), static_cast<int>(images.back()->size()));
    }
    std::string putFile(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string load(const char* path, bool diskFirst = true) {
        int size = -1;
        unsigned char* b = vfs->loadFile(path, &size, diskFirst);
        if (!b) return "<null>";
        std::string s(reinterpret_cast<char*>(b), static_cast<size_t>(size));
        EXPECT_EQ(b[size], 0);
        qvFree(b);
        return s;
    }
    // Each name, with '/' after a folder.
    std::vector<std::string> list(const char* path) {
        std::vector<std::string> out;
        QV_DIR* dir = vfs->openDir(path);
        if (!dir) return {"<null>"};
        while (const QV_DIR_Entry* e = dir->next())
            out.push_back(std::string(e->name.c_str()) + (e->isDirectory ? "/" : ""));
        dir->release();
        return out;
    }

    std::string root, docs;
    std::unique_ptr<QvContext> ctx;
    QvFileSystem* vfs = nullptr;
    std::vector<std::unique_ptr<std::string>> images;
};

}  // namespace

TEST_F(FileSystemTest, DiskComesFirstThenMountsInMountOrder) {
    putFile(docs + "/both.txt", "from disk");
    ASSERT_NE(mountMemory({{"both.txt", "from first"}, {"two.txt", "first two"}, {"Layouts/Main.XML", "<xml/>"}}),
              nullptr);
    ASSERT_NE(mountMemory({{"two.txt", "second two"}, {"three.txt", "only second"}, {"\\dir\\a.txt", "lead"}}),
              nullptr);
    EXPECT_EQ(vfs->mountCount(), 2);

    struct {
        std::string path;
        const char* expect;
        bool diskFirst;
    } cases[] = {
        {"both.txt", "from disk", true},
        {docs + "/both.txt", "from disk", true},
        {"both.txt", "from first", false},
        {"two.txt", "first two", true},
        {"TWO.TXT", "first two", true},
        {"three.txt", "only second", true},
        {"layouts/main.xml", "<xml/>", true},
        {"\\Layouts\\Main.XML", "<xml/>", true},
        {"/layouts/main.xml", "<xml/>", true},
        {"dir/a.txt", "lead", true},
        {"http://host/x?y", "http://host/x?y", true},
        {"missing.txt", "<null>", true},
        {"layouts", "<null>", true},
    };
    for (const auto& c : cases) EXPECT_EQ(load(c.path.c_str(), c.diskFirst), c.expect) << c.path;

    // The paths every other reader takes lead here too.
    QvStream* s = vfs->openStream("Three.txt");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->ownsData());
    s->close();
    QvStream* viaFile = QvFile(ctx.get(), "two.txt").openRead();
    ASSERT_NE(viaFile, nullptr);
    int n = 0;
    unsigned char* all = readStreamToBuffer(viaFile, &n);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), static_cast<size_t>(n)), "first two");
    qvFree(all);
    viaFile->close();
    QvCachedFile* cached = ctx->addCachedFile("three.txt");
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->getSize(), 11);
    cached->release();

    EXPECT_TRUE(vfs->isInArchive("LAYOUTS/main.xml"));
    EXPECT_TRUE(vfs->isZipEntry("\\dir\\A.TXT"));
    EXPECT_FALSE(vfs->isInArchive("layouts"));
    EXPECT_FALSE(vfs->isInArchive("both.txt2"));
}

// An archive of an older Windows tool stores dir\win.txt: mounted, it is found and listed with '/'.
TEST_F(FileSystemTest, BackslashesInStoredNamesAreSeparators) {
    ASSERT_NE(mountMemory({{"dir\\win.txt", "windows"}, {"top.txt", "top"}}), nullptr);
    for (const char* path : {"dir/win.txt", "dir\\win.txt", "\\DIR\\Win.txt", "/dir/win.txt"})
        EXPECT_EQ(load(path, false), "windows") << path;
    EXPECT_TRUE(vfs->isInArchive("dir/win.txt"));
    EXPECT_TRUE(vfs->exists("dir", 2));
    EXPECT_EQ(list("dir"), (std::vector<std::string>{"win.txt", "./", "../"}));
    const std::vector<std::string> top = list("");
    EXPECT_NE(std::find(top.begin(), top.end(), "dir/"), top.end());
    EXPECT_EQ(std::find(top.begin(), top.end(), "dir\\win.txt"), top.end());
}

TEST_F(FileSystemTest, ADamagedEntryEndsTheSearch) {
    std::string bad = zipBytes({{"x.txt", "some text that deflates into a few bytes"}});
    bad[30 + 5 + 2] ^= 0x55;  // inside the compressed data of the only entry
    images.push_back(std::make_unique<std::string>(bad));
    ASSERT_NE(vfs->mountZipMemory("bad", images.back()->data(), static_cast<int>(bad.size())), nullptr);
    ASSERT_NE(mountMemory({{"x.txt", "good"}}), nullptr);
    EXPECT_EQ(load("x.txt"), "<null>");
}

TEST_F(FileSystemTest, FileInfoAndExistsSeeFoldersInArchives) {
    putFile(docs + "/disk.bin", "12345");
    fs::create_directories(docs + "/diskdir");
    ASSERT_NE(mountMemory({{"dir/a.txt", "abc"}, {"dir", "a file named like the folder"}, {"f.txt", "four"}}), nullptr);
    struct {
        std::string path;
        int result;
        bool folder;
        uint32_t size;
    } cases[] = {
        {"dir", 0, true, 3},  // the first entry in order decides: dir/a.txt lies below it
        {"dir/", 0, true, 3},    {"DIR\\", 0, true, 3},     {"dir/a.txt", 0, false, 3},
        {"f.txt", 0, false, 4},  {"disk.bin", 0, false, 5}, {docs + "/disk.bin", 0, false, 5},
        {"diskdir", 0, true, 0}, {"di", -1, false, 0},      {"nothing", -1, false, 0},
    };
    for (const auto& c : cases) {
        QvFileInfo info;
        info.size = 99;
        ASSERT_EQ(vfs->getFileInfo(c.path.c_str(), &info), c.result) << c.path;
        if (c.result != 0) continue;
        EXPECT_EQ((info.mode & QvFileInfo::kFolder) != 0, c.folder) << c.path;
        if (c.path != "diskdir") EXPECT_EQ(info.size, c.size) << c.path;
    }
    // Loading asks for the file of that name, wherever it sits in the order.
    EXPECT_EQ(load("dir"), "a file named like the folder");
    EXPECT_TRUE(vfs->exists("dir", 2));
    EXPECT_FALSE(vfs->exists("dir", 1));
    EXPECT_TRUE(vfs->exists("f.txt", 1));
    EXPECT_FALSE(vfs->exists("f.txt", 2));
    EXPECT_TRUE(vfs->exists("f.txt", 0));
    EXPECT_FALSE(vfs->exists("nothing", 0));
    // Archive entries are never reported writable and carry no time.
    QvFileInfo info;
    ASSERT_EQ(vfs->getFileInfo("f.txt", &info), 0);
    EXPECT_EQ(info.mode & QvFileInfo::kOwnerWrite, 0u);
    EXPECT_EQ(info.modified, 0);
}

TEST_F(FileSystemTest, ListingsMergeDiskAndArchives) {
    ASSERT_NE(mountMemory({{"a.txt", "1"}, {"d/x", "22"}, {"d/y", "333"}, {"D/z", "4444"}, {"d/sub/deep", "5"}}),
              nullptr);
    ASSERT_NE(mountMemory({{"A.TXT", "other"}, {"e/f", "6"}, {"d/", ""}}), nullptr);

    // Without a disk folder the archives alone make the listing, and the dot entries are added.
    setenv("RAVELOX_DOCUMENTS", (root + "/no_such_docs").c_str(), 1);
    EXPECT_EQ(list(""), (std::vector<std::string>{"a.txt", "d/", "e/", "./", "../"}));
    EXPECT_EQ(list("d"), (std::vector<std::string>{"x", "y", "z", "sub/", "./", "../"}));
    EXPECT_EQ(list("D/"), (std::vector<std::string>{"x", "y", "z", "sub/", "./", "../"}));
    EXPECT_EQ(list("d/sub"), (std::vector<std::string>{"deep", "./", "../"}));
    EXPECT_EQ(list("nowhere"), (std::vector<std::string>{"<null>"}));
    QV_DIR* dir = vfs->openDir("d");
    ASSERT_NE(dir, nullptr);
    const QV_DIR_Entry* first = dir->next();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->size, 2);
    dir->release();

    // With one, its entries come first and hide archive names that differ only in case.
    setenv("RAVELOX_DOCUMENTS", docs.c_str(), 1);
    putFile(docs + "/A.txt", "disk");
    fs::create_directories(docs + "/diskonly");
    std::vector<std::string> merged = list("");
    std::map<std::string, int> seen;
    for (const std::string& name : merged) ++seen[name];
    EXPECT_EQ(seen, (std::map<std::string, int>{
                        {"./", 1}, {"../", 1}, {"A.txt", 1}, {"diskonly/", 1}, {"d/", 1}, {"e/", 1}}));
    EXPECT_EQ(merged.back(), "e/");
    EXPECT_EQ(list((docs + "/diskonly").c_str()), (std::vector<std::string>{"./", "../"}));
}

TEST_F(FileSystemTest, RemountingReplacesOnlyWhenTheNewArchiveOpens) {
    std::string pack = putFile(root + "/packs/Pack.zip", zipBytes({{"p.txt", "version one"}}));
    QvFile path(ctx.get(), pack.c_str());
    QvFile none(ctx.get());
    ASSERT_NE(vfs->mountZipFile(path, none, 0), nullptr);
    ASSERT_NE(mountMemory({{"p.txt", "memory"}}), nullptr);

    QvFile sameIgnoringCase(ctx.get(), (root + "/PACKS/pack.ZIP").c_str());
    fs::rename(pack, root + "/packs/moved.zip");
    EXPECT_EQ(vfs->mountZipFile(sameIgnoringCase, none, 0), nullptr);  // nothing there: the old mount stays
    EXPECT_EQ(vfs->mountCount(), 2);
    fs::rename(root + "/packs/moved.zip", pack);
    EXPECT_EQ(load("p.txt"), "version one");

    putFile(pack, zipBytes({{"p.txt", "version two"}, {"q.txt", "new"}}));
    ASSERT_NE(vfs->mountZipFile(sameIgnoringCase, none, 0), nullptr);
    EXPECT_EQ(vfs->mountCount(), 2);
    // The new mount went to the end, behind the memory mount.
    EXPECT_EQ(load("p.txt"), "memory");
    EXPECT_EQ(load("q.txt"), "new");

    EXPECT_EQ(vfs->mountZipFile(path, QvFile(ctx.get(), "relative"), 0), nullptr);
    EXPECT_EQ(vfs->mountZipFile(path, none, 1), nullptr);  // the reserved flag must be 0
    EXPECT_EQ(vfs->mountZipFile(QvFile(ctx.get(), (root + "/nothing.zip").c_str()), none, 0), nullptr);
    EXPECT_EQ(vfs->mountCount(), 2);
}

TEST_F(FileSystemTest, FolderScanMountsArchivesButNotTheBuiltInOnes) {
    std::string folder = root + "/content";
    putFile(folder + "/pack.ZIP", zipBytes({{"pack.txt", "pack"}}));
    putFile(folder + "/more.zix", zipBytes({{"more.txt", "more"}}));
    putFile(folder + "/ravelox_fx.zix", zipBytes({{"fx.txt", "built in"}}));
    putFile(folder + "/SCWaves.zix", zipBytes({{"waves.txt", "built in"}}));
    putFile(folder + "/Ravelox_FX.zix", zipBytes({{"case.txt", "not the built-in name"}}));
    putFile(folder + "/broken.zip", "not an archive");
    putFile(folder + "/notes.txt", zipBytes({{"notes.txt", "wrong extension"}}));
    putFile(folder + "/zip", zipBytes({{"bare.txt", "no dot"}}));

    int before = openDescriptors();
    mountZipFolder(ctx.get(), folder.c_str());
    EXPECT_EQ(vfs->mountCount(), 3);
    EXPECT_EQ(openDescriptors(), before);
    struct {
        const char* name;
        bool found;
    } cases[] = {{"pack.txt", true},   {"more.txt", true},   {"case.txt", true}, {"fx.txt", false},
                 {"waves.txt", false}, {"notes.txt", false}, {"bare.txt", false}};
    for (const auto& c : cases) EXPECT_EQ(vfs->isInArchive(c.name), c.found) << c.name;
    EXPECT_EQ(load("pack.txt"), "pack");
    EXPECT_EQ(openDescriptors(), before);

    // Scanning again remounts the same files instead of adding more; a missing folder mounts nothing.
    mountZipFolder(ctx.get(), QvFile(ctx.get(), root.c_str()), "content");
    mountZipFolder(ctx.get(), (root + "/absent").c_str());
    EXPECT_EQ(vfs->mountCount(), 3);
    EXPECT_TRUE(isBuiltInArchiveName("user_content.zix"));
    EXPECT_FALSE(isBuiltInArchiveName("User_Content.zix"));
}
