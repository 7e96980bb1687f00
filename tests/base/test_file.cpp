#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvStream.h"

namespace fs = std::filesystem;

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_file_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string put(const std::string& name, const std::string& bytes) {
        std::string p = root + "/" + name;
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    static std::string readBack(QvStream* s) {
        if (!s) return "<null>";
        int size = 0;
        unsigned char* all = readStreamToBuffer(s, &size);
        std::string text = all ? std::string(reinterpret_cast<char*>(all), static_cast<size_t>(size)) : "";
        qvFree(all);
        s->close();
        return text;
    }

    std::string root;
};

}  // namespace

TEST(FilePaths, EditingInPlace) {
    enum Op { Append, Add, Virtual, DropTrailing, Separator, Native, Forward };
    struct {
        const char* start;
        Op op;
        const char* arg;
        const char* expect;
    } cases[] = {
        {"a", Append, "", "a"},
        {"a", Append, "b", "a/b"},
        {"a", Append, "/b", "a/b"},
        {"a", Append, "\\b", "a\\b"},
        {"", Append, "b", "/b"},
        {"a", Add, "", "a/"},
        {"a", Add, "b", "a/b"},
        {"a", Add, "\\b", "a\\b"},
        {"\\dir\\x.txt", Virtual, nullptr, "dir/x.txt"},
        {"//x", Virtual, nullptr, "/x"},
        {"ignored", Virtual, "/a\\b", "a/b"},
        {"", Virtual, nullptr, ""},
        {"a/b/", DropTrailing, nullptr, "a/b"},
        {"a/b//", DropTrailing, nullptr, "a/b/"},
        {"a\\", DropTrailing, nullptr, "a"},
        {"", DropTrailing, nullptr, ""},
        {"a", Separator, nullptr, "a/"},
        {"a\\b/c", Native, nullptr, "a/b/c"},
        {"a\\b/c", Forward, nullptr, "a/b/c"},
    };
    for (const auto& c : cases) {
        QvFile f(nullptr, c.start);
        switch (c.op) {
            case Append:
                f.appendPath(c.arg);
                break;
            case Add:
                f.addPath(c.arg);
                break;
            case Virtual:
                c.arg ? f.toVirtualPath(c.arg) : f.toVirtualPath();
                break;
            case DropTrailing:
                f.dropTrailingSeparator();
                break;
            case Separator:
                f.appendSeparator();
                break;
            case Native:
                f.toNativeSeparators();
                break;
            case Forward:
                f.toForwardSlashes();
                break;
        }
        EXPECT_STREQ(f.c_str(), c.expect) << "start " << c.start << " op " << c.op;
    }
}

TEST(FilePaths, NamesParentsAndExtensions) {
    struct {
        const char* path;
        const char* name;
        const char* parent;
        const char* base;
        const char* extension;
    } cases[] = {
        {"a/b/c.txt", "c.txt", "a/b", "c", "txt"},
        {"a\\b\\c.txt", "c.txt", "a/b", "c", "txt"},
        {"c.txt", "c.txt", "", "c", "txt"},
        {"dir/archive.tar.gz", "archive.tar.gz", "dir", "archive.tar", "gz"},
        {"dir.d/README", "README", "dir.d", "README", ""},
        {"dir/.hidden", ".hidden", "dir", "", "hidden"},
        {"dir/trailing.", "trailing.", "dir", "trailing", ""},
        {"/x", "x", "", "x", ""},
        {"dir/", "", "dir", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QvFile f(nullptr, c.path);
        EXPECT_STREQ(f.getFileName().c_str(), c.name);
        EXPECT_STREQ(f.getParent().c_str(), c.parent);
        EXPECT_STREQ(f.c_str(), c.path);  // queries leave the path alone
        QvString base("old"), extension("old");
        splitFileNameExtension(f, base, extension);
        EXPECT_STREQ(base.c_str(), c.base);
        EXPECT_STREQ(extension.c_str(), c.extension);
        splitFileNameExtension(c.path, base, extension);
        EXPECT_STREQ(base.c_str(), c.base);
    }
}

TEST(FilePaths, AbsoluteAndEquality) {
    struct {
        const char* text;
        bool absolute;
    } cases[] = {{"/x", true},  {"\\x", true}, {"C:/x", true}, {"C:\\x", true}, {"C:x", false},
                 {"C:", false}, {"", false},   {"x/y", false}, {nullptr, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(isAbsolutePath(c.text), c.absolute) << (c.text ? c.text : "(null)");
        if (c.text) EXPECT_EQ(QvFile(nullptr, c.text).isAbsolute(), c.absolute);
    }
    QvContext* ctx = reinterpret_cast<QvContext*>(0x10);
    QvFile a(nullptr, "Dir/File.TXT");
    QvFile b(ctx, a);
    EXPECT_EQ(b.getContext(), ctx);
    EXPECT_TRUE(a.equals(QvFile(nullptr, "dir/file.txt")));
    EXPECT_FALSE(a.equals(QvFile(nullptr, "dir\\file.txt")));
    QvFile c(a);
    c = b;
    EXPECT_EQ(c.getContext(), ctx);
    EXPECT_STREQ(c.c_str(), "Dir/File.TXT");
    QvString text("x/y");
    QvFile d(nullptr);
    EXPECT_TRUE(d.isEmpty());
    EXPECT_TRUE(d.init(text));
    EXPECT_EQ(d.getRefCount(), 1);
    EXPECT_STREQ(d.c_str(), "x/y");
}

TEST_F(FileTest, DiskTestsAcceptBothSeparators) {
    put("d/f.txt", "x");
    struct {
        std::string path;
        bool exists, file, folder;
    } cases[] = {
        {root + "\\d", true, false, true},       {root + "\\d\\f.txt", true, true, false},
        {root + "/D/F.TXT", true, true, false},  // found whatever the letter case
        {root + "/d/none", false, false, false}, {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        QvFile f(nullptr, c.path.c_str());
        EXPECT_EQ(f.exists(), c.exists);
        EXPECT_EQ(f.isFile(), c.file);
        EXPECT_EQ(f.isDirectory(), c.folder);
        EXPECT_EQ(f.path().find("\\"), nullptr);  // the test left the path native
    }
    QvStatInfo info;
    ASSERT_EQ(statPath((root + "\\d\\f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.size, 1u);
    EXPECT_EQ(info.mode & QvStatInfo::kFolder, 0u);
    EXPECT_NE(info.mode & QvStatInfo::kOwnerWrite, 0u);
    EXPECT_EQ(statPath(nullptr, &info), -1);
}

TEST_F(FileTest, CreateAndDelete) {
    QvFile nested(nullptr, (root + "/x\\y/z").c_str());
    EXPECT_EQ(nested.createDirectories(), 0);
    EXPECT_TRUE(fs::is_directory(root + "/x/y/z"));
    EXPECT_EQ(nested.createDirectories(), 0);
    EXPECT_FALSE(QvFile(nullptr, (root + "/x").c_str()).deleteFile());  // not empty
    EXPECT_TRUE(nested.deleteFile());
    QvFile file(nullptr, put("x/y/f", "1").c_str());
    EXPECT_TRUE(file.deleteFile());
    EXPECT_FALSE(file.exists());
    EXPECT_FALSE(file.deleteFile());
}

TEST_F(FileTest, LoadDiskFile) {
    int size = -5;
    unsigned char* web = loadDiskFile(nullptr, "http://example.invalid/a", &size);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(size, 24);
    EXPECT_STREQ(reinterpret_cast<char*>(web), "http://example.invalid/a");
    qvFree(web);

    std::string bytes("a\0b\nc", 5);
    std::string p = put("sub/data.bin", bytes);
    unsigned char* data = loadDiskFile(nullptr, (root + "\\sub\\data.bin").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 5), bytes);
    EXPECT_EQ(data[5], 0);
    qvFree(data);

    put("empty", "");
    data = loadDiskFile(nullptr, (root + "/empty").c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data[0], 0);
    qvFree(data);

    for (std::string bad : {root + "/missing", root + "/sub", std::string()}) {
        size = 7;
        EXPECT_EQ(loadDiskFile(nullptr, bad.c_str(), &size), nullptr) << bad;
        EXPECT_EQ(size, 0);
    }
}

TEST_F(FileTest, CopyReportsFailure) {
    std::string src = put("src.txt", std::string(3000, 'q'));
    QvFile source(nullptr, src.c_str());
    EXPECT_TRUE(source.copyFileTo(QvFile(nullptr, (root + "/dst.txt").c_str())));
    EXPECT_EQ(fs::file_size(root + "/dst.txt"), 3000u);

    EXPECT_FALSE(QvFile(nullptr, (root + "/none.txt").c_str()).copyFileTo(QvFile(nullptr, (root + "/o").c_str())));
    EXPECT_FALSE(fs::exists(root + "/o"));
    // The copy creates no folders.
    EXPECT_FALSE(source.copyFileTo(QvFile(nullptr, (root + "/no/dir/o").c_str())));
    // A device that takes nothing: the failure shows only when the bytes are flushed.
    if (fs::exists("/dev/full")) EXPECT_FALSE(source.copyFileTo(QvFile(nullptr, "/dev/full")));
}

TEST_F(FileTest, OpenReadWithoutAFileSystemUsesDocuments) {
    QvFileSystemHooks saved = QvContext::getFileSystemHooks();
    QvContext::setFileSystemHooks(QvFileSystemHooks{});
    {
        QvContext ctx("Ravelox");
        ASSERT_EQ(ctx.getFileSystem(), nullptr);
        std::string abs = put("quorvane/Data.txt", "docs");
        EXPECT_EQ(readBack(QvFile(&ctx, "quorvane\\Data.txt").openRead()), "docs");
        EXPECT_EQ(readBack(QvFile(&ctx, "QUORVANE/data.TXT").openRead()), "docs");
        EXPECT_EQ(readBack(QvFile(&ctx, abs.c_str()).openRead()), "docs");
        EXPECT_EQ(readBack(openFileStream("quorvane/Data.txt", &ctx)), "docs");
        EXPECT_EQ(QvFile(&ctx, "quorvane/none").openRead(), nullptr);
        EXPECT_EQ(QvFile(&ctx, "").openRead(), nullptr);
        EXPECT_EQ(QvFile(&ctx, "quorvane").openRead(), nullptr);

        QvMemoryBuffer buffer;
        buffer.copyFrom(reinterpret_cast<const unsigned char*>("keep"), 4);
        EXPECT_FALSE(QvFile(&ctx, "quorvane/none").readAll(buffer));
        EXPECT_EQ(buffer.size(), 4);
        EXPECT_TRUE(QvFile(&ctx, "quorvane/Data.txt").readInto(buffer));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), 4), "docs");
        put("quorvane/empty", "");
        EXPECT_TRUE(QvFile(&ctx, "quorvane/empty").readAll(buffer));
        EXPECT_EQ(buffer.size(), 0);
    }
    QvContext::setFileSystemHooks(saved);
}

namespace {
std::string gAsked;
QvStream* fakeOpener(QvFileSystem*, const char* path) {
    gAsked = path;
    return createMemoryBlockStream("vfs", 3);
}
}  // namespace

TEST_F(FileTest, OpenReadHandsRelativePathsToTheFileSystem) {
    QvFileSystemHooks saved = QvContext::getFileSystemHooks();
    QvFileSystemStreamOpener savedOpener = qvGetFileSystemStreamOpener();
    QvContext::setFileSystemHooks(QvFileSystemHooks{});
    {
        QvContext ctx("Ravelox");
        int token = 0;
        ctx.setFileSystem(reinterpret_cast<QvFileSystem*>(&token));
        qvSetFileSystemStreamOpener(fakeOpener);
        EXPECT_EQ(readBack(QvFile(&ctx, "skins\\a\\skin.xml").openRead()), "vfs");
        EXPECT_EQ(gAsked, "skins/a/skin.xml");
        // A leading separator names a disk file and never reaches the file system.
        gAsked.clear();
        std::string abs = put("disk.txt", "disk");
        std::string backslashed = abs;
        for (char& ch : backslashed) ch = ch == '/' ? '\\' : ch;
        EXPECT_EQ(readBack(QvFile(&ctx, backslashed.c_str()).openRead()), "disk");
        EXPECT_EQ(gAsked, "");
        ctx.setFileSystem(nullptr);
    }
    qvSetFileSystemStreamOpener(savedOpener);
    QvContext::setFileSystemHooks(saved);
}

TEST_F(FileTest, DocumentsHelpers) {
    QvContext* ctx = nullptr;
    struct {
        const char* path;
        bool keepAbsolute;
        std::string expect;
    } resolved[] = {
        {"a/b.txt", true, root + "/a/b.txt"},
        {"a\\b.txt", false, root + "/a/b.txt"},
        {"/abs/x", true, "/abs/x"},
        {"/abs/x", false, root + "/abs/x"},
        {"", false, root},
    };
    for (const auto& c : resolved)
        EXPECT_EQ(std::string(resolveDocumentsFile(ctx, c.path, c.keepAbsolute).c_str()), c.expect) << c.path;

    EXPECT_EQ(std::string(getDocumentsFilePath(ctx, "/abs\\x").c_str()), "/abs/x");
    EXPECT_EQ(std::string(getDocumentsFilePath(ctx, (root + "/in/x").c_str()).c_str()), root + "/in/x");
    EXPECT_FALSE(fs::exists(root + "/in"));
    EXPECT_EQ(std::string(getDocumentsFilePath(ctx, "quorvane\\ravelox/recordings/r.wav").c_str()),
              root + "/quorvane/ravelox/recordings/r.wav");
    EXPECT_TRUE(fs::is_directory(root + "/quorvane/ravelox/recordings"));
    EXPECT_FALSE(fs::exists(root + "/quorvane/ravelox/recordings/r.wav"));
    EXPECT_EQ(std::string(getDocumentsFilePath(ctx, "").c_str()), root);

    struct {
        std::string path;
        std::string expect;
    } stripped[] = {
        {root + "/a/b.txt", "a/b.txt"},
        {root + "\\a\\b.txt", "a/b.txt"},
        {root, root},
        {root + "/", root + "/"},
        {root + "2/x", root + "2/x"},  // a sibling folder whose name starts the same
        {"rel\\x", "rel/x"},
    };
    for (const auto& c : stripped) {
        EXPECT_EQ(std::string(stripDocumentsPrefix(QvFile(ctx, c.path.c_str()), ctx).c_str()), c.expect) << c.path;
        QvString out;
        stripDocumentsPrefix(c.path.c_str(), out, ctx);
        EXPECT_EQ(std::string(out.c_str()), c.expect);
    }
}

TEST_F(FileTest, LongPathsAndNamesWork) {
    // Each name as long as the disk allows, the whole path far beyond 260 bytes.
    std::string longName(250, 'n');
    std::string dir = root + "/" + longName + "/" + longName;
    std::string file = dir + "/" + longName + ".txt";
    ASSERT_GT(file.size(), 700u);
    QvFile folder(nullptr, dir.c_str());
    EXPECT_EQ(folder.createDirectories(), 0);
    EXPECT_TRUE(folder.isDirectory());
    put(longName + "/" + longName + "/" + longName + ".txt", "long");
    QvFile f(nullptr, file.c_str());
    EXPECT_TRUE(f.isFile());
    EXPECT_STREQ(f.getParent().c_str(), dir.c_str());
    EXPECT_EQ(std::string(f.getFileName().c_str()), longName + ".txt");
    EXPECT_EQ(readBack(f.openRead()), "long");
    int size = 0;
    unsigned char* data = loadDiskFile(nullptr, file.c_str(), &size);
    EXPECT_EQ(size, 4);
    qvFree(data);
    EXPECT_TRUE(f.copyFileTo(QvFile(nullptr, (dir + "/" + longName + ".bak").c_str())));

    QvOpenDir listing;
    ASSERT_TRUE(listing.open(dir.c_str()));
    std::vector<std::string> names;
    while (const QvOpenDirEntry* e = listing.next()) {
        if (!e->isDirectory) names.emplace_back(e->name.c_str(), static_cast<size_t>(e->name.length()));
    }
    EXPECT_EQ(names, (std::vector<std::string>{longName + ".bak", longName + ".txt"}));
    QvString stripped = stripDocumentsPrefix(f, nullptr);
    EXPECT_EQ(std::string(stripped.c_str()), longName + "/" + longName + "/" + longName + ".txt");
}

TEST_F(FileTest, OpenDirListsFilesThenFolders) {
    put("list/b.txt", "");
    put("list/A.txt", "");
    fs::create_directories(root + "/list/Z");
    QvOpenDir dir;
    EXPECT_FALSE(dir.open((root + "/none").c_str()));
    EXPECT_EQ(dir.next(), nullptr);
    ASSERT_TRUE(dir.open((root + "/list").c_str()));
    std::vector<std::pair<std::string, int>> seen;
    while (const QvOpenDirEntry* e = dir.next()) seen.emplace_back(e->name.c_str(), e->isDirectory);
    std::vector<std::pair<std::string, int>> expect{{"A.txt", 0}, {"b.txt", 0}, {".", 1}, {"..", 1}, {"Z", 1}};
    EXPECT_EQ(seen, expect);
    // Reopening starts a fresh listing.
    ASSERT_TRUE(dir.open((root + "/list/Z").c_str()));
    int count = 0;
    while (dir.next()) ++count;
    EXPECT_EQ(count, 2);
}
