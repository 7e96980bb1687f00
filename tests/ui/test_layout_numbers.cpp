#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>

#include "tests/ui/UiTestSupport.h"
#include "ui/QvDialog.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"
#include "ui/QvLayoutNumbers.h"

namespace {

using uitest::DocumentsFixture;
using uitest::RecordingGuiAdaptor;

TEST(LayoutNumbers, ReadClampedHoweverManyDigits) {
    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {"12", 12},
        {" -7px", -7},
        {"+5", 5},
        {"055555555555555.1", 1000},                 // the font size a fuzzed layout gave
        {"-99999999999999999999999999999999", -1000},
        {"2147483648", 1000},                        // one past an int
        {"abc", 42},                                 // no number: the fallback
        {"", 42},
        {"-", 42},
        {nullptr, 42},
    };
    for (const Case& c : cases) EXPECT_EQ(qvLayoutNumber(c.text, 42, -1000, 1000), c.want) << (c.text ? c.text : "null");
    EXPECT_EQ(qvLayoutNumber("99999999999", 0, INT_MIN, INT_MAX), INT_MAX);
    EXPECT_EQ(qvLayoutNumber("-99999999999", 0, INT_MIN, INT_MAX), INT_MIN);

    EXPECT_EQ(qvLayoutScale(320, 640), 0.5f);
    EXPECT_EQ(qvLayoutScale(320, 1), kQvLayoutMaxScale);
    EXPECT_EQ(qvLayoutScale(320, 0), 0.0f);
    EXPECT_EQ(qvLayoutScaled(INT_MAX, kQvLayoutMaxScale), kQvLayoutMaxLength);
    EXPECT_EQ(qvLayoutScaled(INT_MIN, kQvLayoutMaxScale), -kQvLayoutMaxLength);
    EXPECT_EQ(qvLayoutScaled(-7, 0.5f), -3);  // truncated toward zero
    EXPECT_EQ(qvLayoutScaledFont(40, 0.5f), 20);
    EXPECT_EQ(qvLayoutScaledFont(INT_MAX, kQvLayoutMaxScale), kQvLayoutMaxFontSize);
    EXPECT_EQ(qvLayoutScaledFont(-40, 1.0f), 0);
}

class LayoutLimits : public DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        adaptor = std::make_unique<RecordingGuiAdaptor>(context.get(), 320, 460);
        surface = std::make_unique<QvHostSurface>(context.get(), adaptor.get());
        app = new QvWidget(surface.get());
        app->attach();
        app->setBounds(0, 0, 320, 460);
        surface->setApplication(app);
    }
    void TearDown() override {
        surface.reset();
        adaptor.reset();
        DocumentsFixture::TearDown();
    }
    QvDialog* load(const char* text) {
        auto* d = new QvDialog(surface.get());
        if (!d->loadLayoutText(app, QvLayoutRequest{}, text, static_cast<int>(strlen(text)), "")) {
            d->release();
            return nullptr;
        }
        app->addChild(d, 0);
        return d;
    }

    std::unique_ptr<RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    QvWidget* app = nullptr;
};

// Numbers past anything a surface can draw reach the gadgets at the bounds, as read and as scaled.
TEST_F(LayoutLimits, BoxesFontsAndRowsStayWithinWhatASurfaceDraws) {
    QvDialog* d = load(R"(<dialog sw="320" sh="460" df="055555555555555.1">
        <item type="text" name="far" x="-99999999999" y="99999999999" w="99999999999" h="-5" text="far"/>
        <item type="button" name="styled" x="0" y="0" w="100" h="40" text="np=m=Go;f=99999999999;"/>
        <item type="list" name="rows" x="0" y="0" w="100" h="100" rowh="99999999999"/>
        <item type="slider" name="steps" x="0" y="0" w="100" h="40" value="99999999999"/>
    </dialog>)");
    ASSERT_NE(d, nullptr);
    QvGadget* far = d->findGadget("far");
    EXPECT_EQ(far->getX(), -kQvLayoutMaxLength);
    EXPECT_EQ(far->getY(), kQvLayoutMaxLength);
    EXPECT_EQ(far->getWidth(), kQvLayoutMaxLength);
    EXPECT_EQ(far->getHeight(), 0);
    EXPECT_EQ(far->getFontSize(), kQvLayoutMaxFontSize);
    EXPECT_EQ(d->findGadget("styled")->getFontSize(), kQvLayoutMaxFontSize);
    EXPECT_EQ(asList(d->findGadget("rows"))->getRowHeight(), kQvLayoutMaxLength);
    EXPECT_EQ(d->findSlider("steps")->getSteps(), kQvLayoutMaxLength);

    // A design size of one pixel scales by the largest factor, not by the surface's length.
    d = load(R"(<dialog sw="1" sh="1"><item type="text" name="t" x="1" y="1" w="2" h="3" fs="20"/></dialog>)");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getScaleX(), kQvLayoutMaxScale);
    EXPECT_EQ(d->getWidth(), 64);
    QvGadget* t = d->findGadget("t");
    EXPECT_EQ(t->getX(), 64);
    EXPECT_EQ(t->getWidth(), 128);
    EXPECT_EQ(t->getHeight(), 192);
    EXPECT_EQ(t->getFontSize(), kQvLayoutMaxFontSize);  // 20 x 64 would be 1280
    // A size set by the program scales within the same bounds.
    d->setSize(kQvLayoutMaxLength, kQvLayoutMaxLength);
    EXPECT_EQ(d->getScaleX(), kQvLayoutMaxScale);
    EXPECT_EQ(t->getWidth(), 128);
    EXPECT_EQ(t->getFontSize(), kQvLayoutMaxFontSize);
}

}  // namespace
