#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/QvContext.h"

namespace fs = std::filesystem;

namespace {

class Context : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvcontext_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
        savedHooks = QvContext::getFileSystemHooks();
    }
    void TearDown() override {
        QvContext::setFileSystemHooks(savedHooks);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void writeFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path root;
    QvFileSystemHooks savedHooks;
};

TEST_F(Context, NamedDataIsFoundByExactName) {
    QvContext context("Ravelox");
    EXPECT_STREQ(context.getAppName().c_str(), "Ravelox");
    int a = 0, b = 0;
    QvNda* first = context.addNamedData("AOM", &a, 7);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(context.addNamedData("AOM", &b, 0), nullptr);
    EXPECT_EQ(context.findNamedData("AOM"), first);
    EXPECT_EQ(context.getNamedValue("AOM"), &a);
    EXPECT_EQ(first->getIntValue(), 7);
    EXPECT_STREQ(first->getName(), "AOM");

    ASSERT_NE(context.addNamedData("skinclass", &b, 1), nullptr);
    EXPECT_EQ(context.findNamedData("SkinClass"), nullptr);
    EXPECT_EQ(context.getNamedValue("absent"), nullptr);
    EXPECT_EQ(context.namedDataValue("skinclass"), &b);

    // Names of any length: the old 256-byte name field is gone.
    const std::string longName = "AOMBuf" + std::string(600, '7');
    QvNda* big = context.addNamedData(longName.c_str(), &a, 0);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(context.findNamedData(longName.c_str()), big);
    EXPECT_EQ(context.findNamedData(longName.substr(0, 255).c_str()), nullptr);

    // The last release takes an entry out of the registry.
    first->retain();
    first->release();
    EXPECT_EQ(context.findNamedData("AOM"), first);
    first->release();
    EXPECT_EQ(context.findNamedData("AOM"), nullptr);
    context.releaseNamedDataByName("skinclass");
    EXPECT_EQ(context.findNamedData("skinclass"), nullptr);
    context.releaseNamedDataByName("skinclass");

    // Entries still held when the context goes are deleted with it, whatever their count.
    big->retain();
}

TEST_F(Context, CachedFilesAreSharedByNameIgnoringCase) {
    QvContext context("Ravelox");
    writeFile(root / "Loops" / "Beat.ogg", std::string("OggS\0data", 9));
    QvCachedFile* file = context.addCachedFile("loops/beat.ogg");
    ASSERT_NE(file, nullptr) << "the disk lookup retries the letter case";
    EXPECT_EQ(file->getSize(), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file->getData()), 10), std::string("OggS\0data\0", 10));
    EXPECT_EQ(context.findCachedFile("LOOPS/BEAT.OGG"), file);
    EXPECT_EQ(context.addCachedFile("Loops/Beat.ogg"), nullptr) << "already cached";

    file->retain();
    file->release();
    EXPECT_EQ(context.findCachedFile("loops/beat.ogg"), file);
    file->release();
    EXPECT_EQ(context.findCachedFile("loops/beat.ogg"), nullptr);

    EXPECT_EQ(context.addCachedFile("missing.ogg"), nullptr);
    EXPECT_EQ(context.findCachedFile("missing.ogg"), nullptr);

    QvCachedFile* web = context.loadCachedFile("http://host.invalid/a.ogg");
    ASSERT_NE(web, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(web->getData()), "http://host.invalid/a.ogg");

    // An absolute path longer than the old 260-byte buffers, with a 255-byte file name.
    fs::path deep = root;
    for (int i = 0; i < 3; ++i) deep /= std::string(120, static_cast<char>('p' + i));
    deep /= std::string(251, 'f') + ".wav";
    writeFile(deep, "RIFF");
    QvCachedFile* longOne = context.addCachedFile(deep.c_str());
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(longOne->getSize(), 4);
    EXPECT_STREQ(longOne->getName(), deep.c_str());
    // web and longOne stay registered: the context deletes them.
}

// A stand-in for the virtual file system unit.
struct FakeFileSystem {
    static inline int created = 0, destroyed = 0, loads = 0;
    static inline QvContext* owner = nullptr;
    static inline int token = 0;
    static QvFileSystem* create(QvContext* c) {
        ++created;
        owner = c;
        return reinterpret_cast<QvFileSystem*>(&token);
    }
    static void destroy(QvFileSystem* fs) {
        EXPECT_EQ(fs, reinterpret_cast<QvFileSystem*>(&token));
        ++destroyed;
    }
    static unsigned char* load(QvFileSystem*, const char* path, int* size, bool diskFirst) {
        ++loads;
        EXPECT_TRUE(diskFirst);
        if (strcmp(path, "in/archive.txt") != 0) return nullptr;
        auto* block = static_cast<unsigned char*>(qvMalloc(4));
        memcpy(block, "zip", 4);
        *size = 3;
        return block;
    }
};

TEST_F(Context, FileSystemComesFromTheRegisteredUnit) {
    QvContext::setFileSystemHooks({&FakeFileSystem::create, &FakeFileSystem::destroy, &FakeFileSystem::load});
    {
        QvContext context("Ravelox");
        EXPECT_EQ(FakeFileSystem::created, 1);
        EXPECT_EQ(FakeFileSystem::owner, &context);
        EXPECT_EQ(context.getFileSystem(), reinterpret_cast<QvFileSystem*>(&FakeFileSystem::token));
        QvCachedFile* f = context.addCachedFile("in/archive.txt");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getSize(), 3);
        EXPECT_EQ(context.addCachedFile("other.txt"), nullptr);
        EXPECT_EQ(FakeFileSystem::loads, 2);
        int size = -1;
        unsigned char* web = context.loadFile("http://x.invalid", &size);
        EXPECT_EQ(size, 16);
        qvFree(web);
        EXPECT_EQ(FakeFileSystem::loads, 2) << "http texts are never looked up";
    }
    EXPECT_EQ(FakeFileSystem::destroyed, 1);
}

TEST_F(Context, ClockSpansTheBlockBeingRendered) {
    QvContext context("Ravelox");
    EXPECT_EQ(context.getCurrentTime(), 0);
    context.advanceClock(23);
    context.advanceClock(11);
    EXPECT_EQ(context.getPreviousTime(), 23);
    EXPECT_EQ(context.getCurrentTime(), 34);
}

TEST_F(Context, LanguageComesFromTheLocaleOnce) {
    struct Case {
        const char *lcAll, *lcMessages, *lang, *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, "en"},
        {nullptr, nullptr, "FR_fr", "fr"},
        {nullptr, nullptr, "ja", "ja"},
        {nullptr, nullptr, "es@euro", "es"},
        {nullptr, nullptr, "english", "en"},
        {"pt_BR.UTF-8", "it_IT", "de_DE", "pt"},
        {"", "it_IT", "de_DE", "it"},
        {"C", "it_IT", "de_DE", "en"},
    };
    auto put = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        put("LC_ALL", c.lcAll);
        put("LC_MESSAGES", c.lcMessages);
        put("LANG", c.lang);
        QvContext context("Ravelox");
        EXPECT_STREQ(context.getLanguage(), c.expected) << (c.lang ? c.lang : "(no LANG)");
        put("LC_ALL", "sv_SE");
        EXPECT_STREQ(getUiLanguage(&context), c.expected) << "asked of the system only once";
    }
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    EXPECT_STREQ(getUiLanguage(nullptr), "en");
}

}  // namespace
