#include "mixer_ui/RaveloxHelpDialog.h"

#include "content/ListList.h"
#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/QssAppHelpViewer.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

RaveloxHelpDialog::RaveloxHelpDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

RaveloxHelpDialog::~RaveloxHelpDialog() {
    if (RaveloxListView::currentHelpViewer() == help.get()) RaveloxListView::setCurrentHelpViewer(nullptr);
    help.reset();
    listView.reset();
    list.reset();
    if (font) font->release();
}

const char* RaveloxHelpDialog::deviceTags() const { return tags.c_str(); }

bool RaveloxHelpDialog::build() {
    QssAppRavelox* app = screen.getApp();
    const RaveloxSkin* skin = app ? app->getSkin() : nullptr;
    if (!app || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findButton("okbutton");
    if (QvGadget* title = findText("titletext")) title->setText("Ravelox Help");
    for (const char* name : {"cancelbutton", "messagetext", "okcancelbackground"}) hideGadget(name);

    list = std::make_unique<ListList>(5, nullptr, getContext(), "[NONE]", "[RANDOM]", "[RECORD]");
    QvGadgetCreate record;
    record.owner = this;
    SkinRect box{0, 0, 640, 920};
    if (skin) box = skin->list.box;
    record.x = box.x, record.y = box.y, record.width = box.w, record.height = box.h;
    record.fontSize = skin && skin->ui.fontlist > 0 ? skin->ui.fontlist : 24;
    QvListOptions options;
    options.rowHeight = skin && skin->ui.helpitemdepth > 0 ? skin->ui.helpitemdepth : 40;
    options.keepOpen = true;
    gadget = createListGadget(getHostSurface(), record, options);
    if (!gadget) return false;
    gadget->setLayoutName("helplist");
    gadget->setDirty(true);
    registerGadget(gadget, box.x, box.y, box.w, box.h);
    listView = std::make_unique<RaveloxListView>(gadget, ContentListKind::Other, skin);
    list->setListGadget(listView.get());
    fontSize = skin && skin->ui.fontviewhelp > 0 ? skin->ui.fontviewhelp : 22;
    font = getScaledFont(nullptr, fontSize);

    help = screen.createHelpViewer(list.get(), gadget);
    RaveloxListView::setCurrentHelpViewer(help.get());
    // Another instance's help dialog may become the current one; this list keeps its own.
    listView->setHelpViewer(help.get());
    if (help) {
        // The rows in the help font at the dialog's scale, the bold ones too: the application's list font
        // keeps its size and would not fit a smaller surface.
        help->setNormalFont(font);
        help->setBoldFont(font);
        designBar = help->barWidth();
        designIndent = help->textIndent();
        help->requestTopic("help", "mode_mixer", 0);
        tags = std::string(app->touch ? "touchable" : "nottouchable") + (app->keyboard ? ";keyboard" : ";nokeyboard");
        help->setDeviceTags(tags.c_str());
        help->showPendingTopic();
    }
    return true;
}

void RaveloxHelpDialog::resizeHook() {
    QvStdDialog::resizeHook();
    if (!help || !font) return;
    font = getScaledFont(font, fontSize);
    help->setNormalFont(font);
    help->setBoldFont(font);
    if (QvHostSurface* surface = getHostSurface()) help->setSurfaceSize(surface->getWidth(), surface->getHeight());
    if (gadget) {
        const float scale = getScaleX();
        help->setRowWidth(static_cast<int>(gadget->sendMessage(QV_LIST_ROW_WIDTH, 0)),
                          static_cast<int>(static_cast<float>(designBar) * scale),
                          static_cast<int>(static_cast<float>(designIndent) * scale));
        gadget->repaint();
    }
}

void RaveloxHelpDialog::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

void RaveloxHelpDialog::onGadgetPressed(QvWidget* w) {
    if (w && w == okButton && !isClosing()) close();
}

void RaveloxHelpDialog::onStatus(QvGadget* g, int code) {
    if (code != QV_STATUS_LIST_ACTIVATED || !g || g != gadget || !help) return;
    help->activateSelectedRow();
    help->showPendingTopic();
}

RaveloxHelpDialog* createHelpDialog(RaveloxScreen& screen) {
    return openOverScreen<RaveloxHelpDialog>(screen);
}
