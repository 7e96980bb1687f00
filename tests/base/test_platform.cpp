#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvPlatform.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvplatform_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
        qvSetClipboardInProcess(true);
    }
    void TearDown() override {
        qvSetTimeSource(nullptr);
        qvSetLaunchHook(nullptr);
        qvSetDebugSink(nullptr);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::vector<std::pair<std::string, int>> list(const std::string& path) {
        std::vector<std::pair<std::string, int>> out;
        QvPlatformList* l = platformListOpen(path.c_str());
        if (!l) return out;
        while (QvPlatformListEntry* e = platformListNext(l)) out.emplace_back(e->name, e->isDirectory);
        EXPECT_EQ(l->count, static_cast<int>(out.size()));
        platformListClose(l);
        return out;
    }
    // A folder path well past the 260 bytes of the old fixed buffers, ending in a 255-byte name.
    fs::path longFolder() {
        fs::path p = root;
        for (int i = 0; i < 3; ++i) p /= std::string(150, static_cast<char>('a' + i));
        return p;
    }
    fs::path root;
    QvContext context{"Ravelox"};
};

using Listing = std::vector<std::pair<std::string, int>>;

TEST_F(Platform, ListingPutsFilesFirstThenFoldersByName) {
    writeFile(root / "dir" / "b.txt", "b");
    writeFile(root / "dir" / "A.txt", "a");
    fs::create_directories(root / "dir" / "Z");
    const Listing expected = {{"A.txt", 0}, {"b.txt", 0}, {".", 1}, {"..", 1}, {"Z", 1}};
    EXPECT_EQ(list((root / "dir").string()), expected);
    EXPECT_EQ(list("dir"), expected) << "relative paths lie below Documents";
    EXPECT_EQ(list((root / "DIR").string()), expected) << "a wrong letter case is retried";
    EXPECT_EQ(list("dir\\"), expected) << "backslashes separate too";
    EXPECT_EQ(list((root / "dir" / "Z").string()), (Listing{{".", 1}, {"..", 1}}));
    EXPECT_EQ(platformListOpen((root / "missing").c_str()), nullptr);
    EXPECT_EQ(platformListOpen((root / "dir" / "b.txt").c_str()), nullptr);
    EXPECT_EQ(platformListOpen(nullptr), nullptr);
}

TEST_F(Platform, LongPathsAndNamesWork) {
    fs::path folder = longFolder();
    ASSERT_GT(folder.string().size(), 260u);
    ASSERT_EQ(createDirectories(&context, folder.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    const std::string name(255, 'n');
    writeFile(folder / name, "x");
    EXPECT_EQ(list(folder.string()), (Listing{{name, 0}, {".", 1}, {"..", 1}}));

    std::string found;
    std::string upper = folder.string();
    upper.back() = 'C';
    EXPECT_TRUE(qvFindDiskPath((upper + "/" + name).c_str(), found));
    EXPECT_EQ(found, (folder / name).string());

    const std::string renamed(255, 'm');
    EXPECT_EQ(renameFile(&context, (folder / name).c_str(), (folder / renamed).c_str()), 0);
    EXPECT_EQ(deleteFileOrFolder(&context, (folder / renamed).c_str()), 0);
    EXPECT_FALSE(fs::exists(folder / renamed));
}

TEST_F(Platform, ClockUsesTheInstalledSourceAndWraps) {
    uint32_t a = qvGetTimeMs();
    uint32_t b = qvGetTimeMs();
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);

    static uint32_t fake;
    qvSetTimeSource([] { return fake; });
    fake = 0xFFFFFFF0u;
    uint32_t before = qvGetTimeMs();
    fake += 0x20;
    EXPECT_EQ(qvGetTimeMs(), 0x10u);
    EXPECT_EQ(static_cast<uint32_t>(qvGetTimeMs() - before), 0x20u);
    qvSetTimeSource(nullptr);
    EXPECT_NE(qvGetTimeMs(), 0x10u);
}

TEST_F(Platform, UserFolders) {
    setenv("RAVELOX_DOCUMENTS", (root.string() + "/").c_str(), 1);
    EXPECT_STREQ(qvDocumentsFolderPath().c_str(), root.c_str());
    EXPECT_STREQ(getDocumentsFolder(&context).c_str(), root.c_str());
    QvFile docs(nullptr);
    getDocumentsFolder(docs, &context);
    EXPECT_STREQ(docs.c_str(), root.c_str());
    EXPECT_EQ(docs.getContext(), &context);

    const char* savedConfig = getenv("XDG_CONFIG_HOME");
    const char* savedHome = getenv("HOME");
    std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/cfg/here", 1);
    EXPECT_STREQ(getAppDataFolder(&context).c_str(), "/cfg/here");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    EXPECT_STREQ(qvAppDataFolderPath().c_str(), "/home/someone/.config");
    if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");

    EXPECT_EQ(fs::path(getProgramFolder(&context).c_str()), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_FALSE(getCommonAppDataFolder().isEmpty());
}

TEST_F(Platform, CreateDirectories) {
    writeFile(root / "file.txt", "x");
    fs::create_directories(root / "Quorvane");
    struct Case {
        std::string path;
        int result;
        fs::path made;
    };
    const std::vector<Case> cases = {
        {root.string(), 0, root},
        {(root / "file.txt").string(), 0, root / "file.txt"},
        {(root / "a" / "b" / "c").string(), 0, root / "a" / "b" / "c"},
        {"rel\\sub", 0, root / "rel" / "sub"},
        // A folder that exists in another letter case is used, not doubled.
        {"quorvane/ravelox", 0, root / "Quorvane" / "ravelox"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(createDirectories(&context, c.path.c_str()), c.result) << c.path;
        EXPECT_TRUE(fs::exists(c.made)) << c.path;
    }
    EXPECT_FALSE(fs::exists(root / "quorvane"));
    EXPECT_GT(createDirectories(&context, (root / "file.txt" / "sub").c_str()), 0);
    EXPECT_GT(createDirectories(&context, ""), 0);
}

TEST_F(Platform, DeleteFileOrFolder) {
    writeFile(root / "Data" / "Song.txt", "x");
    fs::create_directories(root / "empty");
    EXPECT_EQ(deleteFileOrFolder(&context, "data/song.TXT"), 0);
    EXPECT_FALSE(fs::exists(root / "Data" / "Song.txt"));
    EXPECT_EQ(deleteFileOrFolder(&context, (root / "empty").c_str()), 0);
    EXPECT_FALSE(fs::exists(root / "empty"));
    writeFile(root / "full" / "keep.txt", "x");
    EXPECT_EQ(deleteFileOrFolder(&context, (root / "full").c_str()), -1);
    EXPECT_TRUE(fs::exists(root / "full" / "keep.txt"));
    EXPECT_EQ(deleteFileOrFolder(&context, (root / "missing").c_str()), -1);
    EXPECT_EQ(deleteFileOrFolder(&context, nullptr), -1);
}

TEST_F(Platform, RenameNeverReplacesAndReportsFailures) {
    writeFile(root / "a.txt", "A");
    writeFile(root / "b.txt", "B");
    EXPECT_EQ(renameFile(&context, "a.txt", "b.txt"), -1);
    EXPECT_EQ(readFile(root / "a.txt"), "A");
    EXPECT_EQ(readFile(root / "b.txt"), "B");
    EXPECT_EQ(renameFile(&context, "A.TXT", "B.TXT"), -1) << "the target exists in another case";
    EXPECT_EQ(renameFile(&context, "missing.txt", "c.txt"), -1);
    EXPECT_EQ(renameFile(&context, "a.txt", "nofolder/c.txt"), -1);

    fs::create_directories(root / "Sub");
    EXPECT_EQ(renameFile(&context, "A.TXT", "sub/c.txt"), 0);
    EXPECT_EQ(readFile(root / "Sub" / "c.txt"), "A");
    EXPECT_FALSE(fs::exists(root / "a.txt"));
    EXPECT_EQ(renameFile(&context, "Sub/c.txt", "Sub/C.txt"), 0) << "only the case changes";
    EXPECT_EQ(readFile(root / "Sub" / "C.txt"), "A");
}

TEST_F(Platform, RenameAcrossFileSystemsCopies) {
    struct stat shm {
    }, tmp{};
    char pattern[] = "/dev/shm/qvplatform_XXXXXX";
    if (stat("/dev/shm", &shm) != 0 || stat(root.c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev || !mkdtemp(pattern))
        GTEST_SKIP() << "no second file system";
    fs::path other = pattern;
    writeFile(other / "song.ogg", std::string(200000, 's'));
    EXPECT_EQ(renameFile(&context, (other / "song.ogg").c_str(), "moved.ogg"), 0);
    EXPECT_EQ(readFile(root / "moved.ogg"), std::string(200000, 's'));
    EXPECT_FALSE(fs::exists(other / "song.ogg"));

    // A folder cannot be copied over: the move fails and leaves everything as it was.
    writeFile(other / "pack" / "x.txt", "x");
    EXPECT_EQ(renameFile(&context, (other / "pack").c_str(), "pack"), -1);
    EXPECT_TRUE(fs::exists(other / "pack" / "x.txt"));
    EXPECT_FALSE(fs::exists(root / "pack"));
    fs::remove_all(other);
}

TEST_F(Platform, ShellStartsHandlersWithAnArgumentVector) {
    static std::vector<std::vector<std::string>> calls;
    static int result;
    calls.clear();
    result = 0;
    qvSetLaunchHook([](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return result;
    });
    shellOpen("http://example.invalid/a b;rm -rf x");
    EXPECT_EQ(openUrl(&context, "mailto:someone@example.invalid?subject=hi"), 0);
    EXPECT_EQ(openUrl(&context, "help/index.html"), 0);
    EXPECT_EQ(openUrl(&context, "C:\\x.txt"), 0) << "a drive letter is no scheme";
    EXPECT_EQ(openUrl(&context, ""), -1);
    EXPECT_EQ(openUrl(&context, nullptr), -1);
    shellOpen(nullptr);
    result = -1;
    EXPECT_EQ(openUrl(&context, "https://example.invalid"), -1);

    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", "http://example.invalid/a b;rm -rf x"},
        {"xdg-email", "mailto:someone@example.invalid?subject=hi"},
        {"xdg-open", root.string() + "/help/index.html"},
        {"xdg-open", root.string() + "/C:/x.txt"},
        {"xdg-open", "https://example.invalid"},
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(Platform, ClipboardKeepsUtf8Text) {
    ASSERT_EQ(setClipboardText("first"), 0);
    EXPECT_EQ(setClipboardText(""), -1);
    EXPECT_EQ(setClipboardText(nullptr), -1);
    int length = -1;
    char* text = getClipboardText(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "first") << "a refused text leaves the clipboard as it was";
    EXPECT_EQ(length, 5);
    qvFree(text);

    ASSERT_EQ(setClipboardText("\xC3\xA9"), 0);
    text = getClipboardText(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(std::string(text, 3), std::string("\xC3\xA9\0", 3));
    qvFree(text);
}

TEST_F(Platform, SystemClipboardOnlyWhereADisplayExists) {
    static std::string system;
    qvSetSystemClipboard({[](int* length) {
                              *length = static_cast<int>(system.size());
                              char* b = static_cast<char*>(qvMalloc(system.size() + 1));
                              memcpy(b, system.c_str(), system.size() + 1);
                              return b;
                          },
                          [](const char* t) {
                              system = t;
                              return 0;
                          }});
    const char* saved = getenv("DISPLAY");
    std::string display = saved ? saved : "";
    unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* display;
        bool inProcess, reachesSystem;
    };
    for (const Case& c :
         {Case{":99", false, true}, Case{":99", true, false}, Case{nullptr, false, false}, Case{"", false, false}}) {
        system = "sys";
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        qvSetClipboardInProcess(c.inProcess);
        ASSERT_EQ(setClipboardText("new"), 0);
        EXPECT_EQ(system, c.reachesSystem ? "new" : "sys");
        int length = 0;
        char* text = getClipboardText(&length);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "new");
        EXPECT_EQ(length, 3);
        qvFree(text);
    }
    system.clear();
    setenv("DISPLAY", ":99", 1);
    qvSetClipboardInProcess(false);
    int length = -1;
    EXPECT_EQ(getClipboardText(&length), nullptr) << "an empty system clipboard holds no text";
    EXPECT_EQ(length, 0);
    qvSetSystemClipboard({});
    if (saved)
        setenv("DISPLAY", display.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST_F(Platform, DebugOutputIsBounded) {
    static std::string seen;
    qvSetDebugSink([](const char* t) { seen = t; });
    qvDebugPrintf("%d-%s", 7, "x");
    EXPECT_EQ(seen, "7-x");
    std::string huge(20000, 'h');
    qvDebugPrintf("%s", huge.c_str());
    EXPECT_EQ(seen, std::string(10000, 'h'));
}

TEST_F(Platform, NumbersAndFacts) {
    EXPECT_FLOAT_EQ(qvPowf(2.0f, 7.0f / 12.0f), 1.4983071f);
    EXPECT_TRUE(qvIsLittleEndian());
    const unsigned char be[] = {0x2E, 0x73, 0x6E, 0xFF};
    EXPECT_EQ(readBigEndian32(be), 0x2E736EFFu);
    EXPECT_EQ(qvGetProcessId(), static_cast<int>(getpid()));

    QvString stamp;
    time_t now = time(nullptr);
    formatTimestamp(stamp);
    ASSERT_EQ(stamp.length(), 15);
    char date[16];
    struct tm local {};
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y%m%d_", &local);
    EXPECT_EQ(std::string(stamp.c_str(), 9), date);
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14}) EXPECT_TRUE(isdigit(stamp.c_str()[i])) << i;
}

}  // namespace
