#include "mixer_ui/RaveloxSampleBrowse.h"

#include <cstring>

#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "content/ContentNames.h"
#include "content/ListList.h"
#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxListView.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGraphics.h"

namespace {
bool isBlank(char c) { return c == 9 || c == 10 || c == 11 || c == 13 || c == 32; }
const char* skipBlanks(const char* t) {
    while (t && isBlank(*t)) ++t;
    return t;
}
// What the choose step and the preview take a row for: by its first non-blank character.
enum class Chosen { Navigation, Folder, Content };
Chosen chosenKind(const char* entry) {
    switch (*skipBlanks(entry)) {
        case '[': case '<': case '+': case '-': return Chosen::Navigation;
        case '(': return Chosen::Folder;
        default: return Chosen::Content;
    }
}
// Rows that show no preview icon.
bool withoutIcon(const char* shown) { return shown[0] == '[' || shown[0] == '<' || shown[0] == '('; }

const char* sortName(const char* text) {
    const char* slash = std::strrchr(text, '/');
    const char* name = slash ? slash + 1 : text;
    if (name[0] && name[1] == '_' && std::strchr("bcdluBCDLU", name[0])) name += 2;
    return name;
}
int compareEntries(const ListList::Entry& a, const ListList::Entry& b, void*) {
    return Ravelox_SampleBrowse::compareRows(a.text.c_str(), b.text.c_str());
}
constexpr const char* kLabels[] = {"[NONE]", "[RANDOM]", "[RECORD]"};
constexpr int kIconGap = 22, kTextInset = 5;
}  // namespace

// The browser's rows in the mixer's list colours, drawn by the browser's own painter, which also places the
// preview icon; the model's painter requests are answered with it.
class Ravelox_SampleBrowse::View : public RaveloxListView {
public:
    View(QvGadget_List* list, const RaveloxSkin* skin, Ravelox_SampleBrowse* owner)
        : RaveloxListView(list, ContentListKind::Content, skin), owner(owner) {
        install();
    }
    void setRowPainter(RowPainter, void*) override { install(); }
    ContentListColours listColours;

private:
    void install() {
        if (gadget()) gadget()->setRowPainter(&Ravelox_SampleBrowse::paintRow, owner);
    }
    Ravelox_SampleBrowse* owner;
};

int Ravelox_SampleBrowse::compareRows(const char* a, const char* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    if (a[0] == '(' || b[0] == '(') return qvStricmp(a, b);
    return qvStricmp(sortName(a), sortName(b));
}

Ravelox_SampleBrowse::Ravelox_SampleBrowse(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
}

Ravelox_SampleBrowse::~Ravelox_SampleBrowse() {
    // Gone without an answer (its surface closed): its preview goes with it.
    if (!answered) QssAppRavelox::stopContentPreview();
    if (model) model->setListGadget(nullptr);
    view.reset();
}

bool Ravelox_SampleBrowse::build(IDialogItemSelector* r, int id) {
    QssAppRavelox* app = screen.getApp();
    if (!app) return false;
    result = r;
    selectorId = id;
    static const QvGadgetHandlerEntry handlers[] = {
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<Ravelox_SampleBrowse*>(static_cast<QvStdDialog*>(c))->cancel(); }},
        {"itemlist",
         [](QvGadget* g, void* c, int code, int) {
             auto* browser = static_cast<Ravelox_SampleBrowse*>(static_cast<QvStdDialog*>(c));
             if (code == QV_STATUS_LIST_ACTIVATED && !browser->isClosing())
                 browser->choose(asList(g) && asList(g)->pressHitIcon());
         }},
        {nullptr, nullptr},
    };
    if (!QvStdDialog::build(&screen, kLayout, handlers)) return false;
    itemList = findList("itemlist");
    if (!itemList) return false;
    const RaveloxSkin* skin = app->getSkin();
    const int size = skin && skin->ui.fontlist > 0 ? skin->ui.fontlist : itemList->getFontSize();
    firstFont = std::make_unique<MyFont>(getCachedFont(this, size));
    secondFont = std::make_unique<MyFont>(getCachedFont(this, size * 4 / 5));
    model = std::make_unique<ListList>(4, nullptr, getContext(), kLabels[0], kLabels[1], kLabels[2]);
    view = std::make_unique<View>(itemList, skin, this);
    view->listColours = contentListColours(skin);
    model->setListGadget(view.get());
    model->setSortFunction(&compareEntries, nullptr);
    itemList->keepOpen();
    itemList->sendMessage(QV_LIST_PASS_CURSOR_AT_ENDS, 1);
    selectInitialRow();
    if (const char* t = app->appText(kTitleText); t && t[0]) {
        titleText = t;
        if (QvGadget* title = findGadget("titletext")) title->setText(t);
    }
    focusGadget(itemList);
    return true;
}

void Ravelox_SampleBrowse::listFolder(const char* folder, int flags) {
    if (QssAppRavelox* app = screen.getApp()) app->listPakFolder(model.get(), folder, 0, flags);
}

void Ravelox_SampleBrowse::selectInitialRow() {
    QssAppRavelox* app = screen.getApp();
    QvFileSystem* fs = getContext() ? getContext()->getFileSystem() : nullptr;
    if (!app || !fs) return;
    auto exists = [fs](const char* path) {
        QvFileInfo info;
        return path && path[0] && fs->getFileInfo(path, &info) == 0;
    };
    model->beginUpdate();
    const mm_cellinfo* cell = app->selectedCell();
    const std::string path = cell ? cell->data.contentPath.c_str() : "";
    const bool fileThere = cell && cell->kind == kCellContent && exists(path.c_str());
    std::string folder = app->lastContentFolder.c_str();
    if (fileThere && cell->data.skipState == 0) {
        const size_t slash = path.rfind('/');
        const std::string own = slash == std::string::npos ? std::string() : path.substr(0, slash);
        // The cell's own folder, as long as the last one is a folder that still opens.
        if (qvStricmp(own.c_str(), folder.c_str()) != 0) {
            if (QV_DIR* dir = fs->openDir(folder.c_str())) {
                dir->release();
                folder = own;
            }
        }
    }
    if (!exists(folder.c_str())) {
        const RaveloxPak* pak = app->currentPak();
        folder = pak ? pak->path.c_str() : "";
    }
    listFolder(folder.c_str());
    int chosen = -1;
    const int track = app->trackOfRow(app->selectedRow);
    const int remembered =
        track >= 0 && track < static_cast<int>(app->lastBrowserIndex.size()) ? app->lastBrowserIndex[track] : -1;
    if (cell && cell->data.skipState == 1) {
        chosen = model->selectByName(app->appText(460), true);
    } else if (cell && cell->data.skipState == 2) {
        chosen = model->selectByName(app->appText(461), true);
    } else if ((path.empty() || !fileThere) && remembered != -1 && remembered < model->itemCount()) {
        model->select(remembered, false);
        chosen = remembered;
    } else if (!path.empty()) {
        chosen = model->selectByName(path.c_str(), true);
        if (chosen < 0 && fileThere) {
            listFolder(folder.c_str(), ListList::kRescan);
            chosen = model->selectByName(path.c_str(), true);
        }
    }
    if (chosen < 0) {
        int row = 0;
        const char* entry = nullptr;
        while ((entry = model->entryName(row)) && (entry[0] && std::strchr("([<+- ", entry[0]))) ++row;
        model->select(entry ? row : model->itemCount() - 1, true);
    }
    model->endUpdate();
}

bool Ravelox_SampleBrowse::choose(bool iconTap) {
    QssAppRavelox* app = screen.getApp();
    if (!app || !model || isClosing()) return false;
    const int row = itemList->getSelectedIndex();
    const char* entry = model->entryName(row);
    if (row < 0 || !entry) return false;
    const std::string text = skipBlanks(entry);
    switch (chosenKind(text.c_str())) {
        case Chosen::Navigation: {
            const RaveloxPak* pak = app->currentPak();
            app->lastContentFolder = pak ? pak->path.c_str() : "";
            listFolder(app->lastContentFolder.c_str());
            return false;
        }
        case Chosen::Folder: {
            QvString folder;
            if (!model->enterSelectedFolder(text.c_str(), folder)) return false;
            app->lastContentFolder = folder;
            listFolder(folder.c_str());
            return false;
        }
        case Chosen::Content:
            break;
    }
    if (app->checkPakPath(text.c_str(), 1, 0) != 0) return false;
    if (iconTap) {
        togglePreview();
        return false;
    }
    const int track = app->trackOfRow(app->selectedRow);
    if (track >= 0 && track < static_cast<int>(app->lastBrowserIndex.size())) app->lastBrowserIndex[track] = row;
    app->setCellFile(app->selectedColumn, app->selectedRow, text.c_str());
    report(row);
    return true;
}

void Ravelox_SampleBrowse::togglePreview() {
    QssAppRavelox* app = screen.getApp();
    if (!app || QssAppRavelox::stopContentPreview()) return;
    const char* entry = model ? model->entryName(itemList->getSelectedIndex()) : nullptr;
    if (entry && chosenKind(entry) == Chosen::Content) app->startContentPreview(skipBlanks(entry));
}

void Ravelox_SampleBrowse::report(int row) {
    if (answered) return;
    answered = true;
    reportedRow = row;
    IDialogItemSelector* r = result;
    const int id = selectorId;
    const std::string text = row != -1 && itemList && itemList->getItemText(row) ? itemList->getItemText(row) : "";
    QssAppRavelox::stopContentPreview();
    close();
    if (r) r->dialogItemSelected(id, row, text.c_str());
}

bool Ravelox_SampleBrowse::chooseRow(int row) {
    if (!itemList || row < 0 || row >= itemList->getCount() || isClosing()) return false;
    itemList->select(row);
    return choose(false);
}

void Ravelox_SampleBrowse::cancel() { report(-1); }

void Ravelox_SampleBrowse::previewRow(int row) {
    if (!itemList || row < 0 || row >= itemList->getCount() || isClosing()) return;
    itemList->select(row);
    togglePreview();
}

const char* Ravelox_SampleBrowse::rowText(int row) { return itemList ? itemList->getItemText(row) : nullptr; }
int Ravelox_SampleBrowse::rowCount() { return itemList ? itemList->getCount() : 0; }
int Ravelox_SampleBrowse::selectedIndex() { return itemList ? itemList->getSelectedIndex() : -1; }

bool Ravelox_SampleBrowse::rowDisplayInfo(int row, QvString* text, QvColour* colour) {
    if (!itemList || row < 0 || row >= itemList->getCount()) return false;
    const RowDisplay d = displayInfo(row, false);
    if (text) text->set(d.text.c_str());
    if (colour) *colour = d.textColour;
    return true;
}

Ravelox_SampleBrowse::RowDisplay Ravelox_SampleBrowse::displayInfo(int row, bool selected) const {
    RowDisplay d;
    QssAppRavelox* app = screen.getApp();
    const char* shown = itemList ? itemList->shownText(row) : "";
    const ContentListColours c = view ? view->listColours : ContentListColours{};
    d.textColour = c.text;
    d.backgroundColour = c.background;
    d.text = shown;
    const char* first = skipBlanks(shown);
    if (shown[0] == '(') {
        // Folders keep the list's colours.
    } else if ((shown[0] == '+' || shown[0] == '-') && shown[1] == '<') {
        d.textColour = c.stecText;
        d.backgroundColour = c.stecBackground;
        d.secondFont = true;
    } else if (*first == '-' || *first == '[' || *first == '<') {
        const bool leading = first != shown;
        d.textColour = leading ? c.st2Text : c.stText;
        d.backgroundColour = leading ? c.st2Background : c.stBackground;
        d.secondFont = true;
    } else {
        const char* dot = std::strrchr(shown, '.');
        // The skin's cell colours are made for the grid: one that would vanish into the list keeps the list's.
        if (dot && app && app->getSkin()) {
            const QvColour own = app->getSkin()->contentTextColour(shown, dot);
            if ((own & 0xFFFFFF) != (d.backgroundColour & 0xFFFFFF)) d.textColour = own;
        }
        int length = 0, characters = 0;
        const char* name = contentDisplayName(shown, &length, &characters, 0);
        if (!(app && app->fullContentNames) && name && length > 0) d.text.assign(name, static_cast<size_t>(length));
    }
    if (selected) std::swap(d.textColour, d.backgroundColour);
    d.previewable = !withoutIcon(shown);
    return d;
}

void Ravelox_SampleBrowse::paintRow(QvGadget_List* list, QvGraphicsContext* g, int row, const QvRect& box,
                                    bool highlighted, void* context) {
    auto* browser = static_cast<Ravelox_SampleBrowse*>(context);
    if (!list || !g || !browser) return;
    const RowDisplay d = browser->displayInfo(row, highlighted);
    g->fillRect(box.x, box.y, d.backgroundColour, box.w, box.h);
    QvFont* font = (d.secondFont ? browser->secondFont : browser->firstFont)->get();
    drawTextThunk(g, font, box.x + kTextInset, box.y, box.w - 2 * kTextInset, box.h, d.text.c_str(), -1,
                  QV_ALIGN_CENTRE_Y, d.textColour);
    QssAppRavelox* app = browser->screen.getApp();
    const RaveloxSkin* skin = app ? app->getSkin() : nullptr;
    if (!d.previewable || !skin) {
        list->setRowIconLeft(row, -1);
        return;
    }
    const RaveloxImageSlot& icon = skin->imageSlot(kPreviewIcon);
    const int height = box.h - 4;
    const int imageHeight = icon.height < 1 ? 1 : icon.height;
    const int width = icon.width * height / imageHeight;
    const int left = box.x + box.w - width - kIconGap;
    if (icon.image && height > 0) g->drawImageIfAny(icon.image, left, box.y + 2, width, height, 1.0f);
    list->setRowIconLeft(row, left);
}

Ravelox_SampleBrowse* showSampleBrowser(RaveloxScreen& screen, IDialogItemSelector* result, int selectorId) {
    return openOverScreen<Ravelox_SampleBrowse>(screen, result, selectorId);
}
