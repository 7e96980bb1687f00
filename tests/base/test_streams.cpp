#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/QvFile.h"
#include "base/QvStream.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> pattern(int n) {
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
    return v;
}

class StreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_streams_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    std::string writeDiskFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        std::string p = root + "/" + name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

    std::string root;
};

}  // namespace

TEST_F(StreamsTest, MaximumSizeCutsWritesAndAFullStreamTakesNothing) {
    QvStream_ReadWrite_Memory* m = createMemoryStream(10);
    ASSERT_NE(m, nullptr);
    auto bytes = pattern(25);
    EXPECT_EQ(m->write(bytes.data(), 25), 10);
    EXPECT_EQ(m->write(bytes.data(), 25), 0);
    EXPECT_EQ(m->writeByte(1), 0);
    EXPECT_EQ(m->size(), 10);
    // Overwriting inside the limit still works after a seek back.
    ASSERT_EQ(m->seek(8, 0), 0);
    EXPECT_EQ(m->write(bytes.data(), 25), 2);
    int size = 0;
    unsigned char* all = m->contents(&size);
    ASSERT_EQ(size, 10);
    EXPECT_EQ(memcmp(all, bytes.data(), 8), 0);
    EXPECT_EQ(memcmp(all + 8, bytes.data(), 2), 0);
    EXPECT_EQ(all[10], 0);
    qvFree(all);
    m->close();
}

TEST_F(StreamsTest, GrowsByWholeChunksAndReadsAcrossThem) {
    QvStream_ReadWrite_Memory* m = createMemoryStream(0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->chunkCount(), 1);
    auto bytes = pattern(5000);
    EXPECT_EQ(m->write(bytes.data(), 1024), 1024);
    EXPECT_EQ(m->chunkCount(), 1);
    EXPECT_EQ(m->writeByte(bytes[1024]), 1);
    EXPECT_EQ(m->chunkCount(), 2);
    // Odd-sized writes that straddle chunk borders.
    int at = 1025;
    for (int step : {1, 1023, 7, 2000, 944}) {
        ASSERT_EQ(m->write(bytes.data() + at, step), step);
        at += step;
    }
    ASSERT_EQ(at, 5000);
    EXPECT_EQ(m->size(), 5000);
    EXPECT_EQ(m->chunkCount(), 5);
    ASSERT_EQ(m->seek(1000, 0), 0);
    std::vector<unsigned char> back(3000);
    EXPECT_EQ(m->read(back.data(), 3000), 3000);
    EXPECT_EQ(memcmp(back.data(), bytes.data() + 1000, 3000), 0);
    EXPECT_EQ(m->read(back.data(), 3000), 1000);
    EXPECT_EQ(m->read(back.data(), 3000), 0);
    EXPECT_EQ(m->lastError(), 0);
    m->close();
}

TEST_F(StreamsTest, SeekFromTheEndFollowsEachFamilysRule) {
    auto bytes = pattern(100);
    std::string path = writeDiskFile("hundred.bin", bytes);

    // Memory streams count backwards from the end; the offset is subtracted.
    QvStream_ReadWrite_Memory* mem = createMemoryStream(0);
    ASSERT_EQ(mem->write(bytes.data(), 100), 100);
    QvStream_ReadOnly_MemoryBlock* block = createMemoryBlockStream(bytes.data(), 100);
    for (QvStream* s : std::initializer_list<QvStream*>{mem, block}) {
        struct {
            int offset, whence, result, position;
        } cases[] = {
            {0, 2, 0, 100},   {10, 2, 0, 90},  {-1, 2, -1, 90},  {101, 2, -1, 90}, {100, 2, 0, 0},
            {5, 1, 0, 5},     {-6, 1, -1, 5},  {95, 1, 0, 100},  {1, 1, -1, 100},  {101, 0, -1, 100},
            {-1, 0, -1, 100}, {3, 3, -1, 100}, {100, 0, 0, 100},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "seek(" << c.offset << ", " << c.whence << ")");
            EXPECT_EQ(s->seek(c.offset, c.whence), c.result);
            EXPECT_EQ(s->lastError(), c.result);
            EXPECT_EQ(s->tell(), c.position);
        }
    }
    mem->close();
    block->close();

    // File streams follow the C runtime: a negative offset goes back from the
    // end, and a seek past the end is allowed.
    QvStream_ReadOnly_File* in = createFileReadStream(QvFile(nullptr, path.c_str()));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->lastError(), -1);
    EXPECT_EQ(in->seek(-10, 2), 0);
    EXPECT_EQ(in->tell(), 90);
    EXPECT_EQ(in->seek(0, 2), 0);
    EXPECT_EQ(in->tell(), 100);
    EXPECT_EQ(in->seek(10, 2), 0);
    EXPECT_EQ(in->tell(), 110);
    unsigned char b;
    EXPECT_EQ(in->read(&b, 1), 0);
    EXPECT_EQ(in->seek(-1, 0), -1);
    EXPECT_EQ(in->lastError(), -1);
    EXPECT_EQ(in->tell(), 110);
    EXPECT_EQ(in->seek(0, 7), -1);
    in->close();
}

TEST_F(StreamsTest, ReadingAtTheEndGivesZeroAndSizeKeepsThePosition) {
    auto bytes = pattern(100);
    std::string path = writeDiskFile("end.bin", bytes);
    QvStream_ReadWrite_Memory* mem = createMemoryStream(0);
    mem->write(bytes.data(), 100);
    mem->seek(40, 0);
    QvStream* streams[] = {createMemoryBlockStream(bytes.data(), 100),
                           createFileReadStream(QvFile(nullptr, path.c_str())), mem};
    for (QvStream* s : streams) {
        ASSERT_NE(s, nullptr);
        if (s != mem) ASSERT_EQ(s->seek(40, 0), 0);
        EXPECT_EQ(s->size(), 100);
        EXPECT_EQ(s->tell(), 40);
        std::vector<unsigned char> buf(200);
        EXPECT_EQ(s->read(buf.data(), 200), 60);
        EXPECT_EQ(memcmp(buf.data(), bytes.data() + 40, 60), 0);
        EXPECT_EQ(s->read(buf.data(), 200), 0);
        EXPECT_EQ(s->read(buf.data(), -5), 0);
        EXPECT_EQ(s->isSeekable(), 1);
        s->close();
    }
}

TEST_F(StreamsTest, EachDirectionRefusesTheOther) {
    unsigned char data[4] = {1, 2, 3, 4};
    QvStream_ReadOnly_MemoryBlock* ro = createMemoryBlockStream(data, 4);
    EXPECT_EQ(ro->write(data, 4), -1);
    EXPECT_EQ(ro->writeString("abc"), -1);
    EXPECT_EQ(ro->printf("%d", 5), -1);
    EXPECT_EQ(ro->flush(), 0);
    EXPECT_EQ(ro->tell(), 0);
    ro->close();

    QvStream_WriteOnly_File* wo = createFileWriteStream(QvFile(nullptr, (root + "/w.bin").c_str()), false);
    ASSERT_NE(wo, nullptr);
    EXPECT_EQ(wo->read(data, 4), -1);
    EXPECT_EQ(wo->write(data, 4), 4);
    EXPECT_EQ(wo->size(), 4);
    EXPECT_EQ(wo->flush(), 0);
    wo->close();
    EXPECT_EQ(fs::file_size(root + "/w.bin"), 4u);
}

TEST_F(StreamsTest, DetachHandsOverOnlyAnOwnedBlock) {
    unsigned char data[3] = {'a', 'b', 'c'};
    QvStream_ReadOnly_MemoryBlock* borrowed = createMemoryBlockStream(data, 3);
    int size = 99;
    EXPECT_FALSE(borrowed->ownsData());
    EXPECT_EQ(borrowed->detachData(&size), nullptr);
    EXPECT_EQ(size, 0);
    char c;
    EXPECT_EQ(borrowed->read(&c, 1), 1);
    EXPECT_EQ(c, 'a');
    borrowed->close();

    void* block = qvMalloc(3);
    memcpy(block, data, 3);
    QvStream_ReadOnly_MemoryBlock* owning = createOwningMemoryBlockStream(block, 3);
    EXPECT_TRUE(owning->ownsData());
    EXPECT_EQ(owning->detachData(&size), block);
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(owning->ownsData());
    EXPECT_EQ(owning->size(), 0);
    EXPECT_EQ(owning->read(&c, 1), 0);
    owning->close();
    qvFree(block);

    QvStream_ReadWrite_Memory* mem = createMemoryStream(0);
    EXPECT_FALSE(mem->ownsData());
    EXPECT_EQ(mem->detachData(&size), nullptr);
    mem->close();
}

TEST_F(StreamsTest, WholeStreamHelpersOnEmptyAndFilledStreams) {
    QvStream_ReadWrite_Memory* empty = createMemoryStream(0);
    int size = 7;
    unsigned char* all = empty->contents(&size);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(all[0], 0);
    qvFree(all);
    size = 7;
    EXPECT_EQ(readStreamToBuffer(empty, &size), nullptr);
    EXPECT_EQ(size, 0);
    QvMemoryBuffer buffer;
    buffer.copyFrom(reinterpret_cast<const unsigned char*>("old"), 3);
    EXPECT_EQ(readStreamIntoMemoryBuffer(empty, buffer), 0);
    EXPECT_EQ(buffer.size(), 0);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.data()[0], 0);
    empty->close();

    auto bytes = pattern(3000);
    QvStream_ReadOnly_MemoryBlock* block = createMemoryBlockStream(bytes.data(), 3000);
    block->seek(1234, 0);
    unsigned char* copy = readStreamToBuffer(block, &size);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 3000);
    EXPECT_EQ(memcmp(copy, bytes.data(), 3000), 0);
    EXPECT_EQ(copy[3000], 0);
    EXPECT_EQ(block->tell(), 1234);
    qvFree(copy);
    EXPECT_EQ(readStreamIntoMemoryBuffer(block, buffer), 3000);
    EXPECT_TRUE(buffer.owns());
    EXPECT_EQ(memcmp(buffer.data(), bytes.data(), 3000), 0);
    block->close();
}

TEST_F(StreamsTest, TextWritersProduceExactBytes) {
    QvStream_ReadWrite_Memory* m = createMemoryStream(0);
    std::string longText(100, 'x');
    EXPECT_EQ(m->printf("<%s|%d>", longText.c_str(), -42), 106);
    EXPECT_EQ(m->printf("%s", ""), 0);
    EXPECT_EQ(m->writeString("ab"), 2);
    EXPECT_EQ(m->writeString(QvString("cd")), 2);
    EXPECT_EQ(m->writeByte(0x1FF), 1);
    EXPECT_EQ(m->writeByte(0x141u), 1);
    int size = 0;
    unsigned char* all = m->contents(&size);
    std::string expect = "<" + longText +
                         "|-42>abcd\xFF"
                         "A";
    ASSERT_EQ(size, static_cast<int>(expect.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(all), static_cast<size_t>(size)), expect);
    qvFree(all);
    m->close();
}

TEST_F(StreamsTest, CopiesReportEveryFailure) {
    auto bytes = pattern(5000);
    QvStream_ReadOnly_MemoryBlock* source = createMemoryBlockStream(bytes.data(), 5000);
    QvStream_ReadWrite_Memory* target = createMemoryStream(0);
    EXPECT_EQ(target->copyFrom(source), 5000);
    int size = 0;
    unsigned char* all = target->contents(&size);
    ASSERT_EQ(size, 5000);
    EXPECT_EQ(memcmp(all, bytes.data(), 5000), 0);
    qvFree(all);
    target->close();

    // A target that takes fewer bytes than it is given fails the copy.
    QvStream_ReadWrite_Memory* small = createMemoryStream(100);
    source->seek(0, 0);
    EXPECT_EQ(small->copyFrom(source), -1);
    EXPECT_EQ(source->copyTo(small, 64), QV_ERROR);
    EXPECT_EQ(source->copyTo(small, 0), QV_ERROR);
    small->close();

    // A file written through copyTo, then read back whole.
    std::string out = root + "/copy.bin";
    source->seek(4000, 0);
    EXPECT_EQ(saveStreamToFile(nullptr, source, out.c_str(), 4000), 0);
    int loaded = 0;
    unsigned char* disk = loadDiskFile(nullptr, out.c_str(), &loaded);
    ASSERT_EQ(loaded, 5000);
    EXPECT_EQ(memcmp(disk, bytes.data(), 5000), 0);
    qvFree(disk);

    // No folder creation, so a missing folder fails; bytes the device cannot
    // store fail at the final flush.
    EXPECT_EQ(saveStreamToFile(nullptr, source, (root + "/missing/x.bin").c_str(), 512), QV_ERROR);
    if (fs::exists("/dev/full")) EXPECT_EQ(writeStreamToFile(nullptr, source, "/dev/full", 512), QV_ERROR);

    // A source that cannot read ends the copy as a failure.
    QvStream_WriteOnly_File* unreadable = createFileWriteStream(QvFile(nullptr, (root + "/u.bin").c_str()), false);
    QvStream_ReadWrite_Memory* sink = createMemoryStream(0);
    EXPECT_EQ(unreadable->copyTo(sink, 16), QV_ERROR);
    EXPECT_EQ(sink->copyFrom(unreadable), 0);
    sink->close();
    unreadable->close();
    source->close();
}

TEST_F(StreamsTest, FileStreamsOpenOnlyWhatTheyCan) {
    std::string nested = root + "/a/b/c/out.bin";
    EXPECT_EQ(createFileWriteStreamNoFolders(QvFile(nullptr, nested.c_str())), nullptr);
    // Backslashes are accepted as separators.
    std::string withBackslashes = root + "\\a\\b\\c\\out.bin";
    QvStream_WriteOnly_File* w = createFileWriteStream(QvFile(nullptr, withBackslashes.c_str()), true);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->nativePath(), nested.c_str());
    EXPECT_EQ(w->lastError(), -1);
    EXPECT_EQ(w->writeString("hello"), 5);
    EXPECT_EQ(w->lastError(), 0);
    EXPECT_EQ(w->tell(), 5);
    w->close();
    EXPECT_EQ(fs::file_size(nested), 5u);

    EXPECT_EQ(createFileReadStream(QvFile(nullptr, (root + "/none.bin").c_str())), nullptr);
    EXPECT_EQ(createFileReadStream(QvFile(nullptr, root.c_str())), nullptr);
    EXPECT_EQ(createFileReadStream(QvFile(nullptr, "")), nullptr);
    EXPECT_EQ(createFileWriteStream(QvFile(nullptr, root.c_str()), false), nullptr);

    // An unopened file stream refuses everything.
    QvStream_ReadOnly_File idle;
    char c;
    EXPECT_EQ(idle.read(&c, 1), -1);
    EXPECT_EQ(idle.seek(0, 0), -1);
    EXPECT_EQ(idle.tell(), -1);
    EXPECT_FALSE(idle.open());
    QvStream_WriteOnly_File idleOut;
    EXPECT_EQ(idleOut.write("x", 1), -1);
    EXPECT_EQ(idleOut.flush(), -1);
    EXPECT_EQ(idleOut.lastError(), -1);
}

TEST_F(StreamsTest, PathsLongerThanTheOldLimitWork) {
    std::string dir = root;
    while (dir.size() < 600) dir += "/" + std::string(60, 'd');
    std::string path = dir + "/" + std::string(200, 'f') + ".bin";
    ASSERT_GT(path.size(), 259u);
    QvStream_WriteOnly_File* w = createFileWriteStream(QvFile(nullptr, path.c_str()), true);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->nativePath(), path);
    EXPECT_EQ(w->writeString("long"), 4);
    w->close();
    QvStream_ReadOnly_File* r = createFileReadStream(QvFile(nullptr, path.c_str()));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size(), 4);
    r->close();
}
