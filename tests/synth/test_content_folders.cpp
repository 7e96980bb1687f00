#include <gtest/gtest.h>

#include <filesystem>

#include "base/QvFileSystem.h"
#include "synth/ContentFolders.h"
#include "tests/synth/PackageFixture.h"

using ContentFolders = PackageFixture;

TEST_F(ContentFolders, CreatesTheThreeContentFoldersOnlyWhenAsked) {
    const std::string docs = root + "/docs";
    const std::string tree = docs + "/quorvane/ravelox/";
    mountContentFolders(base.get(), docs.c_str(), 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/docs/quorvane"));
    EXPECT_EQ(base->getFileSystem()->mountCount(), 0);

    mountContentFolders(base.get(), docs.c_str(), 1);
    for (const char* f : {"cuvelons", "paks", "zips"}) EXPECT_TRUE(std::filesystem::is_directory(tree + f)) << f;
    EXPECT_FALSE(std::filesystem::exists(tree + "ui"));
}

TEST_F(ContentFolders, MountsTheArchivesOfEveryFolder) {
    const std::string docs = root + "/docs";
    const std::string tree = docs + "/quorvane/ravelox/";
    std::filesystem::create_directories(tree + "ui");
    std::filesystem::create_directories(tree + "zips");
    // Empty archives (an end-of-directory record alone) open and mount.
    const std::string emptyZip("PK\x05\x06" + std::string(18, '\0'));
    writeFile(tree + "ui/skin.zip", emptyZip);
    writeFile(tree + "zips/loops.ZIX", emptyZip);
    writeFile(tree + "zips/notes.txt", "x");
    mountContentFolders(base.get(), docs.c_str(), 0);
    EXPECT_EQ(base->getFileSystem()->mountCount(), 2);
}
