// The piece editor's envelope gadget: the pointer draws the envelope point by point, each point one undoable
// edit of the document; the gadget's box maps onto 0..100 % and 127..0.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "editors/QvGadget_OmbrileEnvelopeEditor.h"
#include "piece/OmbrileFile.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGraphics.h"
#include "ui/QvSkin.h"

namespace {

// Every outline the gadget draws.
class OutlineRecorder : public QvGraphicsContext_None {
public:
    void drawRect(int, int, QvColour colour, int, int, int thickness) override {
        outlines.push_back(colour);
        thicknesses.push_back(thickness);
    }
    std::vector<QvColour> outlines;
    std::vector<int> thicknesses;
};

class Observer : public IOmbrileEnvelopeParameterChanged_Observer {
public:
    void onEnvelopeParameterChanged(void* parameter) override { heard.push_back(parameter); }
    std::vector<void*> heard;
};

class FocusSkin : public QvSkin {
public:
    using QvSkin::QvSkin;
    intptr_t query(int code, intptr_t) override {
        if (code == QV_SKIN_QUERY_LOADED) return loaded;
        if (code == QV_SKIN_QUERY_FOCUS_COLOUR) return 0x00123456;
        return 0;
    }
    int loaded = 1;
};

constexpr int kX = 10, kY = 40, kW = 300, kH = 200;

class EnvelopeGadget : public edtest::EditorHarness {
protected:
    void SetUp() override {
        EditorHarness::SetUp();
        static const char kLayout[] = "<dialog sw=\"320\" sh=\"460\"></dialog>";
        host = new QvDialog(surface());
        QvLayoutRequest request;
        ASSERT_TRUE(host->loadLayoutText(app(), request, kLayout, static_cast<int>(std::strlen(kLayout)), ""));
        host->showFocused(app());
        // The voice's volume envelope: "Envelope", every point 127.
        volume = document.objectByType(7)->instanceAt(1)->parameterInstanceById(70);
        ASSERT_NE(volume, nullptr);
        ASSERT_TRUE(volume->hasEnvelope());
    }
    void TearDown() override {
        if (host) host->close();
        settle();
        EditorHarness::TearDown();
    }

    QvGadget_OmbrileEnvelopeEditor* make(int w = kW, int h = kH) {
        QvEnvelopeEditorRequest r;
        r.parent = host;
        r.parameter = volume;
        r.fontSize = 24;
        r.x = kX;
        r.y = kY;
        r.width = w;
        r.height = h;
        r.observer = &observer;
        return createEnvelopeEditorGadget(r);
    }
    int actions() { return document.getUndoManager().getCount(); }
    // Surface coordinates of a point of the gadget's box, as fractions of its size.
    juce::Point<int> at(QvGadget* g, float fx, float fy) { return gadgetPoint(g, fx, fy); }
    void dragTo(juce::Point<int> p) {
        component->mouseDrag(mouse(static_cast<float>(p.x), static_cast<float>(p.y), true, true));
    }

    Ombrile_File document{nullptr, nullptr, 0};
    Ombrile_File_ParameterInstance* volume = nullptr;
    QvDialog* host = nullptr;
    Observer observer;
};

TEST_F(EnvelopeGadget, AClickSetsOnePointFromTheHeightAsOneUndoStep) {
    QvGadget_OmbrileEnvelopeEditor* g = make();
    ASSERT_NE(g, nullptr);
    auto p = at(g, 0.0f, 0.75f);
    click(p.x, p.y);
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(0), 31.75);
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(1), 127.0);
    ASSERT_EQ(actions(), 1);
    EXPECT_STREQ(document.getUndoManager().descriptionAt(0), "Set Envelope");
    EXPECT_EQ(observer.heard, std::vector<void*>{volume});
    EXPECT_TRUE(g->hasFocus());
    ASSERT_TRUE(document.undo());
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(0), 127.0);
}

TEST_F(EnvelopeGadget, ADragSetsEveryPointItPassesAndStopsAtTheEnds) {
    QvGadget_OmbrileEnvelopeEditor* g = make();
    ASSERT_NE(g, nullptr);
    // Down at 80 %, a quarter down, then one drag back to 20 %.
    press(at(g, 0.8f, 0.25f).x, at(g, 0.8f, 0.25f).y);
    ASSERT_EQ(actions(), 1);
    dragTo(at(g, 0.2f, 0.25f));
    EXPECT_EQ(actions(), 1 + 61);
    release(at(g, 0.2f, 0.25f).x, at(g, 0.2f, 0.25f).y, true);
    for (int i = 0; i <= 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(volume->envelopeValueAt(i), i >= 20 && i <= 80 ? 95.25 : 127.0);
    }
    EXPECT_EQ(observer.heard.size(), 2u);

    // Past the right edge, and below the bottom: point 100 at 0, and no further.
    const int before = actions();
    press(at(g, 0.9f, 0.5f).x, at(g, 0.9f, 0.5f).y);
    dragTo({g->surfaceOrigin().x + kW + 8, g->surfaceOrigin().y + kH + 30});
    EXPECT_EQ(actions() - before, 1 + 11);
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(100), 0.0);
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(89), 127.0);
}

TEST_F(EnvelopeGadget, AGadgetWithoutWidthOrHeightChangesNoPoint) {
    struct Case {
        int w, h;
    } cases[] = {{0, kH}, {kW, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        QvGadget_OmbrileEnvelopeEditor* g = make(c.w, c.h);
        ASSERT_NE(g, nullptr);
        QvMouseEvent e;
        e.x = 5;
        e.y = 5;
        EXPECT_TRUE(g->mouseDown(e));
        e.x = 200;
        g->mouseDrag(e);
        EXPECT_EQ(actions(), 0);
        for (int i = 0; i <= 100; ++i) ASSERT_DOUBLE_EQ(volume->envelopeValueAt(i), 127.0) << i;
    }
}

TEST_F(EnvelopeGadget, TypeAndProperties) {
    QvEnvelopeEditorCreate r;
    r.flags = 1;
    r.owner = host;
    r.parameter = volume;
    r.value = 9;
    r.width = 100;
    r.height = 50;
    r.fontSize = 24;
    r.extra[0] = 320;
    r.extra[1] = 80;
    r.extra[2] = 160;
    QvGadget_OmbrileEnvelopeEditor* g = QvGadget_OmbrileEnvelopeEditor::create(surface(), r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getType(), 17);
    EXPECT_EQ(g->getParent(), host);
    const std::pair<int, intptr_t> properties[] = {{2, 9},  {4, 24}, {64, 24}, {8, 80}, {16, 160},
                                                   {32, 320}, {0, 0}, {1, 0},  {3, 0},  {128, 0}};
    for (const auto& [code, want] : properties) EXPECT_EQ(g->getProperty(code), want) << code;
    // Without flag bits 0 and 1 the value is not taken.
    r.flags = 0;
    QvGadget_OmbrileEnvelopeEditor* plain = QvGadget_OmbrileEnvelopeEditor::create(surface(), r);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getProperty(2), 0);
}

TEST_F(EnvelopeGadget, TheBorderShowsTheFocusInTheSkinsColour) {
    QvGadget_OmbrileEnvelopeEditor* plain = make();
    ASSERT_NE(plain, nullptr);
    OutlineRecorder unfocused;
    plain->paint(&unfocused);
    EXPECT_EQ(unfocused.outlines, std::vector<QvColour>{0});
    plain->grabFocus();
    OutlineRecorder focused;
    plain->paint(&focused);
    EXPECT_EQ(focused.outlines, std::vector<QvColour>{0xFF0000});
    EXPECT_EQ(focused.thicknesses, std::vector<int>{1});

    // A skin whose settings were read gives its colour; one that was not read leaves the default.
    struct Case {
        int loaded;
        QvColour want;
    } cases[] = {{1, 0x123456}, {0, 0xFF0000}};
    for (const Case& c : cases) {
        FocusSkin skin(context.get());
        skin.loaded = c.loaded;
        skin.install();
        QvGadget_OmbrileEnvelopeEditor* g = make();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->focusColour(), c.want);
        skin.uninstall();
    }
}

TEST_F(EnvelopeGadget, ReferencePictureOfARampFocused) {
    QvGadget_OmbrileEnvelopeEditor* g = make();
    ASSERT_NE(g, nullptr);
    for (int i = 0; i <= 100; ++i) volume->setEnvelopeValueAt(i, i * 127.0 / 100.0);
    g->grabFocus();
    advance(1);
    expectMatchesReference(snapshot(), "envelope_gadget_ramp");
}

}  // namespace
