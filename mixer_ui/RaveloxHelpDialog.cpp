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

namespace {
// The skin is scaled to the surface; the dialog scales its design pixels itself.
int designOf(int value, float scale) { return scale > 0.0f ? static_cast<int>(static_cast<float>(value) / scale + 0.5f) : value; }
constexpr int kMargin = 12;
}  // namespace

bool RaveloxHelpDialog::build() {
    QssAppRavelox* app = screen.getApp();
    const RaveloxSkin* skin = app ? app->getSkin() : nullptr;
    if (!app || !QvStdDialog::build(&screen, kLayout, nullptr)) return false;
    okButton = findButton("okbutton");
    if (QvGadget* title = findText("titletext")) title->setText("Ravelox Help");
    for (const char* name : {"cancelbutton", "messagetext", "okcancelbackground"}) hideGadget(name);

    list = std::make_unique<ListList>(5, nullptr, getContext(), "[NONE]", "[RANDOM]", "[RECORD]");
    const float sx = skin ? skin->scaleX : 1.0f, sy = skin ? skin->scaleY : 1.0f;
    SkinRect box{0, 92, 640, 828};
    if (skin)
        box = {designOf(skin->list.box.x, sx), designOf(skin->list.box.y, sy), designOf(skin->list.box.w, sx),
               designOf(skin->list.box.h, sy)};
    // OK sits at the foot of the list box, centred, and the rows end above it: both stay in view and OK
    // takes the pointer at every size.
    int okX = 0, okY = 0, okW = 0, okH = 0;
    if (okButton && designBox(okButton, &okX, &okY, &okW, &okH)) {
        okX = box.x + (box.w - okW) / 2;
        okY = box.y + box.h - okH - kMargin;
        moveGadget(okButton, okX, okY, okW, okH);
        box.h = okY - kMargin - box.y;
    }
    QvGadgetCreate record;
    record.owner = this;
    record.x = box.x, record.y = box.y, record.width = box.w, record.height = box.h;
    record.fontSize = skin && skin->ui.fontlist > 0 ? designOf(skin->ui.fontlist, sy) : 24;
    QvListOptions options;
    options.rowHeight = skin && skin->ui.helpitemdepth > 0 ? designOf(skin->ui.helpitemdepth, sy) : 40;
    options.keepOpen = true;
    gadget = createListGadget(getHostSurface(), record, options);
    if (!gadget) return false;
    gadget->setLayoutName("helplist");
    gadget->setDirty(true);
    registerGadget(gadget, box.x, box.y, box.w, box.h);
    listView = std::make_unique<RaveloxListView>(gadget, ContentListKind::Other, skin);
    list->setListGadget(listView.get());
    fontSize = skin && skin->ui.fontviewhelp > 0 ? designOf(skin->ui.fontviewhelp, sy) : 22;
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
        designBar = designOf(help->barWidth(), sx);
        designIndent = help->textIndent();
        help->requestTopic("help", "mode_mixer", 0);
        tags = std::string(app->touch ? "touchable" : "nottouchable") + (app->keyboard ? ";keyboard" : ";nokeyboard");
        help->setDeviceTags(tags.c_str());
        fitRows();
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
    fitRows();
}

void RaveloxHelpDialog::fitRows() {
    if (QvHostSurface* surface = getHostSurface()) help->setSurfaceSize(surface->getWidth(), surface->getHeight());
    if (!gadget) return;
    const float scale = getScaleX();
    help->setRowWidth(static_cast<int>(gadget->sendMessage(QV_LIST_ROW_WIDTH, 0)),
                      static_cast<int>(static_cast<float>(designBar) * scale),
                      static_cast<int>(static_cast<float>(designIndent) * scale));
    gadget->repaint();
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
