#include <algorithm>
#include <string>

#include "tests/content/SkinFixture.h"

namespace {

using skintest::kSkinPath;
using skintest::replaced;

const char* kFolder = "quorvane/ravelox/skins/640x920";

class SkinPictures : public skintest::SkinFixture {
protected:
    // A picture file of the recording adaptor's form in the skin folder, on disk beside the archive.
    void picture(const std::string& relative, int w, int h) {
        write(std::string(kFolder) + "/" + relative, std::to_string(w) + " " + std::to_string(h));
    }
    int decodedCount(const std::string& relative) {
        const std::string path = std::string(kFolder) + "/" + relative;
        return static_cast<int>(std::count(adaptor->decoded.begin(), adaptor->decoded.end(), path));
    }
};

TEST_F(SkinPictures, ResourcesResolveThroughTheOverlayStyles) {
    mountShippedSkin();
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);
    struct Case {
        int id;
        const char* text;
    } cases[] = {
        {6, "[skin]/generic/icons/orange/mute.png;p=0.15"},
        {15, "[skin]/colour-infinitecellindicator/mxr_cell_infinite.png"},
        {24, "[skin]/screens/rvx_panel_top.png"},
        {0, "[skin]/generic/backgrounds/rvx_load.png"},
        {30, "[skin]/splash/icon.png"},  // the splash's iconpath
        {2, "[skin]/generic/icons/white/mote.png;p=0.1"},
        {5, "[skin]/generic/icons/white/mote.png;p=0.1"},
    };
    for (const Case& c : cases) {
        QvString out;
        const RaveloxResource* row = skin->resourcePath(c.id, out);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->id, c.id);
        EXPECT_STREQ(out.c_str(), c.text) << c.id;
    }
    QvString untouched("kept");
    EXPECT_EQ(skin->resourcePath(14, untouched), nullptr);
    EXPECT_EQ(skin->resourcePath(200, untouched), nullptr);
    EXPECT_STREQ(untouched.c_str(), "kept");
    EXPECT_EQ(RaveloxSkin::resourceIdAt(0), 23);
    EXPECT_EQ(RaveloxSkin::resourceIdAt(RaveloxSkin::resourceCount() - 1), 30);
    EXPECT_LT(RaveloxSkin::resourceIdAt(RaveloxSkin::resourceCount()), 0);

    // Without an overlay style a picture takes its default file.
    int plain = 1;
    auto bare = loadText(skintest::withoutElement(shippedText(), "celloverlays"), &plain);
    ASSERT_EQ(plain, 0);
    QvString out;
    bare->resourcePath(6, out);
    EXPECT_STREQ(out.c_str(), "[skin]/trackmute/mxr_flag_mute_on.png");
}

TEST_F(SkinPictures, ImagesLoadWithTheirInsets) {
    mountShippedSkin();
    picture("generic/icons/orange/mute.png", 40, 30);
    picture("generic/icons/white/mote.png", 8, 8);
    picture("screens/rvx_panel_top.png", 640, 96);
    picture("splash/icon.png", 256, 256);
    picture("generic/qv-ravelox-wordmark-tm.png", 300, 60);
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);
    skin->install();
    adaptor->decoded.clear();
    EXPECT_TRUE(skin->loadImages());
    EXPECT_EQ(skin->imageRowsLoaded(), RaveloxSkin::resourceCount());

    const RaveloxImageSlot& mute = skin->imageSlot(6);
    ASSERT_NE(mute.image, nullptr);
    EXPECT_EQ(mute.width, 40);
    EXPECT_EQ(mute.height, 30);
    EXPECT_FLOAT_EQ(mute.image->getInset(), 0.15f);
    for (int id = 2; id <= 5; ++id) {
        ASSERT_NE(skin->imageSlot(id).image, nullptr) << id;
        EXPECT_FLOAT_EQ(skin->imageSlot(id).image->getInset(), 0.1f);
    }
    EXPECT_EQ(decodedCount("generic/icons/white/mote.png"), 4);
    EXPECT_EQ(skin->imageSlot(24).width, 640);
    EXPECT_FALSE(skin->imageSlot(24).image->hasInset());
    EXPECT_EQ(skin->imageSlot(30).height, 256);
    EXPECT_EQ(skin->imageSlot(28).width, 300);
    // Pictures that are not there leave their slots empty; a style without a path asks for nothing.
    EXPECT_EQ(skin->imageSlot(7).image, nullptr);
    EXPECT_EQ(skin->imageSlot(7).width, 0);
    EXPECT_EQ(decodedCount("generic/icons/orange/solo.png"), 0);
    skin->uninstall();
}

TEST_F(SkinPictures, InsetsOutsideTheirRangeAreIgnored) {
    std::string text = shippedText();
    text = replaced(text, "orange/mute.png;p=0.15", "orange/mute.png;p=0.9");
    text = replaced(text, "white/generative.png;p=0.1", "white/generative.png;np=1;p=0");
    text = replaced(text, "white/oneshot.png;p=0.15", "white/oneshot.png;t=3;p=-0.5");
    text = replaced(text, "[skin]/generic/icons/white/sequence.png;p=0.15", "np=1;i=[skin]/seq.png;p=0.3");
    text = replaced(text, "white/loop.png;p=0.15", "white/loop.png;i=;p=0.25");
    write("myskins/test/generic/icons/orange/mute.png", "10 10");
    write("myskins/test/generic/icons/white/generative.png", "10 10");
    write("myskins/test/generic/icons/white/oneshot.png", "10 10");
    write("myskins/test/generic/icons/white/loop.png", "10 10");
    write("myskins/test/seq.png", "12 10");
    // Pictures outside the skin's folders are never asked for.
    text = replaced(text, "[skin]/generic/icons/orange/solo.png", "[skin]/../outside.png");
    text = replaced(text, "[skin]/generic/icons/white/tap.png", root + "/myskins/outside.png");
    text = replaced(text, "[skin]/splash/icon.png", "quorvane/../myskins/outside.png");
    write("myskins/outside.png", "10 10");
    int status = 1;
    auto skin = loadText(text, &status);
    ASSERT_EQ(status, 0);
    skin->install();
    skin->loadImages();
    struct Case {
        int id;
        float inset;
    } cases[] = {{6, 0.0f}, {16, 0.0f}, {12, 0.0f}, {11, 0.3f}, {10, 0.25f}};
    for (const Case& c : cases) {
        ASSERT_NE(skin->imageSlot(c.id).image, nullptr) << c.id;
        EXPECT_FLOAT_EQ(skin->imageSlot(c.id).image->getInset(), c.inset) << c.id;
    }
    EXPECT_EQ(skin->imageSlot(11).width, 12);
    for (int id : {7, 13, 30}) EXPECT_EQ(skin->imageSlot(id).image, nullptr) << id;
    for (const std::string& path : adaptor->decoded) EXPECT_EQ(path.find("outside"), std::string::npos) << path;
    skin->uninstall();
}

TEST_F(SkinPictures, TheFolderPicturesArePreloaded) {
    mountShippedSkin();
    picture("generic/icons/black/silent.png", 4, 4);
    picture("logo.PNG", 4, 4);
    picture("logo.jpg", 4, 4);
    picture(".hidden/ghost.png", 4, 4);
    picture("deep/er/still.png", 4, 4);
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(skin->preloadedImageCount(), 3);
    EXPECT_EQ(adaptor->cachedImageCount(), 3);
    EXPECT_EQ(decodedCount("generic/icons/black/silent.png"), 1);
    EXPECT_EQ(decodedCount("logo.PNG"), 1);
    EXPECT_EQ(decodedCount("deep/er/still.png"), 1);
    EXPECT_EQ(decodedCount("logo.jpg"), 0);
    EXPECT_EQ(decodedCount(".hidden/ghost.png"), 0);
    skin.reset();
    EXPECT_EQ(adaptor->cachedImageCount(), 0);
}

TEST_F(SkinPictures, StylesTextsAndColours) {
    mountShippedSkin();
    int status = 1;
    auto skin = loadSkin(kSkinPath, &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* fx;
        const char* style;
        bool empty;
    } cases[] = {
        {"", "np=1;i=[skin]/generic/icons/white/fx.png;p=0.25;m=;t=16;f=18;c=0x808080", true},
        {nullptr, "np=1;i=[skin]/generic/icons/white/fx.png;p=0.25;m=;t=16;f=18;c=0x808080", true},
        {"<fxm></fxm>", "np=1;i=[skin]/generic/icons/white/fx.png;p=0.25;m=;t=16;f=18;c=0x808080", true},
        {"<fxm><unit t=\"c/lfo\"/><unit t=\"filter\" p=\"1024=3\"/></fxm>", "np=1;i=;m=1386;t=16;f=18;c=0xffffff",
         false},
        {"<fxm><unit t=\"c/envelope\"/><unit t=\"c/random\"/></fxm>", "np=1;i=;m=Envelope;t=16;f=18;c=0xffffff",
         false},
        {"<fxm><unit t=\"tg/osc\"/></fxm>", "np=1;i=;m=Osc;t=16;f=18;c=0xffffff", false},
        {"<fxm><unit t=\"nosuchunit\"/></fxm>", "", false},
        {"quorvane/ravelox/fx/Reverb-Light ambience.fxm", "", false},
    };
    for (const Case& c : cases) {
        QvString style("old");
        bool empty = !c.empty;
        skin->fxCellStyle(c.fx, style, &empty);
        EXPECT_STREQ(style.c_str(), c.style) << (c.fx ? c.fx : "null");
        EXPECT_EQ(empty, c.empty) << (c.fx ? c.fx : "null");
    }

    int n = -1;
    EXPECT_STREQ(skin->textById(11, &n), "");
    EXPECT_STREQ(skin->textById(999, &n), "");
    EXPECT_EQ(skin->contentTextColour("quorvane/ravelox/paks/P/piece.ombrile", ".ombrile"), 0xFFE080u);
    EXPECT_EQ(skin->contentTextColour("quorvane/ravelox/paks/P/s_Synth-ak.wembric", ".wembric"), 0xFFE080u);
    EXPECT_EQ(skin->contentTextColour("quorvane/ravelox/paks/P/loop.wav", ".wav"), 0xFFFFFFu);
    EXPECT_EQ(skin->contentTextColour("quorvane/ravelox/paks/P/tune.mid", ".mid"), 0xFFFFFFu);

    // A skin without its catalogue has no texts.
    int plain = 1;
    auto bare = loadText(shippedText(), &plain);
    ASSERT_EQ(plain, 0);
    EXPECT_EQ(bare->catalogue(), nullptr);
    EXPECT_EQ(bare->textById(11, &n), nullptr);
    EXPECT_EQ(n, 0);

    // The shared fonts the painters take.
    QvFont* list = getCachedFont(adaptor.get(), skin->ui.fontlist);
    QvFont* again = getCachedFont(adaptor.get(), 24);
    EXPECT_EQ(list, again);
    {
        MyFont small(getCachedFont(adaptor.get(), 4));
        EXPECT_EQ(small.get()->getSize(), 10);
    }
    list->release();
    again->release();
    EXPECT_EQ(adaptor->cachedFontCount(), 0);
}

}  // namespace
