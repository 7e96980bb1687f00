#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sound/QssContext.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace {

struct SoftKeys {
    int firstId;
    std::string firstText;
    int secondId;
    std::string secondText;
    bool operator==(const SoftKeys& o) const {
        return firstId == o.firstId && firstText == o.firstText && secondId == o.secondId && secondText == o.secondText;
    }
};

intptr_t recordKeys(void* arg, void*, void*, int32_t c, const char* d, int32_t e, const char* f) {
    static_cast<std::vector<SoftKeys>*>(arg)->push_back({c, d ? d : "", e, f ? f : ""});
    return 0;
}

class StdDialogHooks : public uitest::DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        ASSERT_TRUE(sound.init(context.get()));
        sound.setHostCallback(&recordKeys, &keys);
        adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(context.get(), 320, 460);
        surface = std::make_unique<QvHostSurface>(context.get(), adaptor.get());
        app = new QvWidget(surface.get());
        app->attach();
        app->setBounds(0, 0, 320, 460);
        surface->setApplication(app);
        const char* buttons =
            "<item type=\"button\" name=\"okbutton\" x=\"0\" y=\"0\" w=\"100\" h=\"100\"/>"
            "<item type=\"button\" name=\"cancelbutton\" x=\"100\" y=\"0\" w=\"100\" h=\"100\"/>";
        write("quorvane/gadgets/messagebox/gui.xml", std::string("<dialog sw=\"640\" sh=\"920\">") + buttons +
                                                         "<item type=\"text\" name=\"headingtext\"/></dialog>");
        write("quorvane/gadgets/itemselector/gui.xml",
              std::string("<dialog sw=\"640\" sh=\"920\">") + buttons +
                  "<item type=\"list\" name=\"itemlist\" y=\"200\" w=\"600\" h=\"600\"/></dialog>");
    }
    void TearDown() override {
        surface.reset();
        adaptor.reset();
        DocumentsFixture::TearDown();
    }

    QssContext sound;
    std::vector<SoftKeys> keys;
    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    QvWidget* app = nullptr;
};

class Answer : public IQvAlertResult {
public:
    void alertResult(int, bool confirmed) override { answers.push_back(confirmed); }
    std::vector<bool> answers;
};

class Selection : public IDialogItemSelector {
public:
    void dialogItemSelected(int, int row, const char*) override { rows.push_back(row); }
    std::vector<int> rows;
};

TEST_F(StdDialogHooks, FrameworkDialogsStandOnTheStackAndSetTheirSoftKeys) {
    Answer answer;
    QvDialog_Alert* box = showAlertOkCancel(app, &answer, 1, "T", "M");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(sound.topDialog(), box);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), (SoftKeys{0x7FFF831D, "OK", 0x7FFF831E, "Cancel"}));

    // A selector above offers only its Cancel key, in the first place.
    Selection selection;
    const char* rows[] = {"a", "b"};
    QvDialog_ItemSelector* selector = showItemSelector(app, 2, rows, 2, 0, nullptr, nullptr, &selection);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(sound.topDialog(), selector);
    EXPECT_EQ(sound.openDialogCount(), 2);
    EXPECT_EQ(keys.back(), (SoftKeys{0x7FFF831E, "Cancel", 0, ""}));

    // Closing it gives the box below its keys again; closing the last clears them.
    selector->cancel();
    EXPECT_EQ(selection.rows, std::vector<int>{-1});
    EXPECT_EQ(sound.topDialog(), box);
    EXPECT_EQ(keys.back(), (SoftKeys{0x7FFF831D, "OK", 0x7FFF831E, "Cancel"}));
    box->answer(true);
    EXPECT_EQ(sound.openDialogCount(), 0);
    EXPECT_EQ(keys.back(), (SoftKeys{0, "", 0, ""}));
    EXPECT_EQ(answer.answers, std::vector<bool>{true});
    // A box whose layout is missing answers at once and opens nothing.
    remove((root + "/quorvane/gadgets/messagebox/gui.xml").c_str());
    EXPECT_EQ(showAlertOkCancel(app, &answer, 1, "T", "M"), nullptr);
    EXPECT_EQ(answer.answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(sound.openDialogCount(), 0);
}

TEST_F(StdDialogHooks, TheContextMakesItsRecentFileList) {
    ASSERT_NE(sound.recentFiles(), nullptr);
    EXPECT_EQ(sound.recentFiles()->count(), 0);
    sound.recentFiles()->add("a.mix");
    QssContext other;
    ASSERT_TRUE(other.init(context.get()));
    ASSERT_NE(other.recentFiles(), nullptr);
    EXPECT_STREQ(other.recentFiles()->get(0), "a.mix");
}

}  // namespace
