#include "ui/QvStdDialogs.h"

#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "ui/QvGadgetList.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvUiPath.h"
#include "ui/QvXml.h"

namespace {

QvDialogHostHooks gHostHooks;

constexpr const char* kMessageBoxLayout = "quorvane/gadgets/messagebox/gui.xml";
constexpr const char* kItemSelectorLayout = "quorvane/gadgets/itemselector/gui.xml";
constexpr const char* kPopupMenuLayout = "quorvane/gadgets/popupmenu/gui.xml";
constexpr const char* kEditTextLayout = "quorvane/gadgets/edittext/gui.xml";
constexpr const char* kFileDialogLayout = "quorvane/gadgets/filedialog/gui.xml";
constexpr const char* kMruDialogLayout = "quorvane/gadgets/mrudialog/gui.xml";

bool isCancelKey(uint32_t code) {
    return code == QV_KEY_ESCAPE || code == QV_KEY_SOFT_CANCEL;
}

void setGadgetText(QvDialog* d, const char* name, const char* text) {
    if (QvGadget* g = d->findGadget(name)) g->setText(text ? text : "");
}

// Shows the dialog when its build succeeds; else releases it (which answers its result as cancelled).
template <typename D, typename Build> D* openIfBuilt(D* dialog, QvWidget* parent, Build build) {
    if (!build(dialog)) {
        dialog->release();
        return nullptr;
    }
    dialog->open(parent);
    return dialog;
}

QvHostSurface* surfaceOf(QvWidget* parent) {
    return parent ? parent->getHostSurface() : nullptr;
}

}  // namespace

void qvSetDialogHostHooks(const QvDialogHostHooks& hooks) {
    gHostHooks = hooks;
}

const QvDialogHostHooks& qvDialogHostHooks() {
    return gHostHooks;
}

// ---------------------------------------------------------------- base

QvStdDialog::~QvStdDialog() {
    leaveStack();
}

void QvStdDialog::leaveStack() {
    if (!stacked) return;
    stacked = false;
    if (gHostHooks.popDialog) gHostHooks.popDialog(this);
}

void QvStdDialog::close() {
    if (isClosing()) return;
    leaveStack();
    QvDialog::close();
}

void QvStdDialog::setUpHostSoftKeys() {
    if (gHostHooks.setSoftKeys) {
        gHostHooks.setSoftKeys(this, okSoftKey, QV_KEY_SOFT_OK, cancelSoftKey, QV_KEY_SOFT_CANCEL);
    }
}

bool QvStdDialog::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing()) return false;
    if (event->code == QV_KEY_SOFT_OK && onOkKey()) return true;
    if (isCancelKey(event->code) && onCancelKey()) return true;
    return QvDialog::handleEvent(event);
}

bool QvStdDialog::build(QvWidget* parent, const char* path, const QvGadgetHandlerEntry* handlers) {
    QvLayoutRequest request;
    request.path = path;
    request.handlers = handlers;
    request.context = this;
    return loadLayout(parent, 0, request);
}

void QvStdDialog::open(QvWidget* parent) {
    if (!stacked && gHostHooks.pushDialog) {
        gHostHooks.pushDialog(this);
        stacked = true;
    }
    showFocused(parent);
}

// ---------------------------------------------------------------- message box

QvDialog_Alert::QvDialog_Alert(QvHostSurface* surface, IQvAlertResult* result, int kind, QvAlertButtons buttons)
    : QvStdDialog(surface), result(result), kind(kind), buttons(buttons) {
    if (buttons == QvAlertButtons::Ok) cancelSoftKey = nullptr;
}

QvDialog_Alert::~QvDialog_Alert() {
    // Gone unanswered (its surface closed): the result still hears, so that it can go too.
    if (!answered && result) {
        answered = true;
        IQvAlertResult* r = result;
        result = nullptr;
        r->alertResult(kind, false);
    }
}

bool QvDialog_Alert::build(QvWidget* parent, const char* title, const char* message) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_Alert*>(c)->answer(true); }},
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_Alert*>(c)->answer(false); }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kMessageBoxLayout, handlers)) return false;
    setGadgetText(this, "headingtext", title);
    setGadgetText(this, "messagetext", message);
    const bool yesNo = buttons == QvAlertButtons::YesNo;
    setGadgetText(this, "okbutton", yesNo ? "Yes" : "Ok");
    setGadgetText(this, "cancelbutton", yesNo ? "No" : "Cancel");
    if (buttons == QvAlertButtons::Ok) hideGadget("cancelbutton");
    return true;
}

bool QvDialog_Alert::onOkKey() {
    answer(true);
    return true;
}

bool QvDialog_Alert::onCancelKey() {
    answer(false);
    return true;
}

void QvDialog_Alert::answer(bool confirmed) {
    if (answered) return;
    answered = true;
    IQvAlertResult* r = result;
    result = nullptr;
    const int k = kind;
    // Closed first: the handler may open the next box, and this one must be off the stack by then.
    retain();
    close();
    if (r) r->alertResult(k, confirmed);
    release();
}

namespace {

QvDialog_Alert* openAlert(QvWidget* parent, IQvAlertResult* result, int kind, QvAlertButtons buttons,
                          const char* title, const char* message) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) {
        if (result) result->alertResult(kind, false);
        return nullptr;
    }
    return openIfBuilt(new QvDialog_Alert(surface, result, kind, buttons), parent,
                       [&](QvDialog_Alert* d) { return d->build(parent, title, message); });
}

}  // namespace

QvDialog_Alert* showAlert(QvWidget* parent, const char* title, const char* message) {
    return openAlert(parent, nullptr, 0, QvAlertButtons::Ok, title, message);
}

QvDialog_Alert* showAlertOkCancel(QvWidget* parent, IQvAlertResult* result, int kind, const char* title,
                                  const char* message) {
    return openAlert(parent, result, kind, QvAlertButtons::OkCancel, title, message);
}

QvDialog_Alert* showAlertYesNo(QvWidget* parent, IQvAlertResult* result, int kind, const char* title,
                               const char* message) {
    return openAlert(parent, result, kind, QvAlertButtons::YesNo, title, message);
}

// ---------------------------------------------------------------- item selector

std::string itemSelectorRowText(const char* row) {
    if (!row) return std::string();
    const char* end = strstr(row, ";c=");
    std::string head = end ? std::string(row, static_cast<size_t>(end - row)) : std::string(row);
    size_t semi = head.find_last_of(';');
    return semi == std::string::npos ? head : head.substr(semi + 1);
}

bool itemSelectorRowColour(const char* row, QvColour* colour) {
    const char* c = row ? strstr(row, ";c=") : nullptr;
    if (!c) return false;
    c += 3;
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) c += 2;
    char* end = nullptr;
    unsigned long v = strtoul(c, &end, 16);
    if (end == c) return false;
    if (colour) *colour = static_cast<QvColour>(v);
    return true;
}


QvDialog_ItemSelector::QvDialog_ItemSelector(QvHostSurface* surface, IDialogItemSelector* result, int selectorId)
    : QvStdDialog(surface), result(result), selectorId(selectorId) {
    okSoftKey = nullptr;
}

QvDialog_ItemSelector::~QvDialog_ItemSelector() {
    if (!answered && result) {
        answered = true;
        IDialogItemSelector* r = result;
        result = nullptr;
        r->dialogItemSelected(selectorId, -1, "");
    }
}

bool QvDialog_ItemSelector::build(QvWidget* parent, const char* const* items, int count, int selected,
                                  const char* title, const char* currentText) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_ItemSelector*>(c)->cancel(); }},
        {"itemlist",
         [](QvGadget* g, void* c, int code, int) {
             if (code == QV_STATUS_LIST_ACTIVATED)
                 static_cast<QvDialog_ItemSelector*>(c)->chooseRow(static_cast<QvGadget_List*>(g)->getSelectedIndex());
         }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kItemSelectorLayout, handlers)) return false;
    itemList = asList(findGadget("itemlist"));
    if (!itemList) return false;
    titleText.set(title && *title ? title : "Select Item");
    setGadgetText(this, "titletext", titleText.c_str());
    itemList->keepOpen();
    itemList->beginUpdate();
    for (int i = 0; items && i < count; ++i) {
        const char* row = items[i] ? items[i] : "";
        shown.push_back(itemSelectorRowText(row));
        itemList->addItem(row);
    }
    itemList->setRowTextProvider(
        [](void*, const char* row) -> const char* {
            // Rows keep their full texts; each is shown as its plain part.
            static thread_local std::string text;
            text = itemSelectorRowText(row);
            return text.c_str();
        },
        nullptr);
    itemList->setRowColourProvider(
        [](void*, int, const char* row, QvColour* colour) { return itemSelectorRowColour(row, colour); }, nullptr);
    itemList->endUpdate();
    if (selected < 0 && currentText) {
        for (int i = 0; i < static_cast<int>(shown.size()); ++i) {
            if (shown[static_cast<size_t>(i)] == currentText) {
                selected = i;
                break;
            }
        }
    }
    if (selected >= 0) itemList->select(selected);
    return true;
}

bool QvDialog_ItemSelector::onCancelKey() {
    cancel();
    return true;
}

void QvDialog_ItemSelector::finish(int row) {
    if (answered) return;
    answered = true;
    IDialogItemSelector* r = result;
    result = nullptr;
    const int id = selectorId;
    const std::string text = row >= 0 && row < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(row)]
                                                                               : std::string();
    retain();
    close();
    if (r) r->dialogItemSelected(id, row, text.c_str());
    release();
}

bool QvDialog_ItemSelector::chooseRow(int row) {
    if (answered || row < 0 || row >= rowCount()) return false;
    finish(row);
    return true;
}

void QvDialog_ItemSelector::cancel() {
    finish(-1);
}

const char* QvDialog_ItemSelector::rowText(int row) {
    return row >= 0 && row < static_cast<int>(shown.size()) ? shown[static_cast<size_t>(row)].c_str() : nullptr;
}

int QvDialog_ItemSelector::rowCount() {
    return static_cast<int>(shown.size());
}

int QvDialog_ItemSelector::selectedIndex() {
    return itemList ? itemList->getSelectedIndex() : -1;
}

QvDialog_ItemSelector* showItemSelector(QvWidget* parent, int selectorId, const char* const* items, int count,
                                        int selected, const char* title, const char* currentText,
                                        IDialogItemSelector* result) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) {
        if (result) result->dialogItemSelected(selectorId, -1, "");
        return nullptr;
    }
    return openIfBuilt(new QvDialog_ItemSelector(surface, result, selectorId), parent, [&](QvDialog_ItemSelector* d) {
        return d->build(parent, items, count, selected, title, currentText);
    });
}

// ---------------------------------------------------------------- popup menu

QvDialog_PopupMenu::QvDialog_PopupMenu(QvHostSurface* surface, const QvPopupMenuRequest& r)
    : QvStdDialog(surface), request(r) {
    for (int i = 0; r.items && i < r.count; ++i) items.push_back(r.items[i]);
    request.items = nullptr;
    titleText.set(r.title);
    request.title = nullptr;
}

QvDialog_PopupMenu::~QvDialog_PopupMenu() {
    if (!answered && !request.callback && request.owner) {
        answered = true;
        request.owner->popupMenuResult(request.menuId, -1);
    }
}

bool QvDialog_PopupMenu::build(QvWidget* parent) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton",
         [](QvGadget*, void* c, int, int) {
             auto* m = static_cast<QvDialog_PopupMenu*>(c);
             m->chooseRow(m->selectedIndex());
         }},
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_PopupMenu*>(c)->cancel(); }},
        {"itemlist",
         [](QvGadget* g, void* c, int code, int) {
             if (code == QV_STATUS_LIST_ACTIVATED)
                 static_cast<QvDialog_PopupMenu*>(c)->chooseRow(static_cast<QvGadget_List*>(g)->getSelectedIndex());
         }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kPopupMenuLayout, handlers)) return false;
    itemList = asList(findGadget("itemlist"));
    if (!itemList) return false;
    setGadgetText(this, "titletext", titleText.c_str());
    itemList->keepOpen();
    refreshTexts();
    if (request.selection >= 0 && request.selection < rowCount()) itemList->select(request.selection);
    if (request.hasPosition) placeAt(parent, request.x, request.y);
    return true;
}

void QvDialog_PopupMenu::placeAt(QvWidget* parent, int x, int y) {
    QvHostSurface* s = getHostSurface();
    if (!s) return;
    const QvPoint o = parent ? parent->surfaceOrigin() : QvPoint{};
    // Surface coordinates, moved back inside where the menu would stick out (its top-left first).
    auto inside = [](int at, int size, int room) { return std::max(0, std::min(at, room - size)); };
    setPosition(inside(o.x + x, getWidth(), s->getWidth()) - o.x, inside(o.y + y, getHeight(), s->getHeight()) - o.y);
}

void QvDialog_PopupMenu::refreshTexts() {
    itemTexts.clear();
    for (const QvPopupMenuItem& item : items) {
        QvString text;
        if (request.callback) request.callback(request.callbackContext, QV_POPUP_TEXT, item.id, &text);
        itemTexts.emplace_back(text.isNotEmpty() ? text.c_str() : (item.text ? item.text : ""));
    }
    if (!itemList) return;
    const int keep = itemList->getSelectedIndex();
    itemList->beginUpdate();
    itemList->clear();
    for (const std::string& t : itemTexts) itemList->addItem(t.c_str());
    itemList->endUpdate();
    if (keep >= 0) itemList->select(std::min(keep, rowCount() - 1));
}

void QvDialog_PopupMenu::callBack(int flag, int row) {
    if (answered || row < 0 || row >= rowCount()) return;
    const int answer = request.callback(request.callbackContext, flag, items[static_cast<size_t>(row)].id, nullptr);
    if (isClosing()) return;
    if (answer == kQvPopupKeepOpen) {
        refreshTexts();
        repaint();
        return;
    }
    answered = true;
    close();
}

void QvDialog_PopupMenu::finish(int itemId) {
    if (answered) return;
    answered = true;
    IPopupMenu* owner = request.callback ? nullptr : request.owner;
    const int menuId = request.menuId;
    retain();
    close();
    if (owner) owner->popupMenuResult(menuId, itemId);
    release();
}

bool QvDialog_PopupMenu::chooseRow(int row) {
    if (answered || row < 0 || row >= rowCount()) return false;
    if (request.callback) {
        retain();
        callBack(QV_POPUP_ACTIVATE, row);
        release();
    } else {
        finish(items[static_cast<size_t>(row)].id);
    }
    return true;
}

void QvDialog_PopupMenu::cancel() {
    finish(-1);
}

const char* QvDialog_PopupMenu::rowText(int row) {
    return row >= 0 && row < static_cast<int>(itemTexts.size()) ? itemTexts[static_cast<size_t>(row)].c_str()
                                                                 : nullptr;
}

int QvDialog_PopupMenu::selectedIndex() {
    return itemList ? itemList->getSelectedIndex() : -1;
}

bool QvDialog_PopupMenu::onOkKey() {
    chooseRow(selectedIndex());
    return true;
}

bool QvDialog_PopupMenu::onCancelKey() {
    cancel();
    return true;
}

bool QvDialog_PopupMenu::handleEvent(QvKeyEvent* event) {
    if (!event || isClosing() || answered) return false;
    if (request.callback && (event->code == QV_KEY_LEFT || event->code == QV_KEY_RIGHT)) {
        retain();
        callBack(event->code == QV_KEY_LEFT ? QV_POPUP_LEFT : QV_POPUP_RIGHT, selectedIndex());
        release();
        return true;
    }
    return QvStdDialog::handleEvent(event);
}

QvDialog_PopupMenu* showPopupMenu(QvWidget* parent, const QvPopupMenuRequest& request) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) return nullptr;
    return openIfBuilt(new QvDialog_PopupMenu(surface, request), parent, [&](QvDialog_PopupMenu* d) { return d->build(parent); });
}

// ---------------------------------------------------------------- edit text

QvDialog_EditTextDialog::QvDialog_EditTextDialog(QvHostSurface* surface, const QvEditTextRequest& r)
    : QvStdDialog(surface), result(r.result), requestId(r.requestId), title(r.title), initial(r.text),
      prompt(r.prompt ? r.prompt : "Enter Text"), maxChars(r.maxChars) {}

QvDialog_EditTextDialog::~QvDialog_EditTextDialog() {
    if (!answered && result) {
        answered = true;
        IEditTextDialogResult* r = result;
        result = nullptr;
        r->editTextDialogResult(false, requestId, initial.c_str());
    }
}

bool QvDialog_EditTextDialog::build(QvWidget* parent) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_EditTextDialog*>(c)->answer(true); }},
        {"cancelbutton",
         [](QvGadget*, void* c, int, int) { static_cast<QvDialog_EditTextDialog*>(c)->answer(false); }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kEditTextLayout, handlers)) return false;
    QvGadget_EditText* edit = findEditText("edittext");
    if (!edit) return false;
    setGadgetText(this, "headingtext", title.c_str());
    setGadgetText(this, "prompttext", prompt.c_str());
    edit->setMaxChars(maxChars);
    edit->setText(initial.c_str());
    return true;
}

void QvDialog_EditTextDialog::handleGadgetEvent(QvGadget* gadget, int code) {
    if (code == QV_STATUS_EDIT_COMMITTED && gadget == findEditText("edittext")) answer(true);
}

bool QvDialog_EditTextDialog::onOkKey() {
    answer(true);
    return true;
}

bool QvDialog_EditTextDialog::onCancelKey() {
    answer(false);
    return true;
}

void QvDialog_EditTextDialog::answer(bool confirmed) {
    if (answered) return;
    answered = true;
    // The edit text keeps to the length limit itself.
    QvGadget_EditText* edit = findEditText("edittext");
    QvString text(confirmed && edit ? edit->getText() : initial.c_str());
    IEditTextDialogResult* r = result;
    result = nullptr;
    const int id = requestId;
    retain();
    close();
    if (r) r->editTextDialogResult(confirmed, id, text.c_str());
    release();
}

QvDialog_EditTextDialog* showEditTextDialog(QvWidget* parent, const QvEditTextRequest& request) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) {
        if (request.result)
            request.result->editTextDialogResult(false, request.requestId, request.text ? request.text : "");
        return nullptr;
    }
    return openIfBuilt(new QvDialog_EditTextDialog(surface, request), parent,
                       [&](QvDialog_EditTextDialog* d) { return d->build(parent); });
}

// ---------------------------------------------------------------- file dialog

namespace {

// A folder path with '/' separators and no trailing one (except "/" itself).
std::string normalisedFolder(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

QvDialog_FileDialog::QvDialog_FileDialog(QvHostSurface* surface, const QvFileDialogRequest& r)
    : QvStdDialog(surface), request(r) {
    root = normalisedFolder(r.rootFolder);
    if (qvPathLeavesFolder(root.c_str())) root.clear();
    // The start folder counts only inside the root.
    std::string start = normalisedFolder(r.startFolder);
    if (!start.empty() && !qvPathLeavesFolder(start.c_str())) {
        if (root.empty() && start[0] != '/') folder = start;
        else if (!root.empty() && start.size() > root.size() && start.compare(0, root.size(), root) == 0 &&
                 start[root.size()] == '/')
            folder = start.substr(root.size() + 1);
    }
    const char* f = r.filter ? r.filter : "";
    while (*f) {
        const char* end = strchr(f, ';');
        std::string one(f, end ? static_cast<size_t>(end - f) : strlen(f));
        if (one.compare(0, 2, "*.") == 0) one.erase(0, 2);
        else if (!one.empty() && one[0] == '.') one.erase(0, 1);
        if (!one.empty() && one != "*") filters.push_back(one);
        if (!end) break;
        f = end + 1;
    }
    titleText.set(r.title ? r.title : "");
    request.title = request.filter = request.startFolder = request.rootFolder = nullptr;
    if (request.keepAlive) request.keepAlive->retain();
}

QvDialog_FileDialog::~QvDialog_FileDialog() {
    if (request.keepAlive) request.keepAlive->release();
}

const char* QvDialog_FileDialog::folderRowText(void*, const char* row) {
    if (!row || !*row) return "/";
    if (row[0] == '/' && row[1]) return row + 1;
    return row;
}

bool QvDialog_FileDialog::accepts(const char* name) const {
    if (filters.empty()) return true;
    const char* dot = strrchr(name, '.');
    if (!dot) return false;
    for (const std::string& f : filters) {
        if (strcasecmp(dot + 1, f.c_str()) == 0) return true;
    }
    return false;
}

std::string QvDialog_FileDialog::absolute(const std::string& relative) const {
    if (root.empty()) return relative;
    if (relative.empty()) return root;
    return root == "/" ? "/" + relative : root + "/" + relative;
}

bool QvDialog_FileDialog::enter(const char* name) {
    if (!name || !*name) return false;
    if (strcmp(name, "..") == 0) {
        if (folder.empty()) return false;
        size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
        fill();
        return true;
    }
    if (strchr(name, '/') || strchr(name, '\\') || strcmp(name, ".") == 0) return false;
    folder = folder.empty() ? std::string(name) : folder + "/" + name;
    fill();
    return true;
}

void QvDialog_FileDialog::fill() {
    entries.clear();
    QvContext* context = getContext();
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    std::string where = absolute(folder);
    std::vector<std::string> folders, names;
    if (fs) {
        QvString listed = resolveDocumentsFile(context, where.c_str(), true);
        if (QV_DIR* dir = fs->openDir(listed.c_str())) {
            while (const QV_DIR_Entry* e = dir->next()) {
                const char* n = e->name.c_str();
                if (!*n || strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
                if (e->isDirectory) folders.push_back(std::string(n) + "/");
                else if (request.kind == 0 && accepts(n)) names.push_back(n);
            }
            dir->release();
        }
    }
    std::sort(folders.begin(), folders.end());
    std::sort(names.begin(), names.end());
    if (!folder.empty()) entries.push_back("../");
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), names.begin(), names.end());
    if (fileList) {
        fileList->beginUpdate();
        fileList->clear();
        for (const std::string& e : entries) fileList->addItem(e.c_str());
        fileList->endUpdate();
    }
    // The folder list: the root, then each folder down to the shown one.
    crumbs.clear();
    crumbs.emplace_back("");
    size_t from = 0;
    while (from < folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos) slash = folder.size();
        // Appended rather than prefixed: GCC 12 takes a literal put before a string for an overlapping copy.
        crumbs.push_back(std::string(1, '/').append(folder, from, slash - from));
        from = slash + 1;
    }
    if (!folderList) {
        folderListMissing();
        return;
    }
    folderList->beginUpdate();
    folderList->clear();
    for (const std::string& c : crumbs) folderList->addItem(c.c_str());
    listSetRowTextProvider(folderList, &QvDialog_FileDialog::folderRowText, nullptr);
    folderList->endUpdate();
    folderList->select(static_cast<int>(crumbs.size()) - 1);
}

void QvDialog_FileDialog::pickFolder(int row) {
    if (row < 0 || row >= static_cast<int>(crumbs.size()) - 1) return;
    // Row i is the folder of the first i parts.
    std::string kept;
    for (int i = 1; i <= row; ++i) kept += crumbs[static_cast<size_t>(i)];
    folder = kept.empty() ? std::string() : kept.substr(1);
    fill();
}

void QvDialog_FileDialog::chooseRow(int row) {
    if (isClosing() || row < 0 || row >= static_cast<int>(entries.size())) return;
    const std::string entry = entries[static_cast<size_t>(row)];
    if (entry == "../") {
        enter("..");
        return;
    }
    if (!entry.empty() && entry.back() == '/') {
        enter(entry.substr(0, entry.size() - 1).c_str());
        return;
    }
    std::string relative = folder.empty() ? entry : folder + "/" + entry;
    finish(absolute(relative).c_str());
}

void QvDialog_FileDialog::finish(const char* path) {
    IFileDialogResult* r = request.result;
    request.result = nullptr;
    const int id = request.requestId;
    const std::string chosen = path;
    retain();
    close();
    if (r) r->fileDialogResult(id, chosen.c_str());
    release();
}

bool QvDialog_FileDialog::build(QvWidget* parent) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton",
         [](QvGadget*, void* c, int, int) { static_cast<QvDialog_FileDialog*>(c)->onOkKey(); }},
        {"cancelbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_FileDialog*>(c)->close(); }},
        {"filelist",
         [](QvGadget* g, void* c, int code, int) {
             if (code == QV_STATUS_LIST_ACTIVATED)
                 static_cast<QvDialog_FileDialog*>(c)->chooseRow(static_cast<QvGadget_List*>(g)->getSelectedIndex());
         }},
        {"folderlist",
         [](QvGadget* g, void* c, int code, int) {
             if (code == QV_STATUS_LIST_ACTIVATED)
                 static_cast<QvDialog_FileDialog*>(c)->pickFolder(static_cast<QvGadget_List*>(g)->getSelectedIndex());
         }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kFileDialogLayout, handlers)) return false;
    fileList = asList(findGadget("filelist"));
    if (!fileList) return false;
    fileList->keepOpen();
    folderList = asList(findGadget("folderlist"));
    setGadgetText(this, "headingtext", titleText.c_str());
    fill();
    return true;
}

// A folder chooser takes the shown folder; a file chooser the highlighted row.
bool QvDialog_FileDialog::onOkKey() {
    if (request.kind == 1) finish(absolute(folder).c_str());
    else if (fileList) chooseRow(fileList->getSelectedIndex());
    return true;
}

bool QvDialog_FileDialog::onCancelKey() {
    close();
    return true;
}

QvDialog_FileDialog* showFileDialog(QvWidget* parent, const QvFileDialogRequest& request) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) return nullptr;
    return openIfBuilt(new QvDialog_FileDialog(surface, request), parent, [&](QvDialog_FileDialog* d) { return d->build(parent); });
}

// ---------------------------------------------------------------- recent files

MruList::MruList(QvContext* owner, const char* p) : owner(owner), path(p ? p : "") {
    load();
}

const char* MruList::get(int i) const {
    return i >= 0 && i < count() ? files[static_cast<size_t>(i)].c_str() : nullptr;
}

void MruList::load() {
    files.clear();
    if (!owner || path.empty()) return;
    int size = 0;
    unsigned char* data = owner->loadFile(path.c_str(), &size);
    if (!data) return;
    QvXml xml;
    if (xml.parse(reinterpret_cast<const char*>(data), size) && strcmp(xml.root()->Value(), "mru") == 0) {
        for (const TiXmlElement* f = xml.root()->FirstChildElement("file"); f && count() < kMaxFiles;
             f = f->NextSiblingElement("file")) {
            const char* p = f->Attribute("path");
            if (p && *p && std::find(files.begin(), files.end(), p) == files.end()) files.emplace_back(p);
        }
    }
    qvFree(data);
}

void MruList::add(const char* p) {
    if (!p || !*p) return;
    remove(p);
    files.insert(files.begin(), p);
    if (count() > kMaxFiles) files.resize(kMaxFiles);
    save();
}

void MruList::remove(const char* p) {
    if (!p) return;
    files.erase(std::remove(files.begin(), files.end(), std::string(p)), files.end());
}

bool MruList::save() const {
    if (!owner || path.empty()) return false;
    TiXmlDocument doc;
    auto* root = new TiXmlElement("mru");
    for (const std::string& f : files) {
        auto* e = new TiXmlElement("file");
        e->SetAttribute("path", f.c_str());
        root->LinkEndChild(e);
    }
    doc.LinkEndChild(root);
    TiXmlPrinter printer;
    doc.Accept(&printer);
    QvString disk = getDocumentsFilePath(owner, path.c_str());
    return qvReplaceFile(disk.c_str(), printer.CStr(), printer.Size()) == 0;
}

QvDialog_MruDialog::QvDialog_MruDialog(QvHostSurface* surface, const QvMruDialogRequest& r)
    : QvStdDialog(surface), request(r) {
    okSoftKey = nullptr;
    request.title = nullptr;
}

bool QvDialog_MruDialog::build(QvWidget* parent) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"openbutton", [](QvGadget*, void* c, int, int) { static_cast<QvDialog_MruDialog*>(c)->openFileDialog(); }},
        {"cancelbutton",
         [](QvGadget*, void* c, int, int) { static_cast<QvDialog_MruDialog*>(c)->finishWith(0, nullptr); }},
        {"mrulist",
         [](QvGadget* g, void* c, int code, int) {
             auto* list = static_cast<QvGadget_List*>(g);
             if (code == QV_STATUS_LIST_ACTIVATED && list->getSelectedText())
                 static_cast<QvDialog_MruDialog*>(c)->finishWith(1, list->getSelectedText());
         }},
        {nullptr, nullptr}};
    if (!QvStdDialog::build(parent, kMruDialogLayout, handlers)) return false;
    mruList = asList(findGadget("mrulist"));
    if (!mruList) return false;
    mruList->keepOpen();
    if (request.list) {
        for (int i = 0; i < request.list->count(); ++i) mruList->addItem(request.list->get(i));
    }
    return true;
}

void QvDialog_MruDialog::openFileDialog() {
    if (isClosing() || finished) return;
    QvFileDialogRequest r = request.open;
    r.result = this;
    r.keepAlive = this;
    r.requestId = request.requestId;
    showFileDialog(getParent() ? getParent() : this, r);
}

void QvDialog_MruDialog::fileDialogResult(int, const char* path) {
    finishWith(request.openResult, path);
}

void QvDialog_MruDialog::finishWith(int code, const char* path) {
    if (finished) return;
    resultCode = code;
    chosen = path ? path : "";
    finish();
}

void QvDialog_MruDialog::finish() {
    if (finished) return;
    finished = true;
    const std::string path = chosen;
    const int id = request.requestId;
    IFileDialogResult* listener = request.listener;
    const int code = resultCode;
    retain();
    close();
    if (code == 1 && listener) listener->fileDialogResult(id, path.c_str());
    release();
}

bool QvDialog_MruDialog::onCancelKey() {
    finishWith(0, nullptr);
    return true;
}

QvDialog_MruDialog* showMruDialog(QvWidget* parent, const QvMruDialogRequest& request) {
    QvHostSurface* surface = surfaceOf(parent);
    if (!surface) return nullptr;
    return openIfBuilt(new QvDialog_MruDialog(surface, request), parent, [&](QvDialog_MruDialog* d) { return d->build(parent); });
}

// ---------------------------------------------------------------- editable text areas

namespace {

// Carries the edited text back into the area, unless the area has gone from its dialog by then.
class TextAreaEdit : public IEditTextDialogResult {
public:
    explicit TextAreaEdit(QvGadget_TextArea* area) : area(area) { area->retain(); }
    ~TextAreaEdit() override { area->release(); }
    void editTextDialogResult(bool confirmed, int, const char* text) override {
        if (confirmed && area->getParent()) area->setText(text);
        delete this;
    }

private:
    QvGadget_TextArea* area;
};

}  // namespace

bool QvGadget_TextArea::mouseDown(const QvMouseEvent& e) {
    if (!editable || !enabled || dialogClosing()) return QvGadget_Text::mouseDown(e);
    QvEditTextRequest r;
    r.title = getName();
    r.text = getText();
    r.maxChars = maxChars;
    r.result = new TextAreaEdit(this);
    QvWidget* parent = dialog && dialog->getParent() ? dialog->getParent() : dialog;
    showEditTextDialog(parent ? parent : this, r);
    return true;
}
