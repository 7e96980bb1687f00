#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "RecordingTestSupport.h"
#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "sound/QssHostinfo.h"

using namespace recording_test;

namespace {

class HostinfoTest : public ::testing::Test {
protected:
    void writeHostinfo(const std::string& text) {
        const std::string folder = docs.path + "/quorvane/ravelox";
        std::filesystem::create_directories(folder);
        FILE* f = std::fopen((folder + "/hostinfo.xml").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::unique_ptr<QssAppLibHostinfo, void (*)(QssAppLibHostinfo*)> make() {
        return {createHostinfo(&base), [](QssAppLibHostinfo* h) { h->release(); }};
    }
    std::string text(QssAppLibHostinfo* h, int item) {
        char buffer[QssAppLibHostinfo::kTextSize] = "untouched";
        EXPECT_EQ(h->getValue(item, buffer), 0) << item;
        return buffer;
    }

    TempDocuments docs;
    QvContext base{"Ravelox"};
};

}  // namespace

TEST_F(HostinfoTest, WithoutTheFileTheDefaultsHold) {
    auto h = make();
    ASSERT_TRUE(h);
    EXPECT_EQ(text(h.get(), 6), docs.path);
    EXPECT_EQ(text(h.get(), 19), "/ravelox");
    EXPECT_EQ(h->getValue(20, nullptr), 0);
    for (int item : {0, 1, 2, 3, 4, 7, 8, 11, 12, 15, 16, 17}) EXPECT_EQ(text(h.get(), item), "") << item;
    EXPECT_EQ(h->getValue(9, nullptr), 0);
    EXPECT_EQ(h->getValue(14, nullptr), 1);
    for (int item : {5, 10, 13, 21, 22, 23, 24, 25, 99, -1}) EXPECT_EQ(text(h.get(), item), "untouched") << item;
    EXPECT_EQ(h->capabilityStatus(), -996);
}

TEST_F(HostinfoTest, TheFileSetsTheFoldersAndTheirRelativeForms) {
    writeHostinfo(
        "<hostinfo debug=\"2\"></hostinfo>\n"
        "<media documents=\"D:/Docs\" music=\"D:/Docs/Music\" photos=\"E:/Pictures\" videos=\"D:/D\" "
        "recordings=\"D:/Docs/Rec\"></media>\n");
    auto h = make();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->getValue(9, nullptr), 2);
    EXPECT_EQ(text(h.get(), 1), "D:/Docs");
    EXPECT_EQ(text(h.get(), 6), "D:/Docs");
    EXPECT_EQ(text(h.get(), 12), "D:/Docs/Music");
    EXPECT_EQ(text(h.get(), 11), "/Music");
    EXPECT_EQ(text(h.get(), 17), "D:/Docs/Rec");
    EXPECT_EQ(text(h.get(), 19), "");
    EXPECT_EQ(h->getValue(20, nullptr), 1);
    // Folders outside the documents folder, or shorter than it, are not cut.
    EXPECT_EQ(text(h.get(), 7), "E:/Pictures");
    EXPECT_EQ(text(h.get(), 3), "E:/Pictures");
    EXPECT_EQ(text(h.get(), 4), "D:/D");
}

TEST_F(HostinfoTest, ElementsWithoutEndTagsAndOverlongValuesAreNotRead) {
    writeHostinfo("<hostinfo debug=\"2\"/>\n<media documents=\"D:/Docs\"/>\n");
    auto h = make();
    EXPECT_EQ(h->getValue(9, nullptr), 0);
    EXPECT_EQ(text(h.get(), 6), docs.path);
    EXPECT_EQ(text(h.get(), 1), "");
    EXPECT_EQ(text(h.get(), 19), "");
    EXPECT_EQ(h->getValue(20, nullptr), 1);

    writeHostinfo("<media documents=\"" + std::string(300, 'x') + "\" music=\"M\"></media>");
    auto g = make();
    EXPECT_EQ(text(g.get(), 6), docs.path);
    EXPECT_EQ(text(g.get(), 12), "M");
    EXPECT_EQ(text(g.get(), 11), "M");
}

TEST_F(HostinfoTest, DevicePathsMapToHostPaths) {
    auto h = make();
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/device/hostfs/C:/x.ogg", "C:/x.ogg"},
        {"device/music/x.ogg", "/music/x.ogg"},
        {"x.ogg", "/x.ogg"},
        {"/device/volume/a/b.wav", "/a/b.wav"},
        {"/DEVICE/HOSTFSROOT/tmp/y", "/tmp/y"},
        {"device/platfs/z", "/z"},
        {"//twice", "/twice"},
        {"/", "/"},
        {"", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(h->mapPath(c.in), c.out) << c.in;
    char small[6];
    EXPECT_EQ(h->mapPath("/device/hostfs/C:/long/path.ogg", small, sizeof small), 0);
    EXPECT_STREQ(small, "C:/lo");
    EXPECT_EQ(h->mapPath("x", nullptr, 10), -1);

    EXPECT_TRUE(h->pathsEqual("/device/volume/A/b.wav", "a/B.WAV"));
    EXPECT_TRUE(h->pathsEqual("device/hostfsroot/x", "/device/hostfs/X"));
    EXPECT_FALSE(h->pathsEqual("/device/volume/a/b.wav", "a/c.wav"));
    EXPECT_FALSE(h->pathsEqual(nullptr, "a"));
}
