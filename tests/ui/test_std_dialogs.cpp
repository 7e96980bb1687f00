#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tinyxml.h>
#include <vector>

#include "tests/ui/GuiHarness.h"
#include "tests/ui/LayoutLint.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGadgetXy.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvRuleEditor.h"
#include "ui/QvStdDialogs.h"
#include "ui/StringResource.h"

namespace {

const std::string kResources = RAVELOX_RESOURCES_DIR;

std::string readFile(const std::string& path) { return uitest::readLintFile(path); }

// ---------------------------------------------------------------- lint of the framework's layouts

// Each opener gives its dialog what its build needs and nothing that answers: a closed dialog tells no one.
struct NoSelection final : IDialogItemSelector {
    void dialogItemSelected(int, int, const char*) override {}
};

QvDialog* openMessageBox(QvWidget* parent) { return showAlertOkCancel(parent, nullptr, 0, "T", "M"); }
QvDialog* openItemSelector(QvWidget* parent) {
    static NoSelection none;
    static const char* const rows[] = {"a", "b"};
    return showItemSelector(parent, 1, rows, 2, 0, "T", nullptr, &none);
}
QvDialog* openPopupMenu(QvWidget* parent) {
    static const QvPopupMenuItem items[] = {{1, "a"}, {2, "b"}};
    QvPopupMenuRequest r;
    r.items = items;
    r.count = 2;
    return showPopupMenu(parent, r);
}
QvDialog* openEditText(QvWidget* parent) { return showEditTextDialog(parent, QvEditTextRequest{}); }
QvDialog* openFileDialog(QvWidget* parent) { return showFileDialog(parent, QvFileDialogRequest{}); }
QvDialog* openMruDialog(QvWidget* parent) {
    // The list outlives the dialog, which reads it while it is open.
    static std::unique_ptr<MruList> list;
    list = std::make_unique<MruList>(parent->getContext(), "mru.xml");
    QvMruDialogRequest r;
    r.list = list.get();
    return showMruDialog(parent, r);
}

const uitest::LayoutCase kLayouts[] = {
    {"messagebox",
     {{"headingtext", "text"}, {"messagetext", "textarea"}, {"okbutton", "button", true},
      {"cancelbutton", "button", true}, {"titletext", "text"}, {"okcancelbackground", "picture"}, {"alert", "picture"}},
     &openMessageBox},
    {"itemselector", {{"titletext", "text"}, {"itemlist", "list", true}, {"cancelbutton", "button", true}},
     &openItemSelector},
    {"popupmenu",
     {{"titletext", "text"}, {"itemlist", "list", true}, {"okbutton", "button", true}, {"cancelbutton", "button", true}},
     &openPopupMenu},
    {"edittext",
     {{"headingtext", "text"}, {"prompttext", "text"}, {"edittext", "edittext"}, {"okbutton", "button", true},
      {"cancelbutton", "button", true}},
     &openEditText},
    {"filedialog",
     {{"headingtext", "text"}, {"folderlist", "list", true}, {"filelist", "list", true}, {"okbutton", "button", true},
      {"cancelbutton", "button", true}},
     &openFileDialog},
    {"mrudialog",
     {{"headingtext", "text"}, {"mrulist", "list", true}, {"openbutton", "button", true},
      {"cancelbutton", "button", true}},
     &openMruDialog},
};

TEST(StdDialogLayouts, EveryLayoutParsesHasItsGadgetsAndItsTexts) {
    for (const uitest::LayoutCase& c : kLayouts) uitest::lintLayoutFiles(kResources, c);
}

// ---------------------------------------------------------------- fixtures

struct Event {
    int a, b;
};

class StdDialogs : public uitest::GuiHarness {
protected:
    void SetUp() override {
        GuiHarness::SetUp();
        // The layouts and catalogues as the two archives would give them.
        for (const char* label : {"ravelox_ui_core_zip", "ravelox_ui_text_zip"})
            uitest::fs::copy(kResources + "/" + label, root, uitest::fs::copy_options::recursive | uitest::fs::copy_options::overwrite_existing);
    }

    static void record(QvGadget*, void* c, int a, int b) { static_cast<std::vector<Event>*>(c)->push_back({a, b}); }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const Event& e : events) out.push_back(e.a);
        return out;
    }
    QvDialog* openLists() {
        return openDialog("lists/gui.xml", {{"list", &record}, {"pad", &record}, {"drop", &record}}, &events);
    }
    // The middle of a row of the list, in surface coordinates.
    juce::Point<int> rowPoint(QvGadget_List* list, int row, float fx = 0.3f) {
        const float y = 1.0f + (static_cast<float>(row) + 0.5f) * static_cast<float>(list->getRowHeight());
        return gadgetPoint(list, fx, y / static_cast<float>(list->getHeight()));
    }
    void clickRow(QvGadget_List* list, int row, float fx = 0.3f) {
        auto p = rowPoint(list, row, fx);
        click(p.x, p.y);
    }
    void closeSurface() {
        component.reset();
        holder.reset();
    }

    std::vector<Event> events;
};

// Every standard dialog's handler table binds the gadgets its layout row says it handles, and no others.
TEST_F(StdDialogs, EveryDialogBindsTheHandlersOfItsLayoutRow) {
    int checked = 0;
    for (const uitest::LayoutCase& c : kLayouts) {
        ASSERT_NE(c.open, nullptr) << c.folder;
        QvDialog* d = c.open(app());
        uitest::lintHandlers(c, d);
        if (d) d->close();
        advance(50);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kLayouts)));
}

// ---------------------------------------------------------------- lists

TEST_F(StdDialogs, ListRowsSelectionSortAndPicks) {
    QvDialog* d = openLists();
    ASSERT_NE(d, nullptr);
    QvGadget_List* list = asList(d->findGadget("list"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isDropDown());
    EXPECT_TRUE(asList(d->findGadget("drop"))->isDropDown());

    EXPECT_EQ(list->getSelectedIndex(), -1);
    EXPECT_EQ(list->getSelectedText(), nullptr);
    EXPECT_EQ(list->addItem("10 b", QvGadget_List::kAppend), 0);
    EXPECT_EQ(list->getSelectedIndex(), 0);  // the first add selects row 0
    EXPECT_EQ(gadgetListAddItem(list, "2 a", 0x7FFFFFFF), 1);
    EXPECT_EQ(gadgetListAddItemAt(list, "3 c", 7), 0);  // inserted first; the selection moves with its row
    EXPECT_EQ(list->getItemData(0), 7);
    EXPECT_STREQ(list->getSelectedText(), "10 b");
    EXPECT_EQ(list->select(3), QvGadget_List::kFailed);
    EXPECT_EQ(listSelect(nullptr, 0), -999);
    EXPECT_EQ(list->select(2), 0);  // "2 a"

    list->sort(1);
    EXPECT_STREQ(list->getItemText(0), "2 a");
    EXPECT_STREQ(list->getItemText(1), "3 c");
    EXPECT_STREQ(list->getItemText(2), "10 b");
    EXPECT_STREQ(list->getSelectedText(), "2 a");
    EXPECT_EQ(list->findItem("3 C", -1, true), 1);
    EXPECT_EQ(list->findItem("10", 2, false), 2);
    EXPECT_EQ(list->findAndSelect("10 b", true), 2);
    EXPECT_TRUE(events.empty());  // the program's selects report nothing

    // A pick: the cursor moves, then the row is activated.
    clickRow(list, 1);
    EXPECT_EQ(codes(), (std::vector<int>{32051, 32050}));
    EXPECT_EQ(list->getSelectedIndex(), 1);
    events.clear();
    list->sendMessage(QV_LIST_CLICK_ONLY_MOVES, 1);
    list->setFollowsCursor(false);
    clickRow(list, 0);
    EXPECT_EQ(codes(), (std::vector<int>{32051}));
    EXPECT_EQ(list->getCursor(), 0);
    EXPECT_EQ(list->getSelectedIndex(), 1);

    EXPECT_EQ(list->sendMessage(QV_LIST_ROW_WIDTH, 0), list->getWidth() - 2);
    QvGadget_List* plain = asList(d->findGadget("plain"));
    EXPECT_EQ(plain->sendMessage(QV_LIST_ROW_WIDTH, 0), plain->getWidth());

    // A checked row's box swaps to unchecked and picks nothing.
    events.clear();
    list->setItemData(2, QvGadget_List::kBoxChecked);
    clickRow(list, 2, 0.98f);
    EXPECT_EQ(list->getItemData(2), QvGadget_List::kBoxUnchecked);
    EXPECT_TRUE(events.empty());

    // Removing rows keeps the selection on a row that exists.
    list->select(2);
    EXPECT_EQ(list->removeItem(2), 0);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_EQ(list->removeItem(0), 0);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    EXPECT_EQ(list->removeItem(5), QvGadget_List::kFailed);
    EXPECT_EQ(list->removeItem(0), 0);
    EXPECT_EQ(list->getSelectedIndex(), -1);
    d->close();
}

TEST_F(StdDialogs, ListKeysForEachAndTheDropDown) {
    QvDialog* d = openLists();
    ASSERT_NE(d, nullptr);
    QvGadget_List* list = asList(d->findGadget("list"));
    for (const char* t : {"a", "b", "c"}) list->addItem(t);
    // The stored value of each row is what the function answers; an error code stops the walk.
    auto fn = [](QvGadget_List*, int row, const char*, void*) -> intptr_t { return row == 2 ? -5 : 100 + row; };
    EXPECT_EQ(gadgetListForEach(list, fn, nullptr), -5);
    EXPECT_EQ(list->getItemData(1), 101);
    EXPECT_EQ(list->getItemData(2), 0);

    ASSERT_EQ(d->focusGadget(list), 0);
    key(juce::KeyPress::downKey);
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(codes(), (std::vector<int>{32051, 32050}));
    EXPECT_EQ(list->getSelectedIndex(), 1);
    // At the ends the cursor stays, unless 1025 hands the key to the dialog.
    key(juce::KeyPress::downKey);
    key(juce::KeyPress::downKey);
    EXPECT_EQ(d->getFocusedGadget(), list);
    list->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    key(juce::KeyPress::downKey);
    EXPECT_NE(d->getFocusedGadget(), list);

    // A row of its own height moves the rows below it, for painting and for the pointer alike.
    const int h = list->getRowHeight();
    EXPECT_EQ(list->setRowStyle(0, 30, 0x00800000, 3 * h), 0);
    EXPECT_EQ(list->setRowStyle(9, 0, 0, 0), QvGadget_List::kFailed);
    list->select(0);
    EXPECT_EQ(list->rowTop(1), 1 + 3 * h);
    events.clear();
    auto inFirst = gadgetPoint(list, 0.3f, (1.0f + 2.5f * static_cast<float>(h)) / static_cast<float>(list->getHeight()));
    click(inFirst.x, inFirst.y);
    EXPECT_EQ(list->getSelectedIndex(), 0);
    auto inSecond = gadgetPoint(list, 0.3f, (1.0f + 3.5f * static_cast<float>(h)) / static_cast<float>(list->getHeight()));
    click(inSecond.x, inSecond.y);
    EXPECT_EQ(list->getSelectedIndex(), 1);
    EXPECT_EQ(codes(), (std::vector<int>{32051, 32050, 32051, 32050}));

    // The drop-down opens a selector over its rows; a choice there is a pick of the list.
    QvGadget_List* drop = asList(d->findGadget("drop"));
    for (const char* t : {"one", "two"}) drop->addItem(t);
    events.clear();
    clickGadget(d, "drop");
    auto* selector = dynamic_cast<QvDialog_ItemSelector*>(app()->getChildren().back());
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->list()->getSelectedIndex(), 0);
    EXPECT_TRUE(selector->chooseRow(1));
    EXPECT_EQ(drop->getSelectedIndex(), 1);
    EXPECT_EQ(codes(), (std::vector<int>{32051, 32050}));
    advance(50);
    d->close();
}

TEST_F(StdDialogs, AListsRowsDoubleWhenTheSurfaceDoubles) {
    setSurfaceSize(320, 460);
    QvDialog* d = openLists();
    ASSERT_NE(d, nullptr);
    QvGadget_List* list = d->findList("list");
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 20; ++i) list->addItem(("row " + std::to_string(i)).c_str());
    EXPECT_EQ(list->getRowHeight(), 25);  // rowh 50 at half the design size
    list->select(19);
    const int shownRows = (list->getHeight() - 2) / list->getRowHeight();
    // The application lays its dialogs out again at the new size.
    setSurfaceSize(640, 920);
    d->setSize(app()->getWidth(), app()->getHeight());
    EXPECT_EQ(list->getHeight(), 400);
    EXPECT_EQ(list->getRowHeight(), 50);
    EXPECT_EQ((list->getHeight() - 2) / list->getRowHeight(), shownRows);  // as many rows in view as before
    EXPECT_GE(list->rowTop(19), 0);  // the selected row is still in view
    // The pointer finds the rows where they are painted.
    const int first = list->getFirstVisibleRow();
    clickRow(list, 1);
    EXPECT_EQ(list->getSelectedIndex(), first + 1);
    d->close();
}

// A row painter that draws an icon hands its left edge back: a press on that row right of it is told to the
// activation's handler as an icon tap, any other press is not, and the mark goes with the report.
TEST_F(StdDialogs, APressRightOfARowsIconIsAnIconTap) {
    std::vector<bool> taps;
    QvDialog* d = openDialog("lists/gui.xml",
                             {{"list",
                               [](QvGadget* g, void* c, int code, int) {
                                   if (code == QV_STATUS_LIST_ACTIVATED)
                                       static_cast<std::vector<bool>*>(c)->push_back(asList(g)->pressHitIcon());
                               }}},
                             &taps);
    ASSERT_NE(d, nullptr);
    QvGadget_List* list = d->findList("list");
    for (const char* row : {"a", "b", "c"}) list->addItem(row);
    const int iconLeft = list->getWidth() * 3 / 4;
    list->setRowIconLeft(1, iconLeft);
    list->setRowIconLeft(9, 5);  // no such row
    EXPECT_EQ(list->rowIconLeft(1), iconLeft);
    EXPECT_EQ(list->rowIconLeft(2), -1);
    EXPECT_EQ(list->rowIconLeft(9), -1);
    clickRow(list, 1, 0.9f);
    clickRow(list, 1, 0.3f);
    clickRow(list, 2, 0.9f);
    EXPECT_EQ(taps, (std::vector<bool>{true, false, false}));
    EXPECT_FALSE(list->pressHitIcon());
    d->close();
}

// ---------------------------------------------------------------- xy pad and rule editor

TEST_F(StdDialogs, TheXyPadClampsMovesByKeysAndReportsLeaving) {
    QvDialog* d = openLists();
    ASSERT_NE(d, nullptr);
    auto* pad = static_cast<QvGadget_Xy*>(d->findGadget("pad"));
    ASSERT_EQ(pad->getKind(), QvGadgetKind::Xy);
    pad->setPoint(50, -3);  // 20 steps each way
    EXPECT_EQ(pad->getX(), 20);
    EXPECT_EQ(pad->getY(), 0);
    EXPECT_TRUE(events.empty());

    auto p = gadgetPoint(pad, 0.5f, 0.5f);
    click(p.x, p.y);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].a, 10);
    EXPECT_EQ(events[0].b, 10);
    // A drag out of the pad stays at its edge.
    auto e = gadgetPoint(pad, 3.0f, -2.0f);
    drag(p.x, p.y, e.x, e.y);
    EXPECT_EQ(events.back().a, 20);
    EXPECT_EQ(events.back().b, 0);

    events.clear();
    ASSERT_EQ(d->focusGadget(pad), 0);
    key(juce::KeyPress::returnKey);
    ASSERT_TRUE(pad->inKeyboardMode());
    key(juce::KeyPress::leftKey);  // 19, 0
    type("2");                     // 19, 5
    key(juce::KeyPress::upKey);    // 19, 4
    type("6");                     // clamped at 20
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].a, 19);
    EXPECT_EQ(events[1].b, 5);
    EXPECT_EQ(events[2].b, 4);
    EXPECT_EQ(events[3].a, 20);
    EXPECT_EQ(events[4].a, -1);
    EXPECT_EQ(events[4].b, -1);
    EXPECT_FALSE(pad->inKeyboardMode());
    d->close();
}

class RuleObserver : public IOmbrileRuleParameterChanged_Observer {
public:
    void ruleParameterChanged(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

TEST_F(StdDialogs, TheRuleEditorChangesOnlyTheNumberOfItsBar) {
    QvDialog* d = openLists();
    ASSERT_NE(d, nullptr);
    QvRuleEditorRequest r;
    r.parent = d;
    r.kind = 9;
    r.text = ".0379 .127 .127 .0879 0";
    r.x = 0;
    r.y = 0;
    r.w = 500;  // five bars of 100 design pixels
    r.h = 400;
    QvGadget_OmbrileRuleEditor* editor = createRuleEditorGadget(r);
    ASSERT_NE(editor, nullptr);
    RuleObserver observer;
    editor->setObserver(&observer);
    EXPECT_EQ(editor->getBarCount(), 5);

    // Bar 3 (the fourth) dragged to the top, then to the middle: only its number changes.
    auto from = gadgetPoint(editor, 0.7f, 0.9f), to = gadgetPoint(editor, 0.7f, 0.5f);
    drag(from.x, from.y, to.x, to.y);
    ASSERT_FALSE(observer.texts.empty());
    EXPECT_EQ(observer.texts.back(), ".0379 .127 .127 .064 0");
    // Up and Down on the focused bar step by a thousandth; Left and Right choose the bar.
    ASSERT_EQ(d->focusGadget(editor), 0);
    key(juce::KeyPress::upKey);
    EXPECT_EQ(observer.texts.back(), ".0379 .127 .127 .065 0");
    key(juce::KeyPress::rightKey);
    key(juce::KeyPress::downKey);  // 0 stays 0
    key(juce::KeyPress::upKey);
    EXPECT_EQ(observer.texts.back(), ".0379 .127 .127 .065 .001");
    EXPECT_STREQ(editor->getText(), ".0379 .127 .127 .065 .001");
    EXPECT_EQ(createRuleEditorGadget(QvRuleEditorRequest{}), nullptr);
    d->close();
}

// ---------------------------------------------------------------- message box

class AlertRecorder : public IQvAlertResult {
public:
    explicit AlertRecorder(std::vector<std::pair<int, bool>>* answers) : answers(answers) { ++live; }
    ~AlertRecorder() override { --live; }
    void alertResult(int kind, bool confirmed) override {
        answers->emplace_back(kind, confirmed);
        delete this;  // one-shot
    }
    std::vector<std::pair<int, bool>>* answers;
    static inline int live = 0;
};

TEST_F(StdDialogs, AMessageBoxAnswersOnceAndItsResultNeverLeaks) {
    copyTestData();
    enum How { OkButton, OkKey, EnterOnOk, CancelButton, EscapeKey, CancelKey, SurfaceCloses };
    struct Case {
        How how;
        bool confirmed;
    } cases[] = {{OkButton, true},      {OkKey, true},      {EnterOnOk, true},      {CancelButton, false},
                 {EscapeKey, false},    {CancelKey, false}, {SurfaceCloses, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.how));
        std::vector<std::pair<int, bool>> answers;
        QvDialog_Alert* box = showAlertOkCancel(app(), new AlertRecorder(&answers), 42, "Title", "Message");
        ASSERT_NE(box, nullptr);
        EXPECT_STREQ(box->findText("headingtext")->getText(), "Title");
        EXPECT_STREQ(box->findGadget("messagetext")->getText(), "Message");
        EXPECT_STREQ(box->findButton("okbutton")->getText(), "Ok");
        EXPECT_STREQ(box->findButton("cancelbutton")->getText(), "Cancel");
        switch (c.how) {
        case OkButton: clickGadget(box, "okbutton"); break;
        case OkKey: surface()->dispatchKey(QV_KEY_SOFT_OK, 0); break;
        case EnterOnOk:
            box->focusGadget(box->findButton("okbutton"));
            key(juce::KeyPress::returnKey);
            break;
        case CancelButton: clickGadget(box, "cancelbutton"); break;
        case EscapeKey: key(juce::KeyPress::escapeKey); break;
        case CancelKey: surface()->dispatchKey(QV_KEY_SOFT_CANCEL, 0); break;
        case SurfaceCloses: closeSurface(); break;
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].first, 42);
        EXPECT_EQ(answers[0].second, c.confirmed);
        if (c.how != SurfaceCloses) {
            // Keys after the answer reach nothing of the box.
            key(juce::KeyPress::returnKey);
            surface()->dispatchKey(QV_KEY_SOFT_OK, 0);
            advance(50);
            EXPECT_EQ(answers.size(), 1u);
        }
        EXPECT_EQ(AlertRecorder::live, 0);
        if (c.how == SurfaceCloses) break;
    }
}

TEST_F(StdDialogs, PlainAndYesNoBoxes) {
    copyTestData();
    QvDialog_Alert* plain = showAlert(app(), "T", "M");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->findButton("cancelbutton")->isVisible());
    EXPECT_TRUE(plain->findButton("okbutton")->isVisible());
    surface()->dispatchKey(QV_KEY_ESCAPE, 0);
    EXPECT_TRUE(plain->isClosing());

    std::vector<std::pair<int, bool>> answers;
    QvDialog_Alert* yesNo = showAlertYesNo(app(), new AlertRecorder(&answers), 3, "T", "M");
    ASSERT_NE(yesNo, nullptr);
    EXPECT_STREQ(yesNo->findButton("okbutton")->getText(), "Yes");
    EXPECT_STREQ(yesNo->findButton("cancelbutton")->getText(), "No");
    clickGadget(yesNo, "cancelbutton");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].second);
    advance(50);
}

// A box over a dialog: what the pointer does while the box is on top reaches nothing below it; when the box
// closes, the keys act on the gadget of the dialog below that had them.
TEST_F(StdDialogs, ABoxOnTopIsModalAndGivesTheKeysBackWhenItCloses) {
    copyTestData();
    setSurfaceSize(320, 460);
    enum class Box { Message, Small };  // the message box covers the surface, the small one a part
    enum class Act { Nothing, PressLowerOk, DragLowerVolume, WheelLowerRows, PressBoxEmpty };
    enum class After { Nothing, Tab, Enter, Escape };
    struct Case {
        const char* what;
        Box box;
        Act act;
        After after;
        std::vector<std::string> calls;
        const char* focused;
    } cases[] = {
        {"a press on the lower ok through the message box", Box::Message, Act::PressLowerOk, After::Nothing, {}, "plain"},
        {"a press on the lower ok beside the small box", Box::Small, Act::PressLowerOk, After::Nothing, {}, "plain"},
        {"a drag of the lower slider", Box::Message, Act::DragLowerVolume, After::Nothing, {}, "plain"},
        {"the wheel over the lower list", Box::Small, Act::WheelLowerRows, After::Nothing, {}, "plain"},
        {"a press on an empty part of the box", Box::Message, Act::PressBoxEmpty, After::Nothing, {}, "plain"},
        {"Tab after the message box", Box::Message, Act::Nothing, After::Tab, {}, "volume"},
        {"Enter after the message box", Box::Message, Act::Nothing, After::Enter, {"plain 0 0"}, "plain"},
        {"Escape after the message box", Box::Message, Act::Nothing, After::Escape, {"cancelbutton 0 0"}, "plain"},
        {"Tab after the small box", Box::Small, Act::Nothing, After::Tab, {}, "volume"},
        {"Enter after the small box", Box::Small, Act::Nothing, After::Enter, {"plain 0 0"}, "plain"},
        {"Escape after the small box", Box::Small, Act::Nothing, After::Escape, {"cancelbutton 0 0"}, "plain"},
    };
    std::vector<std::string> calls;
    auto note = [](QvGadget* g, void* c, int a, int b) {
        static_cast<std::vector<std::string>*>(c)->push_back(std::string(g->getName()) + " " + std::to_string(a) + " " +
                                                             std::to_string(b));
    };
    QvDialog* lower = openDialog("t/gui.xml",
                                 {{"okbutton", note}, {"cancelbutton", note}, {"plain", note}, {"volume", note}}, &calls);
    ASSERT_NE(lower, nullptr);
    QvGadget_List* rows = lower->findList("rows");
    for (int i = 0; i < 10; ++i) rows->addItem("row");
    std::vector<std::pair<int, bool>> answers;  // outlives every box
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(lower->focusGadget(lower->findGadget("plain")), 0);
        rows->select(0);
        calls.clear();
        answers.clear();
        QvDialog* box = nullptr;
        if (c.box == Box::Message) {
            box = showAlertOkCancel(app(), new AlertRecorder(&answers), 1, "Title", "Message");
        } else {
            box = openDialog("small/gui.xml", {{"close", [](QvGadget* g, void*, int, int) { g->getDialog()->close(); }}});
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(surface()->topPopup(), box);
        EXPECT_EQ(lower->getFocusedGadget(), nullptr);
        switch (c.act) {
        case Act::Nothing: break;
        case Act::PressLowerOk: clickGadget(lower, "okbutton"); break;
        case Act::DragLowerVolume: dragGadget(lower, "volume", 0.1f, 0.9f); break;
        case Act::WheelLowerRows: {
            auto p = gadgetPoint(rows, 0.9f);  // beside the small box
            component->mouseWheelMove(mouse(static_cast<float>(p.x), static_cast<float>(p.y), false, false),
                                      juce::MouseWheelDetails{0.0f, -1.0f, false, false, false});
            break;
        }
        case Act::PressBoxEmpty: click(5, 5); break;
        }
        EXPECT_EQ(lower->findSlider("volume")->getPosition(), 0);
        EXPECT_EQ(rows->getFirstVisibleRow(), 0);
        EXPECT_FALSE(box->isClosing());
        // The box goes as a person closes it: the message box by its key, the small one by its button.
        if (c.box == Box::Message) key(juce::KeyPress::escapeKey);
        else clickGadget(box, "close");
        ASSERT_TRUE(box->isClosing());
        EXPECT_EQ(answers.size(), c.box == Box::Message ? 1u : 0u);
        switch (c.after) {
        case After::Nothing: break;
        case After::Tab: EXPECT_TRUE(key(juce::KeyPress::tabKey)); break;
        case After::Enter: EXPECT_TRUE(key(juce::KeyPress::returnKey)); break;
        case After::Escape: EXPECT_TRUE(key(juce::KeyPress::escapeKey)); break;
        }
        EXPECT_EQ(calls, c.calls);
        QvGadget* focused = lower->getFocusedGadget();
        EXPECT_STREQ(focused ? focused->getName() : "no gadget", c.focused);
        advance(50);
    }
    // With no box, the same press reaches the lower ok.
    calls.clear();
    clickGadget(lower, "okbutton");
    EXPECT_EQ(calls, std::vector<std::string>{"okbutton 0 0"});
}

// ---------------------------------------------------------------- selectors

class SelectionRecorder : public IDialogItemSelector {
public:
    void dialogItemSelected(int id, int row, const char* text) override {
        answers.push_back({id, row, text});
    }
    struct Answer {
        int id, row;
        std::string text;
    };
    std::vector<Answer> answers;
};

TEST_F(StdDialogs, ItemSelectorRowsShowTheirTextInTheirColour) {
    struct Case {
        const char* row;
        const char* shown;
        bool coloured;
        QvColour colour;
    } cases[] = {
        {"x;c=0xFF0000", "x", true, 0xFF0000},
        {"id;name;c=0x8000FF00", "name", true, 0x8000FF00},
        {"a;b", "b", false, 0},
        {"plain", "plain", false, 0},
        {"", "", false, 0},
    };
    for (const Case& c : cases) {
        QvColour colour = 0;
        EXPECT_EQ(itemSelectorRowText(c.row), c.shown) << c.row;
        EXPECT_EQ(itemSelectorRowColour(c.row, &colour), c.coloured) << c.row;
        EXPECT_EQ(colour, c.colour) << c.row;
    }

    copyTestData();
    SelectionRecorder result;
    const char* rows[] = {"one", "x;c=0xFF0000", "three"};
    // -1 preselects the row of the current text.
    QvDialog_ItemSelector* d = showItemSelector(app(), 7, rows, 3, -1, nullptr, "x", &result);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->title(), "Select Item");
    EXPECT_STREQ(d->findText("titletext")->getText(), "Select Item");
    EXPECT_EQ(d->selectedIndex(), 1);
    EXPECT_STREQ(d->list()->shownText(1), "x");
    EXPECT_STREQ(d->rowText(1), "x");
    EXPECT_FALSE(d->offersRowDisplayInfo());
    // The red row is painted red.
    juce::Image image = snapshot();
    QvGadget_List* list = d->list();
    bool red = false;
    QvPoint o = list->surfaceOrigin();
    for (int y = o.y + 1 + list->getRowHeight(); y < o.y + 1 + 2 * list->getRowHeight() && !red; ++y)
        for (int x = o.x; x < o.x + list->getWidth() / 3 && !red; ++x) {
            juce::Colour px = image.getPixelAt(x, y);
            red = px.getRed() > 200 && px.getGreen() < 80 && px.getBlue() < 80;
        }
    EXPECT_TRUE(red);

    clickRow(list, 2);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_EQ(result.answers[0].id, 7);
    EXPECT_EQ(result.answers[0].row, 2);
    EXPECT_EQ(result.answers[0].text, "three");
    advance(50);

    // Cancelled, and gone unanswered with the surface: -1 each time, once.
    showItemSelector(app(), 8, rows, 3, 0, "T", nullptr, &result);
    key(juce::KeyPress::escapeKey);
    showItemSelector(app(), 9, rows, 3, 0, "T", nullptr, &result);
    closeSurface();
    ASSERT_EQ(result.answers.size(), 3u);
    EXPECT_EQ(result.answers[1].row, -1);
    EXPECT_EQ(result.answers[1].id, 8);
    EXPECT_EQ(result.answers[2].row, -1);
    EXPECT_EQ(result.answers[2].id, 9);
}

class MenuRecorder : public IPopupMenu {
public:
    void popupMenuResult(int menuId, int itemId) override { answers.emplace_back(menuId, itemId); }
    std::vector<std::pair<int, int>> answers;
};

struct MenuCallbackLog {
    std::vector<std::pair<int, int>> calls;  // flag, item id
    int answer = 0;
    int counter = 0;
};

int menuCallback(void* c, int flag, int itemId, QvString* text) {
    auto* log = static_cast<MenuCallbackLog*>(c);
    if (flag == QV_POPUP_TEXT) {
        if (itemId == 20) {
            text->set("count ");
            text->appendInt(log->counter);
        }
        return 0;
    }
    log->calls.emplace_back(flag, itemId);
    ++log->counter;
    return log->answer;
}

TEST_F(StdDialogs, PopupMenuAnswersItsOwnerOrDrivesItsCallback) {
    copyTestData();
    const QvPopupMenuItem items[] = {{10, "Ten"}, {20, "Twenty"}};
    MenuRecorder owner;
    QvPopupMenuRequest r;
    r.items = items;
    r.count = 2;
    r.title = "Menu";
    r.owner = &owner;
    r.menuId = 5;
    r.selection = 1;
    QvDialog_PopupMenu* menu = showPopupMenu(app(), r);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->selectedIndex(), 1);
    EXPECT_STREQ(menu->rowText(0), "Ten");
    clickGadget(menu, "okbutton");
    ASSERT_EQ(owner.answers.size(), 1u);
    EXPECT_EQ(owner.answers[0], std::make_pair(5, 20));
    advance(50);

    // With a callback: 2 keeps the menu open with fresh texts, anything else closes it.
    MenuCallbackLog log;
    r.callback = &menuCallback;
    r.callbackContext = &log;
    menu = showPopupMenu(app(), r);
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->rowText(1), "count 0");
    log.answer = kQvPopupKeepOpen;
    surface()->dispatchKey(QV_KEY_RIGHT, 0);
    surface()->dispatchKey(QV_KEY_LEFT, 0);
    EXPECT_FALSE(menu->isClosing());
    EXPECT_STREQ(menu->rowText(1), "count 2");
    log.answer = 0;
    EXPECT_TRUE(menu->chooseRow(0));
    EXPECT_TRUE(menu->isClosing());
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{4, 20}, {2, 20}, {8, 10}}));
    EXPECT_EQ(owner.answers.size(), 1u);  // the owner is not asked when there is a callback
    advance(50);
}

TEST_F(StdDialogs, APopupMenuOpensAtItsPositionInsideTheSurface) {
    copyTestData();
    setSurfaceSize(320, 460);
    const QvPopupMenuItem items[] = {{1, "One"}, {2, "Two"}};
    MenuRecorder owner;
    struct Case {
        bool hasPosition;
        int x, y;
        int wantX, wantY;  // -1: centred on that axis
    } cases[] = {
        {true, 10, 20, 10, 20},
        {true, 0, 0, 0, 0},
        {true, 300, 400, 320 - 220, 460 - 320},  // moved back inside at the right and the bottom
        {true, -40, 100, 0, 100},
        {false, 10, 20, -1, -1},
    };
    for (const Case& c : cases) {
        QvPopupMenuRequest r;
        r.items = items;
        r.count = 2;
        r.owner = &owner;
        r.hasPosition = c.hasPosition;
        r.x = c.x;
        r.y = c.y;
        QvDialog_PopupMenu* menu = showPopupMenu(app(), r);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->getWidth(), 220);  // 440 x 640 of 640 x 920
        EXPECT_EQ(menu->getHeight(), 320);
        EXPECT_EQ(menu->getX(), c.wantX < 0 ? (320 - 220) / 2 : c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(menu->getY(), c.wantY < 0 ? (460 - 320) / 2 : c.wantY) << c.x << "," << c.y;
        // Its gadgets went with it: a press on its list's first row picks that row.
        QvGadget_List* list = menu->list();
        auto p = gadgetPoint(list, 0.5f, (1.0f + 0.5f * static_cast<float>(list->getRowHeight())) / list->getHeight());
        click(p.x, p.y);
        EXPECT_TRUE(menu->isClosing());
        if (!menu->isClosing()) menu->cancel();  // it must not outlive the owner
        ASSERT_FALSE(owner.answers.empty());
        EXPECT_EQ(owner.answers.back().second, 1);
        advance(50);
    }
    EXPECT_EQ(owner.answers.size(), 5u);
}

// ---------------------------------------------------------------- edit text, files, recent files

class EditRecorder : public IEditTextDialogResult {
public:
    void editTextDialogResult(bool confirmed, int id, const char* text) override {
        answers.push_back({confirmed, id, text});
    }
    struct Answer {
        bool confirmed;
        int id;
        std::string text;
    };
    std::vector<Answer> answers;
};

TEST_F(StdDialogs, EditTextDialogAnswersWithTheRequestId) {
    copyTestData();
    EditRecorder result;
    QvEditTextRequest r;
    r.title = "Name";
    r.text = "abc";
    r.result = &result;
    r.requestId = 12;
    r.nativeEditor = 1;  // ignored
    QvDialog_EditTextDialog* d = showEditTextDialog(app(), r);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->findText("prompttext")->getText(), "Enter Text");
    EXPECT_STREQ(d->findEditText("edittext")->getText(), "abc");
    ASSERT_EQ(d->focusGadget(d->findEditText("edittext")), 0);
    type("d");
    key(juce::KeyPress::returnKey);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_TRUE(result.answers[0].confirmed);
    EXPECT_EQ(result.answers[0].id, 12);
    EXPECT_EQ(result.answers[0].text, "abcd");
    advance(50);

    showEditTextDialog(app(), r);
    key(juce::KeyPress::escapeKey);
    ASSERT_EQ(result.answers.size(), 2u);
    EXPECT_FALSE(result.answers[1].confirmed);
    EXPECT_EQ(result.answers[1].text, "abc");
    advance(50);
}

class FileRecorder : public IFileDialogResult {
public:
    void fileDialogResult(int id, const char* path) override { answers.emplace_back(id, path); }
    std::vector<std::pair<int, std::string>> answers;
};

TEST_F(StdDialogs, FileDialogStaysInItsRootFiltersIgnoringCaseAndAnswersOnlyAChoice) {
    struct RowCase {
        const char* row;
        const char* shown;
    } rows[] = {{"/a", "a"}, {"", "/"}, {"/", "/"}, {"b", "b"}};
    for (const RowCase& c : rows) EXPECT_STREQ(QvDialog_FileDialog::folderRowText(nullptr, c.row), c.shown);

    copyTestData();
    write("songs/one.MIX", "x");
    write("songs/two.txt", "x");
    write("songs/sub/three.mix", "x");
    write("outside.mix", "x");
    FileRecorder result;
    QvFileDialogRequest r;
    r.rootFolder = "songs";
    r.startFolder = "songs/sub";
    r.filter = "*.mix";
    r.result = &result;
    r.requestId = 4;
    QvDialog_FileDialog* d = showFileDialog(app(), r);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->currentFolder(), "sub");
    EXPECT_TRUE(d->accepts("A.Mix"));
    EXPECT_FALSE(d->accepts("a.mixx"));
    EXPECT_FALSE(d->enter("../.."));
    EXPECT_TRUE(d->enter(".."));
    EXPECT_FALSE(d->enter(".."));  // never above the root
    EXPECT_EQ(d->currentFolder(), "");
    QvGadget_List* files = d->files();
    ASSERT_EQ(files->getCount(), 2);
    EXPECT_STREQ(files->getItemText(0), "sub/");
    EXPECT_STREQ(files->getItemText(1), "one.MIX");
    d->chooseRow(0);  // into sub: no answer yet
    EXPECT_TRUE(result.answers.empty());
    EXPECT_STREQ(files->getItemText(0), "../");
    d->chooseRow(1);
    ASSERT_EQ(result.answers.size(), 1u);
    EXPECT_EQ(result.answers[0], std::make_pair(4, std::string("songs/sub/three.mix")));
    advance(50);

    showFileDialog(app(), r);
    key(juce::KeyPress::escapeKey);
    advance(50);
    EXPECT_EQ(result.answers.size(), 1u);
}

TEST_F(StdDialogs, RecentFilesKeepTenNewestFirstAndTheDialogNotifiesOnlyAChoice) {
    copyTestData();
    {
        MruList list(context.get(), "quorvane/wembric/mru.xml");
        for (int i = 0; i < 12; ++i) list.add(("f" + std::to_string(i)).c_str());
        list.add("f5");
        EXPECT_EQ(list.count(), 10);
        EXPECT_STREQ(list.get(0), "f5");
        EXPECT_STREQ(list.get(1), "f11");
    }
    MruList list(context.get(), "quorvane/wembric/mru.xml");
    ASSERT_EQ(list.count(), 10);
    EXPECT_STREQ(list.get(0), "f5");
    EXPECT_NE(readFile(root + "/quorvane/wembric/mru.xml").find("<file path=\"f5\""), std::string::npos);

    for (int code : {0, 1, 2}) {
        FileRecorder listener;
        QvMruDialogRequest r;
        r.list = &list;
        r.listener = &listener;
        r.requestId = 3;
        QvDialog_MruDialog* d = showMruDialog(app(), r);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->list()->getCount(), 10);
        d->finishWith(code, "picked");
        advance(50);
        if (code == 1) {
            ASSERT_EQ(listener.answers.size(), 1u);
            EXPECT_EQ(listener.answers[0], std::make_pair(3, std::string("picked")));
        } else {
            EXPECT_TRUE(listener.answers.empty()) << code;
        }
    }
    // A row picked from the list is a choice.
    FileRecorder listener;
    QvMruDialogRequest r;
    r.list = &list;
    r.listener = &listener;
    QvDialog_MruDialog* d = showMruDialog(app(), r);
    clickRow(d->list(), 1);
    ASSERT_EQ(listener.answers.size(), 1u);
    EXPECT_EQ(listener.answers[0].second, "f11");
    advance(50);
}

// ---------------------------------------------------------------- pictures

TEST_F(StdDialogs, ReferencePictures) {
    copyTestData();
    setSurfaceSize(320, 460);
    advance(30);
    std::vector<std::pair<int, bool>> answers;
    QvDialog_Alert* box =
        showAlertOkCancel(app(), new AlertRecorder(&answers), 1, "Delete", "Delete the selected cell?");
    ASSERT_NE(box, nullptr);
    advance(30);
    expectMatchesReference(snapshot(), "alert_ok_cancel");
    box->answer(false);
    advance(50);

    SelectionRecorder result;
    const char* rows[] = {"Bells", "Drums;c=0xFF4040", "Pads"};
    QvDialog_ItemSelector* selector = showItemSelector(app(), 1, rows, 3, 0, "Select Content", nullptr, &result);
    ASSERT_NE(selector, nullptr);
    advance(30);
    expectMatchesReference(snapshot(), "item_selector");
    selector->cancel();
    advance(50);
}

// A name longer than the box scrolls so that its end and the caret show, and Home and End scroll with it.
TEST_F(StdDialogs, ALongNameScrollsToKeepTheCaretInView) {
    copyTestData();
    setSurfaceSize(320, 460);
    advance(30);
    const std::string name = "The long name of a mix that a person typed in, sixty letters";
    ASSERT_EQ(name.size(), 60u);
    EditRecorder result;
    QvEditTextRequest r;
    r.title = "Name";
    r.text = name.c_str();
    r.result = &result;
    QvDialog_EditTextDialog* d = showEditTextDialog(app(), r);
    ASSERT_NE(d, nullptr);
    QvGadget_EditText* edit = d->findEditText("edittext");
    ASSERT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->getCaret(), 60);
    QvFont* font = component->getGuiAdaptor()->getFont(edit->getFontSize(), true);
    const int full = font->getStringWidth(name.c_str());
    const int room = edit->getWidth() - 8 - QvGadget_EditText::kCaretWidth;
    ASSERT_GT(full, room);
    EXPECT_EQ(edit->getScroll(), full - room);
    expectMatchesReference(snapshot(), "edit_text_scrolled");

    key(juce::KeyPress::homeKey);
    EXPECT_EQ(edit->getScroll(), 0);
    // Right steps through what is in view without scrolling, then scrolls by a character at a time.
    const int fit = font->charsFittingWidth(name.c_str(), room);
    for (int i = 0; i < fit; ++i) key(juce::KeyPress::rightKey);
    EXPECT_EQ(edit->getScroll(), 0);
    key(juce::KeyPress::rightKey);
    EXPECT_EQ(edit->getScroll(),
              font->getStringWidth(name.substr(0, static_cast<size_t>(fit) + 1).c_str()) - room);
    key(juce::KeyPress::endKey);
    EXPECT_EQ(edit->getScroll(), full - room);
    // Taking characters off the end brings the text back until it fits.
    for (int i = 0; i < 60; ++i) key(juce::KeyPress::backspaceKey);
    EXPECT_STREQ(edit->getText(), "");
    EXPECT_EQ(edit->getScroll(), 0);
    font->release();
    key(juce::KeyPress::escapeKey);
    advance(50);
}

}  // namespace

namespace {

TEST_F(StdDialogs, AnEditableTextAreaOpensTheTextEditor) {
    QvDialog_Alert* box = showAlert(app(), "T", "old");
    ASSERT_NE(box, nullptr);
    auto* area = static_cast<QvGadget_TextArea*>(box->findGadget("messagetext"));
    area->setMaxChars(5);
    area->setEditable(true);
    clickGadget(box, "messagetext");
    auto* editor = dynamic_cast<QvDialog_EditTextDialog*>(app()->getChildren().back());
    ASSERT_NE(editor, nullptr);
    EXPECT_STREQ(editor->findEditText("edittext")->getText(), "old");
    ASSERT_EQ(editor->focusGadget(editor->findEditText("edittext")), 0);
    type("er text");
    key(juce::KeyPress::returnKey);
    EXPECT_STREQ(area->getText(), "older");
    advance(50);
    box->close();
    advance(50);
}

}  // namespace
