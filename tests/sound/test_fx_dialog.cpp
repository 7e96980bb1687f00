#include <gtest/gtest.h>

#include <memory>

#include "sound/QssContext.h"
#include "sound/QssFxDialog.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/StringResource.h"

namespace {

class SoftKeyDialog : public QssFxDialog {
public:
    explicit SoftKeyDialog(QvHostSurface* s) : QssFxDialog(s) {}
    void setUpHostSoftKeys() override { ++setups; }
    int setups = 0;
};

class FxDialogs : public uitest::DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        ASSERT_TRUE(sound.init(context.get()));
        adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(context.get(), 320, 460);
        surface = std::make_unique<QvHostSurface>(context.get(), adaptor.get());
        auto* app = new QvWidget(surface.get());
        app->attach();
        app->setBounds(0, 0, 320, 460);
        surface->setApplication(app);
        write("fx/gui.xml",
              "<dialog sw=\"640\" sh=\"920\"><item type=\"button\" name=\"okbutton\" x=\"0\" y=\"0\" w=\"100\" "
              "h=\"100\"/></dialog>");
    }
    void TearDown() override {
        surface.reset();
        adaptor.reset();
        DocumentsFixture::TearDown();
    }
    SoftKeyDialog* open() {
        auto* d = new SoftKeyDialog(surface.get());
        d->initWidget();
        surface->getApplication()->addChild(d, 0);  // the effect editor's page
        return d;
    }

    QssContext sound;
    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QvHostSurface> surface;
};

TEST_F(FxDialogs, ALoadedEditorStandsOnTheDialogStackUntilItCloses) {
    SoftKeyDialog* lower = open();
    ASSERT_TRUE(lower->loadLayout(nullptr, "fx/gui.xml"));
    EXPECT_EQ(sound.topDialog(), lower);
    // A page of the effect editor: no popup, and hidden until the editor shows it.
    EXPECT_FALSE(lower->isPopup());
    EXPECT_FALSE(lower->isVisible());
    EXPECT_STREQ(lower->getName(), "QvDialog");
    EXPECT_EQ(lower->getWidth(), 320);
    EXPECT_EQ(lower->findButton("okbutton")->getWidth(), 50);
    lower->showFocused(surface->getApplication());
    EXPECT_TRUE(lower->isVisible());
    EXPECT_TRUE(lower->findButton("okbutton")->hasFocus());
    EXPECT_EQ(lower->setups, 0);  // the effect editor keeps the soft keys

    SoftKeyDialog* upper = open();
    EXPECT_FALSE(upper->loadLayout(nullptr, "fx/none.xml"));
    EXPECT_EQ(sound.openDialogCount(), 1);  // a failed load stays off the stack
    ASSERT_TRUE(upper->loadLayout(nullptr, "fx/gui.xml"));
    ASSERT_TRUE(upper->loadLayout(nullptr, "fx/gui.xml"));  // loading again does not stack it twice
    EXPECT_EQ(sound.openDialogCount(), 2);
    upper->close();
    EXPECT_EQ(sound.topDialog(), lower);
    EXPECT_EQ(lower->setups, 1);
    lower->close();
    EXPECT_EQ(sound.topDialog(), nullptr);
    surface->tick();  // nothing is due yet: the releases wait their 10 ms
    EXPECT_EQ(sound.openDialogCount(), 0);
}

TEST_F(FxDialogs, ADialogReleasedWithoutClosingLeavesTheStack) {
    SoftKeyDialog* d = open();
    ASSERT_TRUE(d->loadLayout(nullptr, "fx/gui.xml"));
    surface->getApplication()->removeChild(d);
    d->release();
    EXPECT_EQ(sound.openDialogCount(), 0);
}

TEST_F(FxDialogs, TheContextDeletesItsCatalogue) {
    auto* first = new StringResource();
    sound.setStrings(first);
    sound.setStrings(first);  // the same one again is kept
    EXPECT_EQ(sound.getStrings(), first);
    sound.setStrings(new StringResource());  // the first goes now, the second with the context
    EXPECT_NE(sound.getStrings(), first);
}

}  // namespace
