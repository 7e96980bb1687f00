#include <string>

#include "base/QvContext.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/SkinBase.h"

namespace {

using uitest::DocumentsFixture;
using uitest::RecordingGuiAdaptor;

std::string skinXml(const char* size, const char* cls = "mixer", const std::string& more = "") {
    return std::string("<mmskin>\n<screen class=\"") + cls + "\" size=\"" + size +
           "\" genericw=\"320\" generich=\"480\"></screen>\n" + more + "</mmskin>\n";
}

class SkinBaseTest : public DocumentsFixture {
protected:
    // The folder that the reader chose for a surface, or "fail".
    std::string choose(int w, int h, const char* cls = "mixer", const char* path = nullptr) {
        RecordingGuiAdaptor adaptor(context.get(), w, h);
        SkinBase skin(context.get(), &adaptor, "skins");
        int n = 0;
        char* text = skin.readSkinXml(path, &n, cls);
        if (qvIsErrorResult(text)) return "fail";
        qvFree(text);
        std::string folder = skin.getSkinFolder().c_str();
        return folder.substr(folder.find_last_of('/') + 1);
    }
};

TEST_F(SkinBaseTest, ChoosesExactThenAspectThenNearestTiesToTheLarger) {
    write("skins/640x920/skin.xml", skinXml("640x920"));
    write("skins/320x460/skin.xml", skinXml("320x460"));
    write("skins/480x480/skin.xml", skinXml("480x480"));
    write("skins/500x500/skin.xml", skinXml("500x500"));
    write("skins/other/skin.xml", skinXml("300x450", "editor"));
    write("skins/noscreen/skin.xml", "<mmskin></mmskin>");
    write("skins/.hidden/skin.xml", skinXml("1000x1000"));
    struct Case {
        int w, h;
        const char* cls;
        const char* folder;
    } cases[] = {
        {640, 920, "mixer", "640x920"},
        {320, 460, "mixer", "320x460"},
        {1280, 1840, "mixer", "640x920"},  // same aspect as both: the nearer one
        {160, 230, "mixer", "320x460"},
        {490, 490, "mixer", "500x500"},    // 10 from each square: the larger wins
        {300, 450, "mixer", "320x460"},    // the editor skin fits exactly, but is of another class
        {300, 450, "editor", "other"},
        {300, 450, "", "other"},           // no class wanted: every skin counts
        {1000, 1000, "mixer", "500x500"},  // hidden folders are not skins
        {300, 450, "viewer", "fail"},
    };
    for (const Case& c : cases) EXPECT_EQ(choose(c.w, c.h, c.cls), c.folder) << c.w << "x" << c.h << " " << c.cls;
}

TEST_F(SkinBaseTest, AReadableFileIsUsedAsItIs) {
    write("skins/640x920/skin.xml", skinXml("640x920"));
    write("elsewhere/mine/skin.xml", skinXml("100x100"));
    EXPECT_EQ(choose(640, 920, "mixer", "elsewhere/mine/skin.xml"), "mine");
    EXPECT_EQ(choose(640, 920, "mixer", "elsewhere/missing.xml"), "640x920");
    EXPECT_EQ(choose(640, 920, "mixer", ""), "640x920");
}

TEST_F(SkinBaseTest, ReadsTheGenericElementsByWholeName) {
    // A longer element name before the real one must not be taken for it.
    std::string more =
        "<helpers vx=\"999\"></helpers>\n"
        "<help vx=\"10\" vy=\"20\" vf=\"18\" vc=\"0x00ff00\" va=\"3\" fc=\"0x111111\" uc=\"0x222222\" hrc=\"0x3\" "
        "hpc=\"0x4\" hbwi=\"40\" hbwh=\"41\" tags=\"desktop;640x832\"></help>\n"
        "<gadgets focusc=\"0x00ABCDEF\" listgrabber_fixedheight=\"30\" dfs=\"16\" sliderindent=\"8\" sliderkw=\"21\" "
        "sliderkh=\"23\" masox=\"2\" masoy=\"4\" masow=\"100\" masoh=\"200\"></gadgets>\n";
    write("skins/640x920/skin.xml", skinXml("640x920", "mixer", more));
    RecordingGuiAdaptor adaptor(context.get(), 320, 460);
    SkinBase skin(context.get(), &adaptor, "skins/");
    EXPECT_EQ(qvPtrToInt(skin.query(QV_SKIN_QUERY_LOADED, 0)), 0);
    EXPECT_EQ(qvPtrToInt(skin.query(QV_SKIN_QUERY_FOCUS_COLOUR, 0)), 0xFF0000);
    int n = 0;
    char* text = skin.readSkinXml(nullptr, &n, "mixer");
    ASSERT_FALSE(qvIsErrorResult(text));
    EXPECT_EQ(n, static_cast<int>(skinXml("640x920", "mixer", more).size()));
    qvFree(text);
    EXPECT_EQ(std::string(skin.getSkinFolder().c_str()), "skins/640x920");
    EXPECT_EQ(skin.getDesignWidth(), 640);
    EXPECT_EQ(skin.getDesignHeight(), 920);
    EXPECT_EQ(skin.getSurfaceWidth(), 320);
    EXPECT_EQ(skin.getGenericWidth(), 320);
    EXPECT_EQ(skin.getGenericHeight(), 480);
    EXPECT_EQ(skin.help.vx, 10);
    EXPECT_EQ(skin.help.vc, 0x00ff00u);
    EXPECT_EQ(skin.help.hbwh, 41);
    EXPECT_EQ(std::string(skin.help.tags.c_str()), "desktop;640x832");
    EXPECT_EQ(qvPtrToInt(skin.query(QV_SKIN_QUERY_LOADED, 0)), 1);
    EXPECT_EQ(qvPtrToInt(skin.query(QV_SKIN_QUERY_FOCUS_COLOUR, 0)), 0x00ABCDEF);
    EXPECT_EQ(qvPtrToInt(skin.query(7, 0)), 0);

    skin.scaleBaseValues(0.5f, 0.25f);
    EXPECT_EQ(skin.help.vx, 5);
    EXPECT_EQ(skin.help.vy, 5);
    EXPECT_EQ(skin.help.vf, 4);
    EXPECT_EQ(skin.help.hbwi, 20);
    EXPECT_EQ(skin.help.hbwh, 41);  // not a scaled value
    EXPECT_EQ(skin.gadgets.sliderkw, 10);
    EXPECT_EQ(skin.gadgets.sliderkh, 5);
    EXPECT_EQ(skin.gadgets.masow, 50);
    EXPECT_EQ(skin.gadgets.masoh, 50);
    EXPECT_EQ(skin.gadgets.dfs, 4);
}

TEST_F(SkinBaseTest, ElementSpans) {
    struct Case {
        const char* text;
        const char* name;
        int offset;  // -1: not found
        int span;
    } cases[] = {
        {"<screens a=\"1\"></screens><screen b=\"2\"></screen>", "screen", 25, 23},
        {"<screen></screen>", "screen", 0, 17},
        {"<screen a=\"1\">", "screen", -1, 0},  // no closing text: no element
        {"<screen/>", "screen", -1, 0},
        {"x<screen", "screen", -1, 0},
        {"<help>\n<helpx></helpx></help>", "help", 0, 29},
    };
    for (const Case& c : cases) {
        int span = -5;
        const char* p = SkinBase::findElement(c.text, static_cast<int>(strlen(c.text)), c.name, &span);
        EXPECT_EQ(p ? static_cast<int>(p - c.text) : -1, c.offset) << c.text;
        EXPECT_EQ(span, c.span) << c.text;
    }
}

TEST_F(SkinBaseTest, InstallRegistersTheSkinUnderItsNamedObject) {
    RecordingGuiAdaptor adaptor(context.get(), 640, 920);
    auto* first = new SkinBase(context.get(), &adaptor, "skins");
    first->init();
    first->install();
    EXPECT_EQ(context->getSkin(), first);
    EXPECT_EQ(adaptor.findNamedObject("skinclass"), first);
    ASSERT_NE(context->findNamedData("skinclass"), nullptr);
    EXPECT_EQ(context->findNamedData("skinclass")->getIntValue(), 1);
    EXPECT_EQ(adaptor.findNamedObject("SkinClass"), nullptr);

    auto* second = new SkinBase(context.get(), &adaptor, "skins");
    second->init();
    second->install();
    EXPECT_FALSE(first->isInstalled());
    EXPECT_EQ(adaptor.findNamedObject("skinclass"), second);
    first->release();
    EXPECT_EQ(context->getSkin(), second);
    second->release();
    EXPECT_EQ(context->getSkin(), nullptr);
    EXPECT_EQ(context->findNamedData("skinclass"), nullptr);
}

TEST_F(SkinBaseTest, ImagesResolveAgainstTheInstalledSkinAndStayInside) {
    write("skins/640x920/skin.xml", skinXml("640x920"));
    write("skins/640x920/screens/top.png", "64 32");
    write("pictures/a.png", "10 20");
    RecordingGuiAdaptor adaptor(context.get(), 640, 920);
    auto* skin = new SkinBase(context.get(), &adaptor, "skins");
    skin->init();
    qvFree(skin->readSkinXml(nullptr, nullptr, "mixer"));
    skin->install();

    QvImage* slot = nullptr;
    EXPECT_TRUE(adaptor.replaceImage("[skin]/screens/top.png", &slot));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->getWidth(), 64);
    EXPECT_EQ(std::string(slot->getPath().c_str()), "skins/640x920/screens/top.png");
    EXPECT_TRUE(adaptor.replaceImage("<skin>/screens/top.png", &slot));
    EXPECT_TRUE(adaptor.replaceImage("pictures/a.png", &slot));
    EXPECT_EQ(slot->getHeight(), 20);
    EXPECT_FALSE(adaptor.replaceImage("[skin]/missing.png", &slot));
    EXPECT_EQ(slot, nullptr);
    for (const char* bad : {"[skin]/../640x920/screens/top.png", "/tmp/a.png", "pictures/../pictures/a.png"}) {
        EXPECT_EQ(adaptor.loadImage(bad), nullptr) << bad;
    }
    EXPECT_EQ(adaptor.decoded.size(), 3u);  // the refused paths never reached the decoder

    // The inset: out-of-range values are ignored, 0 clears.
    QvImage* image = adaptor.loadImage("pictures/a.png");
    ASSERT_NE(image, nullptr);
    struct Step {
        float value;
        float inset;
    } steps[] = {{0.15f, 0.15f}, {0.9f, 0.15f}, {0.8f, 0.15f}, {-0.1f, 0.15f}, {0.79f, 0.79f}, {0.0f, 0.0f}};
    for (const Step& s : steps) {
        image->setInset(s.value);
        EXPECT_FLOAT_EQ(image->getInset(), s.inset) << s.value;
    }
    image->release();
    skin->release();
}

TEST_F(SkinBaseTest, CachedImagesAndFontsAreSharedUntilTheLastRelease) {
    write("pictures/a.png", "10 20");
    RecordingGuiAdaptor adaptor(context.get(), 640, 920);
    QvImage* a = adaptor.getCachedImage("pictures/a.png");
    QvImage* b = adaptor.getCachedImage("PICTURES/A.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(adaptor.decoded.size(), 1u);
    a->release();
    EXPECT_EQ(adaptor.cachedImageCount(), 1);
    b->release();
    EXPECT_EQ(adaptor.cachedImageCount(), 0);

    struct Size {
        int asked, made;
    } sizes[] = {{-5, 10}, {5, 10}, {1020, 20}, {-1030, 30}, {12, 12}, {1000, 1000}};
    for (const Size& s : sizes) {
        QvFont* f = adaptor.getFont(s.asked, false);
        EXPECT_EQ(f->getSize(), s.made) << s.asked;
        f->release();
    }
    QvFont* f1 = adaptor.getFont(14, true);
    QvFont* f2 = adaptor.getFont(1014, true);
    QvFont* own = adaptor.getFont(14, false);
    EXPECT_EQ(f1, f2);
    EXPECT_NE(f1, own);
    f1->setScale(2.0f);  // a shared font keeps its size
    EXPECT_EQ(f1->getSize(), 14);
    own->setScale(1.5f);
    EXPECT_EQ(own->getSize(), 21);
    QvFont* copy = adaptor.copyFont(f1);
    EXPECT_FALSE(copy->isCached());
    EXPECT_EQ(copy->getSize(), 14);
    EXPECT_EQ(copy->getStringWidth("abcd"), 28);
    EXPECT_EQ(copy->charsFittingWidth("abcd", 22), 3);
    copy->release();
    own->release();
    f1->release();
    EXPECT_EQ(adaptor.cachedFontCount(), 1);
    QvFont* again = adaptor.getFont(14, true);
    EXPECT_EQ(again, f2);
    again->release();
    f2->release();
    EXPECT_EQ(adaptor.cachedFontCount(), 0);
}

}  // namespace
