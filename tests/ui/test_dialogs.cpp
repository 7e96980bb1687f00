#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "tests/ui/GuiHarness.h"
#include "ui/QvDialog.h"
#include "ui/QvKeys.h"
#include "ui/QvGadgetList.h"
#include "ui/QvSkin.h"
#include "ui/StringResource.h"

namespace {

using uitest::GuiHarness;

// What the handlers of a test saw.
struct Calls {
    std::vector<std::string> seen;
    int ok = 0;
    QvDialog* closeOnOk = nullptr;
};

void onOk(QvGadget*, void* context, int, int) {
    auto* calls = static_cast<Calls*>(context);
    ++calls->ok;
    if (calls->closeOnOk) calls->closeOnOk->close();
}

void record(QvGadget* g, void* context, int a, int b) {
    static_cast<Calls*>(context)->seen.push_back(std::string(g->getName()) + " " + std::to_string(a) + " " +
                                                 std::to_string(b));
}

// A dialog that writes its notifications down and tells when it goes.
class RecordingDialog : public QvDialog {
public:
    RecordingDialog(QvHostSurface* s, bool* gone) : QvDialog(s), gone(gone) {}
    ~RecordingDialog() override {
        if (gone) *gone = true;
    }
    void onGadgetPressed(QvWidget* w) override { seen.push_back(std::string("pressed ") + static_cast<QvGadget*>(w)->getName()); }
    void onSliderMoved(QvGadget* g, int p) override { seen.push_back(std::string("moved ") + g->getName() + " " + std::to_string(p)); }
    void handleGadgetEvent(QvGadget* g, int code) override {
        seen.push_back(std::string("event ") + g->getName() + " " + std::to_string(code));
    }
    void setUpHostSoftKeys() override { ++softKeys; }
    std::vector<std::string> seen;
    bool* gone;
    int softKeys = 0;
};

class Dialogs : public GuiHarness {
protected:
    void SetUp() override {
        GuiHarness::SetUp();
        setSurfaceSize(320, 460);
    }
    juce::KeyPress shiftTab() const { return juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0); }
    bool softKey(uint32_t code) { return surface()->dispatchKey(code, 0); }
};

TEST_F(Dialogs, TheLoaderScalesBindsAndFindsByKind) {
    Calls calls;
    QvDialog* d = openDialog("t/gui.xml", {{"OKButton", onOk}}, &calls);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getWidth(), 320);
    EXPECT_EQ(d->getHeight(), 460);

    // 640 x 920 on 320 x 460: every box and font halves.
    struct Box {
        const char* name;
        int x, y, w, h, font;
    } boxes[] = {
        {"title", 10, 5, 300, 30, 20},      // its own fs 40
        {"okbutton", 10, 50, 100, 40, 16},  // the dialog's df 32
        {"volume", 10, 150, 300, 30, 16},
        {"pan", 10, 190, 60, 60, 16},
    };
    for (const Box& b : boxes) {
        QvGadget* g = d->findGadget(b.name);
        ASSERT_NE(g, nullptr) << b.name;
        EXPECT_EQ(g->getX(), b.x) << b.name;
        EXPECT_EQ(g->getY(), b.y) << b.name;
        EXPECT_EQ(g->getWidth(), b.w) << b.name;
        EXPECT_EQ(g->getHeight(), b.h) << b.name;
        EXPECT_EQ(g->getFontSize(), b.font) << b.name;
    }
    EXPECT_EQ(d->findSlider("volume")->getSteps(), 100);  // value 1
    EXPECT_EQ(d->findSlider("pan")->getSteps(), 64);
    EXPECT_STREQ(d->findText("title")->getText(), "Settings");
    EXPECT_STREQ(d->findButton("okbutton")->getText(), "OK");

    // Names bind ignoring case; lookups compare exactly and by kind.
    for (const char* name : {"loop", "entry", "rows", "volume"}) ASSERT_NE(d->findGadget(name), nullptr) << name;
    EXPECT_EQ(d->findGadget("rows")->getKind(), QvGadgetKind::List);
    struct Lookup {
        const char* what;
        QvGadget* got;
        QvGadget* want;
    } lookups[] = {
        {"findGadget compares exactly", d->findGadget("OKButton"), nullptr},
        {"findButton of a check box", d->findButton("loop"), nullptr},
        {"findCheckbox", d->findCheckbox("loop"), d->findGadget("loop")},
        {"findText of an edit text", d->findText("entry"), nullptr},
        {"findEditText", d->findEditText("entry"), d->findGadget("entry")},
        {"findList", d->findList("rows"), d->findGadget("rows")},
        {"findList of a slider", d->findList("volume", 1), nullptr},
        {"findList of no gadget", d->findList("nothing"), nullptr},
        {"findGadget by text", d->findGadget("Loop", true), d->findGadget("loop")},
    };
    for (const Lookup& l : lookups) EXPECT_EQ(l.got, l.want) << l.what;
    // Gadgets keep their layout order.
    ASSERT_EQ(d->getGadgetCount(), 12);
    EXPECT_STREQ(d->getGadget(1)->getName(), "okbutton");
    EXPECT_STREQ(d->getGadget(11)->getName(), "area");
    EXPECT_EQ(d->getGadget(12), nullptr);

    clickGadget(d, "okbutton");
    EXPECT_EQ(calls.ok, 1);
    key(juce::KeyPress::tabKey);
    EXPECT_TRUE(d->findCheckbox("loop", 0)->hasFocus());  // past the hidden button
}

TEST_F(Dialogs, LayoutsThatCannotBeReadGiveFalse) {
    copyTestData();
    // The refused paths name the layout that loads as "t/gui.xml", so only the refusal can fail them: out of
    // the Documents folder and back in, through a folder and back, and the absolute path of the file.
    const std::string refused[] = {"../" + uitest::fs::path(root).filename().string() + "/t/gui.xml",
                                   "t/../t/gui.xml", root + "/t/gui.xml"};
    for (const std::string& path : refused) {
        ASSERT_TRUE(uitest::fs::exists(uitest::fs::path(root) / path)) << path;
        EXPECT_EQ(openDialog(path.c_str()), nullptr) << path;
    }
    for (const char* path : {"missing/gui.xml", "bad/gui.xml", "form/gui.xml", ""})
        EXPECT_EQ(openDialog(path), nullptr) << path;

    // A catalogue outside the layout's folder is never read: its texts look up as empty.
    QvDialog* d = openDialog("escape/gui.xml");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->findText("title")->getText(), "");
    EXPECT_STREQ(d->findButton("okbutton")->getText(), "");
}

TEST_F(Dialogs, UnboundGadgetsReachTheirDialog) {
    auto* rd = new RecordingDialog(surface(), nullptr);
    Calls calls;
    QvDialog* d = openDialog("t/gui.xml", {{"volume", record}}, &calls, rd);
    ASSERT_EQ(d, rd);
    EXPECT_EQ(rd->softKeys, 1);  // a popup takes the soft keys when it shows
    clickGadget(d, "plain");
    clickGadget(d, "loop");
    EXPECT_EQ(d->findCheckbox("loop")->isTicked(), 1);

    // A drag calls the bound handler with each new position; a position set by the program does not.
    dragGadget(d, "volume", 0.1f, 0.9f);
    ASSERT_FALSE(calls.seen.empty());
    EXPECT_EQ(calls.seen.back(), "volume " + std::to_string(d->findSlider("volume")->getPosition()) + " 0");
    EXPECT_GT(d->findSlider("volume")->getPosition(), 80);
    calls.seen.clear();
    gadgetSetPosition(d->findSlider("volume"), 10);
    EXPECT_EQ(gadgetGetPosition(d->findSlider("volume")), 10);
    d->findCheckbox("loop")->setChecked(0);
    EXPECT_TRUE(calls.seen.empty());

    // The knob is unbound: its moves go to the dialog.
    d->focusGadget(d->findSlider("pan"));
    key(juce::KeyPress::upKey);
    EXPECT_EQ(rd->seen, (std::vector<std::string>{"pressed plain", "pressed loop", "moved pan 1"}));
}

std::vector<std::vector<std::string>> gLaunched;

// A url= button opens its link through the launcher, once a press, and its dialog hears nothing of it.
TEST_F(Dialogs, ALinkButtonOpensItsLink) {
    gLaunched.clear();
    qvSetLaunchHook([](const std::vector<std::string>& argv) {
        gLaunched.push_back(argv);
        return 0;
    });
    const std::string text = R"(<dialog sw="320" sh="460">
        <item type="button" name="web" x="10" y="10" w="100" h="50" text="np=m=Web;url=/mix/42;"/>
        <item type="button" name="plain" x="10" y="100" w="100" h="50" text="Plain"/></dialog>)";
    auto* rd = new RecordingDialog(surface(), nullptr);
    QvLayoutRequest request;
    ASSERT_TRUE(rd->loadLayoutText(app(), request, text.c_str(), static_cast<int>(text.size()), ""));
    rd->showFocused(app());
    clickGadget(rd, "web");
    clickGadget(rd, "plain");
    qvSetLaunchHook(nullptr);
    const std::vector<std::vector<std::string>> want{{"xdg-open", std::string("https://") + kQvHostMixes + "/mix/42"}};
    EXPECT_EQ(gLaunched, want);
    EXPECT_EQ(rd->seen, std::vector<std::string>{"pressed plain"});
}

// What the button's handler saw, and whether the button was long pressed each time.
struct Presses {
    std::vector<bool> longs;
};

void onPlain(QvGadget* g, void* context, int, int) {
    static_cast<Presses*>(context)->longs.push_back(static_cast<QvGadget_Button*>(g)->wasLongPress());
}

TEST_F(Dialogs, ALongPressFiresWhileTheButtonIsHeld) {
    Presses presses;
    QvDialog* d = openDialog("t/gui.xml", {{"plain", onPlain}}, &presses);
    ASSERT_NE(d, nullptr);
    QvGadget_Button* b = d->findButton("plain");
    auto at = gadgetPoint(b);
    holdGadget(d, "plain", 600);
    EXPECT_EQ(presses.longs, std::vector<bool>{false});  // not enabled: pressed on release
    b->enableLongPress();
    struct Case {
        int heldMs;
        std::vector<bool> whileHeld, afterRelease;
    } cases[] = {
        {499, {}, {false}},      // released in time: a short press, and the timer finds it up
        {500, {true}, {true}},   // the timer presses it while it is still down; the release adds nothing
        {2000, {true}, {true}},
    };
    for (const Case& c : cases) {
        presses.longs.clear();
        press(at.x, at.y);
        advance(c.heldMs);
        EXPECT_EQ(presses.longs, c.whileHeld) << c.heldMs << " ms";
        release(at.x, at.y);
        advance(QvGadget_Button::kLongPressMs);
        EXPECT_EQ(presses.longs, c.afterRelease) << c.heldMs << " ms";
    }
    // A second press soon after a short one is not cut short by the first one's timer.
    presses.longs.clear();
    press(at.x, at.y);
    advance(300);
    release(at.x, at.y);
    press(at.x, at.y);
    advance(300);  // the first press's timer is due now
    EXPECT_EQ(presses.longs, std::vector<bool>{false});
    advance(200);
    EXPECT_EQ(presses.longs, (std::vector<bool>{false, true}));
    release(at.x, at.y);
}

TEST_F(Dialogs, ButtonsTakeTheirTextByCatalogueId) {
    StringResource shared;
    const char kShared[] = "rv_420 \"Play\"\nrv_419 \"Not this\"\n";
    shared.loadText(kShared, static_cast<int>(strlen(kShared)));
    QvNda* entry = context->addNamedData(QvDialog::kTextCatalogue, &shared, 0);
    ASSERT_NE(entry, nullptr);
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget_Button* ok = d->findButton("okbutton");
    struct Case {
        QvGadget* gadget;
        int id;
        bool taken;
        const char* text;
    } cases[] = {
        {ok, 419, true, "Stop"},                   // the layout's own catalogue first
        {ok, 420, true, "Play"},                   // then the shared one
        {ok, 421, false, "Play"},                  // in neither: the label stays
        {d->findGadget("title"), 419, false, "Settings"},  // texts keep the base form
        {d->findGadget("volume"), 419, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.gadget->setTextById(c.id), c.taken) << c.gadget->getName() << " " << c.id;
        EXPECT_STREQ(c.gadget->getText(), c.text) << c.gadget->getName() << " " << c.id;
    }
    entry->release();
    EXPECT_FALSE(ok->setTextById(420));
}

TEST_F(Dialogs, KeysMoveTheFocusActivateAndCancel) {
    Calls calls;
    QvDialog* d = openDialog("t/gui.xml", {{"okbutton", onOk}, {"cancelbutton", record}, {"entry", record}}, &calls);
    ASSERT_NE(d, nullptr);
    QvGadget* ok = d->findGadget("okbutton");
    EXPECT_TRUE(ok->hasFocus());  // the first gadget that takes the focus
    EXPECT_EQ(d->focusGadget(d->findGadget("hiddenbutton")), QvDialog::kAbsent);
    EXPECT_EQ(d->focusGadget(d->findGadget("title")), QvDialog::kAbsent);  // texts take none
    EXPECT_EQ(d->focusGadget(nullptr), QvDialog::kAbsent);

    // Focus order with hidden gadgets skipped; Shift+Tab and Up step back; the plain slider leaves Up and
    // Down to the navigation, the knob keeps them.
    struct Step {
        juce::KeyPress key;
        const char* focused;
    } steps[] = {
        {juce::KeyPress(juce::KeyPress::tabKey), "loop"},     {juce::KeyPress(juce::KeyPress::downKey), "cancelbutton"},
        {juce::KeyPress(juce::KeyPress::tabKey), "plain"},    {juce::KeyPress(juce::KeyPress::tabKey), "volume"},
        {juce::KeyPress(juce::KeyPress::downKey), "pan"},     {juce::KeyPress(juce::KeyPress::downKey), "pan"},
        {juce::KeyPress(juce::KeyPress::tabKey), "rows"},     {juce::KeyPress(juce::KeyPress::tabKey), "entry"},
        {juce::KeyPress(juce::KeyPress::tabKey), "okbutton"}, {shiftTab(), "entry"},
        {juce::KeyPress(juce::KeyPress::upKey), "rows"},
    };
    for (const Step& s : steps) {
        key(s.key);
        QvGadget* f = d->getFocusedGadget();
        ASSERT_NE(f, nullptr) << "after " << s.key.getTextDescription();
        EXPECT_STREQ(f->getName(), s.focused) << "after " << s.key.getTextDescription();
    }
    EXPECT_EQ(d->findSlider("pan")->getPosition(), 0);  // Down at the bottom stays there

    d->focusGadget(static_cast<QvGadget*>(ok));
    key(juce::KeyPress(juce::KeyPress::returnKey));
    key(juce::KeyPress(0, juce::ModifierKeys(), ' '));
    EXPECT_EQ(calls.ok, 2);
    key(juce::KeyPress(juce::KeyPress::escapeKey));
    softKey(QV_KEY_SOFT_CANCEL);
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"cancelbutton 0 0", "cancelbutton 0 0"}));
    softKey(QV_KEY_SOFT_OK);
    EXPECT_EQ(calls.ok, 3);

    // A hidden cancel button is not pressed and the key goes on unconsumed.
    d->hideGadget("cancelbutton");
    EXPECT_FALSE(d->handleEvent(std::make_unique<QvKeyEvent>(QvKeyEvent{QV_KEY_ESCAPE, 0, d}).get()));
    EXPECT_FALSE(d->handleEvent(std::make_unique<QvKeyEvent>(QvKeyEvent{QV_KEY_PAGE_DOWN, 0, d}).get()));
    EXPECT_EQ(calls.seen.size(), 2u);

    // The focus comes back to the remembered gadget; a disabled one takes none.
    d->focusGadget(d->findGadget("plain"));
    surface()->setFocusedWidget(nullptr);
    EXPECT_TRUE(d->focusFirstGadget());
    EXPECT_TRUE(d->findGadget("plain")->hasFocus());
    d->disableGadget("plain");
    EXPECT_FALSE(d->findGadget("plain")->hasFocus());
    EXPECT_EQ(d->focusGadget(d->findGadget("plain")), QvDialog::kAbsent);
    d->enableGadget("plain");
    EXPECT_EQ(d->focusGadget(d->findGadget("plain")), 0);
}

class GreenFocusSkin : public QvSkin {
public:
    using QvSkin::QvSkin;
    intptr_t query(int code, intptr_t) override { return code == QV_SKIN_QUERY_FOCUS_COLOUR ? 0x0000FF00 : 0; }
};

TEST_F(Dialogs, TheFocusFrameIsInTheSkinsColourAndTheKeysOutliveAHiddenFocus) {
    GreenFocusSkin skin(context.get());
    skin.install();
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget* ok = d->findGadget("okbutton");
    ASSERT_TRUE(ok->hasFocus());
    auto edge = gadgetPoint(ok, 0.0f, 0.5f);
    juce::Image picture = snapshot();
    EXPECT_EQ(picture.getPixelAt(edge.x, edge.y).getARGB(), 0xFF00FF00u);
    d->focusGadget(d->findGadget("cancelbutton"));
    EXPECT_NE(snapshot().getPixelAt(edge.x, edge.y).getARGB(), 0xFF00FF00u);

    // Hiding or disabling the focused gadget leaves the keys with the dialog.
    d->hideGadget("cancelbutton");
    key(juce::KeyPress::tabKey);
    EXPECT_STREQ(d->getFocusedGadget()->getName(), "okbutton");
    d->disableGadget("okbutton");
    key(juce::KeyPress::tabKey);
    EXPECT_STREQ(d->getFocusedGadget()->getName(), "loop");
    skin.uninstall();
}

TEST_F(Dialogs, EditTextCommitsOnceAndReportsAnUncommittedChangeOnLeaving) {
    Calls calls;
    QvDialog* d = openDialog("t/gui.xml", {{"entry", record}}, &calls);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "entry");
    type("ab");
    key(juce::KeyPress(juce::KeyPress::backspaceKey));
    type(" c");
    EXPECT_STREQ(d->findEditText("entry")->getText(), "initiala c");
    key(juce::KeyPress(juce::KeyPress::returnKey));
    key(juce::KeyPress(juce::KeyPress::tabKey));  // nothing changed since the commit
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"entry 32052 0"}));

    calls.seen.clear();
    d->focusGadget(d->findGadget("entry"));
    type("x");
    key(juce::KeyPress(juce::KeyPress::tabKey));
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"entry 32053 0"}));
}

TEST_F(Dialogs, EditTextEditsAtItsCaret) {
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget_EditText* entry = d->findEditText("entry");
    entry->setText("abc");
    EXPECT_EQ(entry->getCaret(), 3);  // a new text puts the caret at its end
    ASSERT_EQ(d->focusGadget(entry), 0);
    const juce::KeyPress home(juce::KeyPress::homeKey), end(juce::KeyPress::endKey), left(juce::KeyPress::leftKey),
        right(juce::KeyPress::rightKey), del(juce::KeyPress::deleteKey), back(juce::KeyPress::backspaceKey);
    struct Step {
        juce::KeyPress key;  // or the typed text
        const char* typed;
        const char* text;
        int caret;
    } steps[] = {
        {home, nullptr, "abc", 0},
        {left, nullptr, "abc", 0},   // nothing left of the start
        {back, nullptr, "abc", 0},   // nor to take away there
        {{}, "x", "xabc", 1},        // in at the caret
        {right, nullptr, "xabc", 2},
        {del, nullptr, "xac", 2},    // the character after the caret
        {back, nullptr, "xc", 1},    // the one before it
        {{}, "\xC3\xA9", "x\xC3\xA9" "c", 2},  // a character of two bytes is one step
        {left, nullptr, "x\xC3\xA9" "c", 1},
        {del, nullptr, "xc", 1},
        {end, nullptr, "xc", 2},
        {right, nullptr, "xc", 2},   // nothing past the end
        {del, nullptr, "xc", 2},
        {{}, "yz", "xcyz", 4},
    };
    for (const Step& st : steps) {
        if (st.typed) type(st.typed);
        else EXPECT_TRUE(key(st.key));
        const std::string what = st.typed ? std::string("typing ") + st.typed : st.key.getTextDescription().toStdString();
        EXPECT_STREQ(entry->getText(), st.text) << what;
        EXPECT_EQ(entry->getCaret(), st.caret) << what;
    }
    // Up and Down stay with the dialog's navigation.
    key(juce::KeyPress::downKey);
    EXPECT_FALSE(entry->hasFocus());
}

TEST_F(Dialogs, EditTextKeepsToItsLimits) {
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget_EditText* entry = d->findEditText("entry");
    entry->setMaxChars(5);
    entry->setText("abcdefg");  // cut to the limit
    EXPECT_STREQ(entry->getText(), "abcde");
    ASSERT_EQ(d->focusGadget(entry), 0);
    key(juce::KeyPress::homeKey);
    type("x");  // at the limit nothing goes in, wherever the caret is
    EXPECT_STREQ(entry->getText(), "abcde");
    key(juce::KeyPress::deleteKey);
    type("\xE2\x82\xACxy");
    EXPECT_STREQ(entry->getText(), "\xE2\x82\xAC" "bcde");
    EXPECT_EQ(entry->getCaret(), 1);
    entry->setMaxChars(3);  // the text is cut and the caret stays inside it
    EXPECT_STREQ(entry->getText(), "\xE2\x82\xAC" "bc");
    entry->setMaxChars(-1);
    // Only printable characters: the window's keys never give others, a program's key events might.
    entry->setCaret(99);
    EXPECT_EQ(entry->getCaret(), 3);
    for (uint32_t cp : {0x07u, 0x0Au, 0x7Fu, 0x85u, 0xD800u, 0x110000u}) {
        EXPECT_TRUE(surface()->dispatchKey(QV_KEY_CHARACTER, static_cast<intptr_t>(cp))) << cp;
        EXPECT_FALSE(QvGadget_EditText::isTypable(cp)) << cp;
    }
    EXPECT_STREQ(entry->getText(), "\xE2\x82\xAC" "bc");
    surface()->dispatchKey(QV_KEY_CHARACTER, 0x1F3B5);
    EXPECT_STREQ(entry->getText(), "\xE2\x82\xAC" "bc\xF0\x9F\x8E\xB5");
}

TEST_F(Dialogs, TheCaretBlinksOnTheSurfacesTickWhileFocused) {
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget_EditText* entry = d->findEditText("entry");
    entry->setText("abc");
    // The caret's place: just right of the text, half way down.
    QvFont* font = component->getGuiAdaptor()->getFont(entry->getFontSize(), true);
    const QvPoint o = entry->surfaceOrigin();
    const int cx = o.x + 4 + font->getStringWidth("abc") + 1, cy = o.y + entry->getHeight() / 2;
    font->release();
    auto caretLit = [&] { return snapshot().getPixelAt(cx, cy).getBrightness() > 0.8f; };
    EXPECT_FALSE(entry->isCaretShown());  // not focused
    EXPECT_FALSE(caretLit());
    ASSERT_EQ(d->focusGadget(entry), 0);
    const bool shown[] = {true, false, true, false};
    for (bool on : shown) {
        EXPECT_EQ(entry->isCaretShown(), on);
        EXPECT_EQ(caretLit(), on);
        EXPECT_EQ(surface()->pendingEventCount(), 1u);  // the timer of the next change is on its way
        advance(QvGadget_EditText::kBlinkMs);
    }
    // A key shows it again at once and the blink starts over.
    advance(QvGadget_EditText::kBlinkMs + QvGadget_EditText::kBlinkMs / 2);
    EXPECT_FALSE(entry->isCaretShown());
    key(juce::KeyPress::leftKey);
    key(juce::KeyPress::rightKey);
    EXPECT_TRUE(entry->isCaretShown());
    advance(QvGadget_EditText::kBlinkMs - 1);
    EXPECT_TRUE(entry->isCaretShown());
    advance(1);
    EXPECT_FALSE(entry->isCaretShown());
    // One timer at a time however often the focus comes and goes; none while the focus is elsewhere.
    for (int i = 0; i < 5; ++i) {
        key(juce::KeyPress::tabKey);
        d->focusGadget(entry);
    }
    EXPECT_LE(surface()->pendingEventCount(), 1u);
    key(juce::KeyPress::tabKey);
    advance(QvGadget_EditText::kBlinkMs);
    EXPECT_EQ(surface()->pendingEventCount(), 0u);
    EXPECT_FALSE(caretLit());
}

TEST_F(Dialogs, ANoFocusSliderDragsWhileAButtonHasTheFocus) {
    QvDialog* d = openDialog("small/gui.xml");
    ASSERT_NE(d, nullptr);
    QvGadget_Button* close = d->findButton("close");
    QvGadget_Slider_Base* level = d->findSlider("level");
    ASSERT_TRUE(close->hasFocus());
    dragGadget(d, "level", 0.5f, 0.9f);
    EXPECT_GE(level->getPosition(), 8);
    EXPECT_TRUE(close->hasFocus());  // the slider took no focus
    // The drag stays with the slider when it runs over the button.
    auto from = gadgetPoint(level, 0.9f), over = gadgetPoint(close, 0.1f);
    drag(from.x, from.y, over.x, over.y);
    EXPECT_EQ(level->getPosition(), 0);
    EXPECT_TRUE(close->hasFocus());
}

TEST_F(Dialogs, CloseInsideAHandlerIsSafe) {
    bool gone = false;
    Calls calls;
    auto* rd = new RecordingDialog(surface(), &gone);
    calls.closeOnOk = rd;
    QvDialog* d = openDialog("t/gui.xml", {{"okbutton", onOk}}, &calls, rd);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "okbutton");
    EXPECT_EQ(calls.ok, 1);
    EXPECT_TRUE(d->isClosing());
    EXPECT_EQ(d->getParent(), nullptr);
    EXPECT_FALSE(gone);  // the gadget's handler was still running
    // Nothing reaches a closing dialog, and closing twice is harmless.
    key(juce::KeyPress(juce::KeyPress::returnKey));
    d->close();
    EXPECT_EQ(calls.ok, 1);
    advance(QvWidget::kReleaseDelayMs + 10);
    EXPECT_TRUE(gone);
}

TEST_F(Dialogs, ABoxClosingHandsTheFocusAndTheSoftKeysBack) {
    auto* lower = new RecordingDialog(surface(), nullptr);
    ASSERT_EQ(openDialog("t/gui.xml", {}, nullptr, lower), lower);
    lower->focusGadget(lower->findGadget("loop"));
    QvDialog* box = openDialog("small/gui.xml");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->findGadget("close")->hasFocus());
    EXPECT_EQ(lower->softKeys, 1);
    box->close();
    EXPECT_TRUE(lower->findGadget("loop")->hasFocus());
    EXPECT_EQ(lower->softKeys, 2);
    // A dialog that goes without the focus leaves it where it is.
    box = openDialog("small/gui.xml");
    lower->focusGadget(lower->findGadget("plain"));
    box->close();
    EXPECT_TRUE(lower->findGadget("plain")->hasFocus());
    EXPECT_EQ(lower->softKeys, 2);
    advance(50);
}

TEST_F(Dialogs, SetSizeRelayoutsFromTheDesignBoxes) {
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    d->setSize(640, 460);
    QvGadget* ok = d->findGadget("okbutton");
    EXPECT_EQ(ok->getX(), 20);
    EXPECT_EQ(ok->getWidth(), 200);
    EXPECT_EQ(ok->getHeight(), 40);
    EXPECT_EQ(ok->getFontSize(), 16);
    d->setSize(320, 920);
    EXPECT_EQ(ok->getWidth(), 100);
    EXPECT_EQ(ok->getHeight(), 80);
    EXPECT_EQ(ok->getFontSize(), 32);

    // A widget registered with the gadgets scales with them.
    auto* extra = new QvGadget(surface());
    extra->initWidget();
    extra->setLayoutName("extra");
    d->registerGadget(extra, 100, 100, 100, 100);
    EXPECT_EQ(extra->getWidth(), 50);
    EXPECT_EQ(extra->getHeight(), 100);
    EXPECT_EQ(d->findGadget("extra"), extra);
    d->setSize(320, 460);
    EXPECT_EQ(extra->getHeight(), 50);
}

TEST_F(Dialogs, ScaledFontsFollowTheDialogsHeight) {
    QvDialog* d = openDialog("t/gui.xml");  // designed at 640 x 920
    ASSERT_NE(d, nullptr);
    QvGuiAdaptor* adaptor = component->getGuiAdaptor();
    struct Case {
        int height, design, size;
    } cases[] = {
        {460, 40, 20}, {460, 24, 12}, {920, 24, 24}, {690, 25, 18},  // 18.75 truncated
        {230, 24, 10},                                               // 6: the smallest size there is
    };
    for (const Case& c : cases) {
        d->setSize(320, c.height);
        QvFont* given = adaptor->getFont(c.size == 20 ? 30 : 20, true);
        given->retain();
        const int held = given->getRefCount();
        QvFont* font = d->getScaledFont(given, c.design);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->getSize(), c.size) << c.height << " " << c.design;
        EXPECT_TRUE(font->isCached());
        EXPECT_EQ(given->getRefCount(), held - 1);  // the font it replaces is released
        given->release();
        // A font of the size already comes back as it is; a gadget scales as its dialog does.
        EXPECT_EQ(d->getScaledFont(font, c.design), font);
        EXPECT_EQ(d->findGadget("okbutton")->getScaledFont(font, c.design), font);
        font->release();
    }
    // A widget that does not scale gives back what it was given.
    QvFont* font = adaptor->getFont(20, true);
    EXPECT_EQ(app()->getScaledFont(font, 48), font);
    font->release();
    d->setSize(320, 460);
    font = d->getScaledFont(nullptr, 40);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getSize(), 20);
    font->release();
}

TEST_F(Dialogs, TextsTakeClickAndPaintHandlersAndButtonsAreMadeFromRecords) {
    QvDialog* d = openDialog("t/gui.xml");
    ASSERT_NE(d, nullptr);
    int clicks = 0, paints = 0;
    QvGadget_Text* title = d->findText("title");
    title->setClickHandler([](QvGadget_Text*, void* c) { ++*static_cast<int*>(c); }, &clicks);
    title->setPaintHandler([](QvGadget_Text*, QvGraphicsContext*, void* c) { ++*static_cast<int*>(c); }, &paints);
    clickGadget(d, "title");
    snapshot();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(paints, 1);

    QvGadgetCreate record;
    record.owner = d;
    record.data = "np=m=Go;f=20;";
    record.x = 5;
    record.y = 6;
    record.width = 70;
    record.height = 30;
    QvGadget_Button* b = createButtonGadget(surface(), record);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->getText(), "Go");
    EXPECT_EQ(b->getFontSize(), 20);
    EXPECT_EQ(b->getWidth(), 70);
    EXPECT_EQ(b->getDialog(), d);
    b->release();
    EXPECT_EQ(createButtonGadget(nullptr, record), nullptr);
}

// Every basic gadget, the edit text focused and the cancel button disabled.
TEST_F(Dialogs, ReferencePicture) {
    QvDialog* d = openDialog("all/gui.xml");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->focusGadget(d->findGadget("entry")), 0);
    EXPECT_FALSE(d->findGadget("cancelbutton")->isEnabled());
    d->findSlider("volume")->setPosition(6, false);
    d->findSlider("pan")->setPosition(70, false);
    expectMatchesReference(snapshot(), "dialog");
}

// Picture items go to the maker the layer above installs.
std::vector<std::string> gPictures;
QvGadget* makePicture(const QvPictureGadgetRequest& r) {
    char line[160];
    snprintf(line, sizeof line, "%s %d,%d %dx%d %08X", r.text, r.x, r.y, r.w, r.h, r.c1);
    gPictures.push_back(line);
    if (r.w < 100) return nullptr;  // the small logo is left without a gadget
    auto* g = new QvGadget(r.parent->getHostSurface());
    g->initWidget();
    g->setBounds(r.x, r.y, r.w, r.h);
    r.parent->addChild(g, 0);
    return g;
}

TEST_F(Dialogs, TheCompositionEditorLayoutLoads) {
    qvSetPictureGadgetFactory([](const QvPictureGadgetRequest&) -> QvGadget* { return nullptr; });
    QvDialog* d = openDialog("quorvane/wembric/file/ombrile/gui.xml");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->paintsBackground());
    for (const char* name : {"okbutton", "cancelbutton", "filebutton", "editbutton", "undobutton", "redobutton",
                             "presetbutton", "subpatternupbutton", "subpatterndownbutton", "subpatternaddbutton",
                             "subpatterndeletebutton"})
        EXPECT_NE(d->findButton(name), nullptr) << name;
    EXPECT_NE(d->findEditText("texteditorgadget"), nullptr);
    EXPECT_NE(d->findEditText("slidereditortext"), nullptr);
    EXPECT_NE(d->findSlider("slidereditorgadget"), nullptr);
    EXPECT_FALSE(d->findSlider("rulegadgetplaceholder")->isVisible());
    EXPECT_FALSE(d->findGadget("subpatterntext")->isVisible());
    EXPECT_STREQ(d->findText("parametergrouptext")->getText(), "Parameter Group");
    EXPECT_EQ(d->findGadget("picture"), nullptr);  // the maker made no picture
    const int withoutPictures = d->getGadgetCount();
    d->close();

    gPictures.clear();
    qvSetPictureGadgetFactory(makePicture);
    d = openDialog("quorvane/wembric/file/ombrile/gui.xml");
    qvSetPictureGadgetFactory(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gPictures, (std::vector<std::string>{"[skin]/generic/backgrounds/rvx_blank.png 0,0 320x460 00000000",
                                                   " 0,48 320x388 993399FF",
                                                   "[skin]/generic/logos/ombrile.png 1,438 18x18 00000000"}));
    EXPECT_EQ(d->getGadgetCount(), withoutPictures + 2);
    EXPECT_EQ(d->getGadget(0)->getParent(), d);
    EXPECT_EQ(d->getGadget(0)->getWidth(), 320);
}

// ---------------------------------------------------------------- gadgets without a surface

TEST(Gadgets, SliderRangesAndValues) {
    QvGadget_Slider s(nullptr);
    struct Range {
        int min, max;
        int steps, minimum;
    } ranges[] = {
        {-1, 0, 100, 0},   // a maximum of 1 or less changes nothing
        {0, 1, 100, 0},
        {5, 25, 20, 0},    // a minimum above 0 counts as 0 and shortens the maximum
        {5, 6, 20, 0},
        {-10, 10, 10, -10},
    };
    for (const Range& r : ranges) {
        s.setStepRange(r.min, r.max);
        EXPECT_EQ(s.getSteps(), r.steps) << r.min << ".." << r.max;
        EXPECT_EQ(s.getMinimum(), r.minimum) << r.min << ".." << r.max;
    }
    gadgetSetSteps(&s, 1);  // refused
    EXPECT_EQ(s.getSteps(), 10);
    gadgetSetSteps(&s, 50);
    gadgetSetPosition(&s, 80);
    EXPECT_EQ(gadgetGetPosition(&s), 50);
    gadgetSetSteps(&s, 20);
    EXPECT_EQ(gadgetGetPosition(&s), 20);
    gadgetSetPosition(&s, -5);
    EXPECT_EQ(gadgetGetPosition(&s), 0);

    struct Value {
        int steps, lo, hi;
        bool log;
        int position, value;
    } values[] = {
        {100, 20, 20000, true, 50, 632}, {100, 20, 20000, true, 0, 20},  {100, 20, 20000, true, 100, 20000},
        {100, 0, 200, false, 25, 50},    {10, 200, 0, false, 5, 100},   // bounds are ordered
        {10, 7, 7, false, 10, 8},                                       // equal bounds: maximum one above
    };
    for (const Value& v : values) {
        gadgetSetValueRange(&s, v.steps, v.lo, v.hi, v.log);
        gadgetSetPosition(&s, v.position);
        EXPECT_EQ(gadgetGetValue(&s), v.value) << v.lo << ".." << v.hi << " at " << v.position;
        gadgetSetValue(&s, v.value);
        EXPECT_EQ(gadgetGetPosition(&s), v.position) << "back from " << v.value;
    }
    gadgetSetValueRange(&s, 100, 20, 20000, true);
    gadgetSetValue(&s, -3);  // no logarithm: the bottom
    EXPECT_EQ(gadgetGetPosition(&s), 0);
    gadgetSetValue(&s, 1 << 30);
    EXPECT_EQ(gadgetGetPosition(&s), 100);

    // The null-safe forms take anything.
    QvGadget_Text label(nullptr);
    gadgetSetSteps(nullptr, 5);
    gadgetSetPosition(&label, 5);
    EXPECT_EQ(gadgetGetPosition(nullptr), 0);
    EXPECT_EQ(gadgetGetValue(&label), 0);
    gadgetSetValueRange(&s, 100, 0, 1000, false);
    gadgetSetPosition(&s, 30);
    showSliderValue(&label, &s, 2);
    EXPECT_STREQ(label.getText(), "302");
    s.clearValueMode();
    showSliderValue(&label, &s, -1);
    EXPECT_STREQ(label.getText(), "29");
}

TEST(Gadgets, TextsTicksAndStyles) {
    const std::string mixUrl = std::string("https://") + kQvHostMixes + "/mix/1";
    const char* kMixUrl = mixUrl.c_str();
    QvGadget plain(nullptr);
    QvGadget_Slider slider(nullptr);
    EXPECT_FALSE(plain.setText("x"));
    EXPECT_FALSE(slider.setText("x"));
    EXPECT_STREQ(plain.getText(), "");
    EXPECT_EQ(plain.getProperty(7), 0);
    EXPECT_EQ(plain.sendMessage(1025, 1), 0);
    EXPECT_FALSE(slider.keepsUpDownKeys());
    QvGadget_Knob knob(nullptr);
    EXPECT_TRUE(knob.keepsUpDownKeys());

    QvGadget_Text styled(nullptr);
    styled.setText("np=m=Tempo;f=30;c=ff8000;a=8;");
    EXPECT_STREQ(styled.getText(), "Tempo");
    EXPECT_EQ(styled.getFontSize(), 30);
    EXPECT_EQ(styled.getTextColour(), 0xFF8000u);
    styled.setText("[not a style]");  // brackets only on buttons
    EXPECT_STREQ(styled.getText(), "[not a style]");

    QvGadget_TextArea area(nullptr);
    area.setText("h\xC3\xA9llo world");
    area.setMaxChars(4);
    EXPECT_STREQ(area.getText(), "h\xC3\xA9ll");
    area.setText("abcdefgh");
    EXPECT_STREQ(area.getText(), "abcd");

    QvGadget_Checkbox box(nullptr);
    box.setChecked(2);
    EXPECT_EQ(box.isChecked(), 0);
    box.setTicked(1);
    EXPECT_EQ(box.isChecked(), 1);

    struct Style {
        const char* text;
        bool button, present;
        const char* label;
        const char* icon;
        const char* url;
        int font;
    } styles[] = {
        {"np=m=Play;i=icons/play.png;f=20;", false, true, "Play", "icons/play.png", "", 20},
        {"[i=a.png;url=/mix/1]", true, true, "", "a.png", kMixUrl, 0},
        {"<url=https://elsewhere/x;m=Go>", true, true, "Go", "", "https://elsewhere/x", 0},
        {"[i=a.png]", false, false, "", "", "", 0},  // brackets only on buttons
        {"Plain text", true, false, "", "", "", 0},
        {"np=broken;m=ok;c=0x00ff00", false, true, "ok", "", "", 0},
    };
    for (const Style& s : styles) {
        QvStyleText st;
        EXPECT_EQ(st.parse(s.text, s.button), s.present) << s.text;
        EXPECT_STREQ(st.label.c_str(), s.label) << s.text;
        EXPECT_STREQ(st.icon.c_str(), s.icon) << s.text;
        EXPECT_STREQ(st.url.c_str(), s.url) << s.text;
        EXPECT_EQ(st.fontSize, s.font) << s.text;
    }
    QvStyleText st;
    st.parse("np=broken;m=ok;c=0x00ff00", false);
    EXPECT_TRUE(st.hasColour);
    EXPECT_EQ(st.colour, 0x00FF00u);
}

}  // namespace
