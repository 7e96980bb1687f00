#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "midi/StdioFile.h"

namespace {

std::string tempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("mom_stdio_") + name)).string();
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StdioFile, OpenModes) {
    const std::string path = tempPath("modes");
    {
        std::ofstream out(path, std::ios::binary);
        out << "abc";
    }
    struct Case {
        int flags;
        int opened;
        const char* write;  // written after opening
        const char* after;  // file contents after closing
    };
    const Case cases[] = {
        {9, 1, "de", "abcde"},                    // write + append: "ab"
        {8, 0, "", "abcde"},                      // append alone fails
        {6, 1, "zz", "abcde"},                    // read wins over read-and-write: "rb", writes go nowhere
        {4, 1, "X", "Xbcde"},                     // "r+b": not truncated
        {0, 0, "", "Xbcde"},   {1, 1, "q", "q"},  // "wb" truncates
    };
    for (const Case& c : cases) {
        StdioFile f;
        EXPECT_EQ(f.open(path.c_str(), c.flags), c.opened) << c.flags;
        EXPECT_EQ(f.getFlags(), c.flags);
        if (c.opened) f.writeString(c.write);
        EXPECT_EQ(f.flush(), 1);
        f.close();
        f.close();
        EXPECT_EQ(contents(path), c.after) << c.flags;
    }
    StdioFile none;
    EXPECT_EQ(none.open(nullptr, 2), 0);
    EXPECT_EQ(none.flush(), 1);
    std::filesystem::remove(path);
}

TEST(StdioFile, ReadWriteSeekAndSize) {
    const std::string path = tempPath("rw");
    auto* f = new StdioFile();
    ASSERT_EQ(f->open(path.c_str(), 1), 1);
    const uint32_t words[2] = {0x11223344, 0x55667788};
    EXPECT_EQ(f->write(words, 4, 2), 8u);
    f->writeByte(0x1AB);
    EXPECT_EQ(f->writeString(""), 0u);
    f->writeString("end");
    deleteStdioFile(f, 0);  // closes, keeps the record
    EXPECT_EQ(f->fileSize(), 12);
    ASSERT_EQ(f->open(path.c_str(), 2), 1);
    uint8_t buf[16] = {};
    EXPECT_EQ(f->seekFromEnd(-4), 0);
    EXPECT_EQ(f->read(buf, 1, 16), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), std::string("\xAB"
                                                                        "end"));
    EXPECT_EQ(f->seekFromStart(4), 0);
    EXPECT_EQ(f->read(buf, 2, 2), 4u);
    EXPECT_EQ(getU32(buf, 1), 0x55667788u);
    EXPECT_EQ(f->read(buf, SIZE_MAX, 2), 0u);  // a size that overflows reads nothing
    deleteStdioFile(f, 1);
    StdioFile missing;
    missing.open("/nonexistent/dir/file", 2);
    EXPECT_EQ(missing.fileSize(), 0);
    std::filesystem::remove(path);
}

TEST(ByteOrder, Readers) {
    const uint8_t be[] = {0x00, 0x00, 0x01, 0xE0}, le[] = {0xE0, 0x01, 0x00, 0x00};
    EXPECT_EQ(getU32(be, 0), 480u);
    EXPECT_EQ(getU32(le, 1), 480u);
    EXPECT_EQ(getU16(be + 2, 0), 480u);
    EXPECT_EQ(getU16(le, 1), 480u);
    const uint8_t high[] = {0xFF, 0x80, 0x01, 0x02};
    EXPECT_EQ(getU32(high, 0), 0xFF800102u);
    EXPECT_EQ(getU32(high, 1), 0x020180FFu);
    uint32_t v32 = 0x11223344;
    swapBytes32(v32);
    EXPECT_EQ(v32, 0x44332211u);
    uint16_t v16 = 0xA1B2;
    swapBytes16(v16);
    EXPECT_EQ(v16, 0xB2A1u);
}

}  // namespace
