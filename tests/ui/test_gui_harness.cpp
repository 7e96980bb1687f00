// The harness itself, as a screen's tests would use it: its own application object behind the component,
// dialogs opened through their own build, the data of the calling folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/GuiHarness.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace {

// An application object of another kind than the harness's plain one: it keeps the keys nobody used.
class ScreenApplication : public QvWidget {
public:
    explicit ScreenApplication(QvHostSurface* surface) : QvWidget(surface) { attach(); }
    bool handleEvent(QvKeyEvent* event) override {
        keys.push_back(event->code);
        return true;
    }
    std::vector<uint32_t> keys;
};

class ScreenHolder : public QvWidget_AppAdaptor {
public:
    explicit ScreenHolder(QvContext* context) : QvWidget_AppAdaptor(context, 7) {}
    int made = 0;

protected:
    QvWidget* createApplication(QvHostSurface* surface) override {
        ++made;
        return new ScreenApplication(surface);
    }
};

// A dialog with a build of its own, as a screen's dialogs have: its layout, its handlers, then what the
// build adds; it fails for a title it refuses.
class TitledDialog : public QvDialog {
public:
    TitledDialog(QvHostSurface* surface, bool* gone) : QvDialog(surface), gone(gone) {}
    ~TitledDialog() override { *gone = true; }
    bool build(QvWidget* parent, const std::string& title) {
        static const QvGadgetHandlerEntry handlers[] = {
            {"okbutton", [](QvGadget*, void* c, int, int) { ++static_cast<TitledDialog*>(c)->oks; }}, {nullptr, nullptr}};
        if (title.empty()) return false;
        QvLayoutRequest request;
        request.path = "t/gui.xml";
        request.handlers = handlers;
        request.context = this;
        if (!loadLayout(parent, 0, request)) return false;
        findText("title")->setText(title.c_str());
        return true;
    }
    int oks = 0;
    bool* gone;
};

class ScreenHarness : public uitest::GuiHarness {
protected:
    std::unique_ptr<QvWidget_AppAdaptor> makeHolder() override { return std::make_unique<ScreenHolder>(context.get()); }
    ScreenApplication* screen() { return static_cast<ScreenApplication*>(app()); }
};

TEST_F(ScreenHarness, TheHolderMakesTheApplicationAndDialogsRunTheirOwnBuild) {
    ASSERT_EQ(static_cast<ScreenHolder*>(holder.get())->made, 1);
    ASSERT_NE(dynamic_cast<ScreenApplication*>(app()), nullptr);
    EXPECT_EQ(app()->getWidth(), kWidth);
    EXPECT_EQ(app()->getHeight(), kHeight);
    key(juce::KeyPress::escapeKey);  // nothing is open: the application has the keys
    EXPECT_EQ(screen()->keys, (std::vector<uint32_t>{QV_KEY_ESCAPE}));

    // The build ran with the layout from this folder's data and its own additions; the dialog is shown with
    // the focus on its first gadget, and its handler is bound.
    bool gone = false;
    TitledDialog* d = openDialog(new TitledDialog(surface(), &gone), std::string("Built"));
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->findText("title")->getText(), "Built");
    EXPECT_EQ(d->getParent(), app());
    EXPECT_TRUE(d->isShowing());
    EXPECT_TRUE(d->findGadget("okbutton")->hasFocus());
    key(juce::KeyPress::returnKey);
    EXPECT_EQ(d->oks, 1);
    d->close();
    advance(50);
    EXPECT_TRUE(gone);

    // A build that fails gives null and the dialog goes.
    gone = false;
    EXPECT_EQ(openDialog(new TitledDialog(surface(), &gone), std::string()), nullptr);
    EXPECT_TRUE(gone);
}

std::vector<QvDialog*> gStacked;

TEST_F(ScreenHarness, AStandardDialogOpensOntoTheDialogStack) {
    uitest::fs::copy(std::string(RAVELOX_RESOURCES_DIR) + "/ravelox_ui_core_zip", root,
                     uitest::fs::copy_options::recursive | uitest::fs::copy_options::overwrite_existing);
    gStacked.clear();
    QvDialogHostHooks hooks;
    hooks.pushDialog = [](QvDialog* d) { gStacked.push_back(d); };
    qvSetDialogHostHooks(hooks);
    QvDialog_Alert* box =
        openDialog(new QvDialog_Alert(surface(), nullptr, 0, QvAlertButtons::YesNo), "Title", "Message");
    qvSetDialogHostHooks(QvDialogHostHooks{});
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(gStacked, (std::vector<QvDialog*>{box}));
    EXPECT_STREQ(box->findButton("okbutton")->getText(), "Yes");
    EXPECT_STREQ(box->findButton("cancelbutton")->getText(), "No");
    box->answer(true);
    advance(50);
}

}  // namespace
