#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "synth/QssMomFileNode.h"
#include "tests/StreamBytes.h"
#include "tests/synth/PackageFixture.h"

namespace {

uint32_t at32(const std::string& b, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + offset, 4);
    return v;
}

std::string zipOf(const char* entryName, const std::string& bytes) {
    QvStream_ReadWrite_Memory* target = newMemoryStream(0);
    QvStream_ReadOnly_MemoryBlock* source = createMemoryBlockStream(bytes.data(), static_cast<int>(bytes.size()));
    const char* names[1] = {entryName};
    QvStream* streams[1] = {source};
    EXPECT_TRUE(writeZipArchive(target, "t.zip", 1, names, streams));
    std::string out = streamBytes(target);
    target->close();
    source->close();
    return out;
}

}  // namespace

using Package = PackageFixture;

TEST_F(Package, NameFieldsAndPaddingFollowTheLayout) {
    // Names of 3, 4 and 0 bytes; the first file's 4 bytes end on a multiple of 4, the second's 5 do not.
    auto c = files({{"abc", "wxyz"}, {"abcd", "12345"}, {"", "zz"}});
    const std::string b = rawPackage(c.get());
    ASSERT_EQ(b.compare(0, 4, "WEM2"), 0);
    EXPECT_EQ(at32(b, 4), 3u);
    EXPECT_EQ(at32(b, 8), 4u);
    EXPECT_EQ(b.compare(12, 4, std::string("abc\0", 4)), 0);
    EXPECT_EQ(at32(b, 16), 4u);
    EXPECT_EQ(at32(b, 20), 8u);
    EXPECT_EQ(b.compare(24, 8, std::string("abcd\0\0\0\0", 8)), 0);
    EXPECT_EQ(at32(b, 32), 5u);
    EXPECT_EQ(at32(b, 36), 4u);
    EXPECT_EQ(b.compare(40, 4, std::string(4, '\0')), 0);
    EXPECT_EQ(at32(b, 44), 2u);
    const size_t body = 48;
    EXPECT_EQ(b.compare(body, 8, std::string("wxyz\0\0\0\0", 8)), 0) << "4 zero bytes after data ending aligned";
    EXPECT_EQ(b.compare(body + 8, 8, std::string("12345\0\0\0", 8)), 0);
    EXPECT_EQ(b.compare(body + 16, 4, std::string("zz\0\0", 4)), 0);
    EXPECT_EQ(b.size(), body + 20);
}

TEST_F(Package, ReaderReportsCountAndLengthFaults) {
    auto c = files({{"a.wav", "12345678"}});
    const std::string good = rawPackage(c.get());
    QssMomFileNodeCollection in(base.get(), true);
    ASSERT_EQ(read(in, good), 0) << lastError();
    ASSERT_EQ(in.count(), 1);
    EXPECT_EQ(in.node(0)->size(), 8);
    EXPECT_EQ(in.node(0)->data(), reinterpret_cast<const unsigned char*>(good.data()) + 24) << "nodes point in";

    struct Case {
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"WEM2" + le32(0) + le32(0), "File contains zero files!\n"},
        {good + std::string(1, '\0'), "File longer than expected\n"},
        {"WEM2" + le32(0x7FFFFFFF) + std::string(40, '\0'), "File header appears corrupt!\n"},
        {"WEM2" + le32(1) + le32(0) + le32(0) + le32(0), "File name seems too short\n"},
        {"WEM2" + le32(1) + le32(16) + "abcdefgh", "File seems to be truncated\n"},
        {"WEM2" + le32(1) + le32(4) + "abcd" + le32(0), "File name is not terminated\n"},
        {"WEM2" + le32(1) + le32(8) + std::string("a.wav\0\0\0", 8) + le32(0xFFFFFFF0u) + "xxxx",
         "File length appears to be corrupted\n"},
        {"WEM2" + le32(1) + le32(8) + std::string("a.wav\0\0\0", 8) + le32(2) + std::string("xy\0\0", 4),
         "File data length smaller than expected\n"},
        {"WEM2" + le32(1) + le32(8) + std::string("noext\0\0\0", 8) + le32(4) + std::string("xyzw\0\0\0\0", 8),
         "File node has no extension\n"},
        {"UZM3" + le32(1), "Invalid wembric file data!\n"},
        {"WEM2", "Invalid wembric file data!\n"},
    };
    for (const Case& k : cases) {
        QssMomFileNodeCollection bad(base.get(), true);
        EXPECT_EQ(read(bad, k.bytes), -999) << k.message;
        EXPECT_EQ(lastError(), k.message);
    }
    std::string uzm = good;
    uzm.replace(0, 4, "UZM2");
    EXPECT_EQ(read(in, uzm), 0) << "the older magic is read";
}

TEST_F(Package, UrlRoundTripKeepsNamesAndBytes) {
    auto c = files({{"kit/snare.wav", std::string("RIFF\0\x01\x02", 7)},
                    {"set.xml", "<s file=\"old.uzd\"/>"},
                    {"bank.dls", std::string(13, 'd')}});
    const std::string url = urlPackage(c.get());
    ASSERT_EQ(url.rfind("http://wembric.quorvane.example/?wbk3", 0), 0u);

    QssMomFileNodeCollection in(base.get(), true);
    ASSERT_EQ(read(in, url), 0) << lastError();
    ASSERT_EQ(in.count(), 3);
    EXPECT_STREQ(in.node(0)->name().c_str(), "kit/snare.wav");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.node(0)->data()), 7), std::string("RIFF\0\x01\x02", 7));
    EXPECT_EQ(in.node(0)->type(), kFileNodeSample);
    EXPECT_EQ(in.node(1)->type(), kFileNodeText);
    EXPECT_STREQ(reinterpret_cast<const char*>(in.node(1)->data()), "<s file=\"old.ombrile\"/>");
    EXPECT_EQ(in.node(2)->type(), kFileNodeDls);
    EXPECT_EQ(in.node(2)->size(), 13);
    in.clear(true);

    // The zip form takes the first entry whose name holds ".wembric" anywhere.
    const std::string raw = rawPackage(c.get());
    ASSERT_EQ(read(in, zipOf("song.wembric.bak", raw)), 0) << lastError();
    EXPECT_EQ(in.count(), 3);
    QssMomFileNodeCollection other(base.get(), true);
    EXPECT_EQ(read(other, zipOf("song.bin", raw)), -999);
    EXPECT_EQ(lastError(), "Invalid wembric file data!\n");
}

TEST_F(Package, WriterReportsAFailedWrite) {
    auto c = files({{"a.wav", std::string(64, 'a')}});
    QvStream_ReadWrite_Memory* small = newMemoryStream(16);
    QvString error;
    EXPECT_FALSE(writeWembricPackage(small, c.get(), error)) << "a stream that takes only 16 bytes";
    small->close();
    QvStream_ReadWrite_Memory* tiny = newMemoryStream(6);
    EXPECT_FALSE(writeRawWembricPackage(tiny, c.get(), error));
    EXPECT_STREQ(error.c_str(), "Error writing file count to header!");
    tiny->close();
}

TEST_F(Package, NamesThatLeaveTheirFolderAreRefused) {
    for (const char* name :
         {"../x", "/etc/x", "../x.wav", "/etc/x.wav", "kit/../../x.wav", "..\\x.wav", "C:\\x.wav", "\\x.wav"}) {
        auto c = files({{name, "12345678"}});
        QssMomFileNodeCollection in(base.get(), true);
        EXPECT_EQ(read(in, rawPackage(c.get())), -999) << name;
        EXPECT_EQ(lastError(), "File name is not allowed\n") << name;
    }
    EXPECT_TRUE(isSafePackageName("kit/a..b.wav"));
    EXPECT_FALSE(isSafePackageName(""));
}

TEST_F(Package, FilesNotCarriedLoadOnlyFromTheContentFolders) {
    writeFile(root + "/docs/secret.ogg", "secret bytes");
    writeFile(root + "/docs/quorvane/ravelox/paks/p/loop.ogg", "loop bytes");
    const std::string pakPath = root + "/docs/quorvane/ravelox/paks/p/loop.ogg";
    EXPECT_FALSE(isCarriedInPackage(base.get(), pakPath.c_str()));
    EXPECT_FALSE(isCarriedInPackage(base.get(), "quorvane/ravelox/data/qv_gm.dls"));
    EXPECT_TRUE(isCarriedInPackage(base.get(), "quorvane/ravelox/paks/p/loop.wav"));
    EXPECT_TRUE(isCarriedInPackage(base.get(), "mine/loop.ogg"));

    auto c = files({{"quorvane/ravelox/paks/p/loop.ogg", "ignored"}});
    QssMomFileNodeCollection in(base.get(), true);
    ASSERT_EQ(read(in, rawPackage(c.get())), 0) << lastError();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.node(0)->data()), 10), "loop bytes");

    c = files({{"secret.ogg", ""}});
    ASSERT_EQ(read(in, rawPackage(c.get())), -999);
    EXPECT_EQ(lastError(), "Could not find file:secret.ogg\n");
    EXPECT_EQ(in.node(0)->size(), 8) << "the placeholder";
}

TEST_F(Package, MidiNamesRedirectToThePieceInTheApplicationData) {
    auto c = files({{"songs/tune.mid", "MThd...."}});
    QssMomFileNodeCollection in(base.get(), true);
    const std::string raw = rawPackage(c.get());
    const std::string path = root + "/config/tune.uzd";  // the base name, without folders
    ASSERT_EQ(read(in, raw), -999);
    EXPECT_EQ(lastError(), "Found reference to MIDI file: songs/tune.mid\nTrying to load this uzd file instead: " +
                               path + "\nCould not find file:" + path + "\n");
    writeFile(path, "piece text");
    ASSERT_EQ(read(in, raw), 0) << lastError();
    EXPECT_EQ(in.node(0)->type(), kFileNodePiece);
    EXPECT_EQ(std::string(in.node(0)->name().c_str()), root + "/config/tune.ombrile");
    EXPECT_EQ(in.node(0)->size(), 10);
}
