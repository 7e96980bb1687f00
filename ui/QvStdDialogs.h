#pragma once
// The framework's standard dialogs, each built from its own layout under "quorvane/gadgets/<name>/": the
// message box, the item selector, the popup menu, the edit-text dialog, the file dialog and the recent-files
// dialog with its list. Each stands on the open-dialog stack while it is open and offers the host its soft
// keys through the hooks below. A dialog answers its result object at most once and never touches it after
// the handler ran; a box that goes away unanswered (its surface closing) answers as cancelled.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvString.h"
#include "ui/QvDialog.h"

class QvContext;
class QvGadget_List;

// ---------------------------------------------------------------- host hooks

// The open-dialog stack and the host's soft keys belong to the sound-system layer, which installs these at
// start-up. Without them dialogs open and close without telling anybody.
struct QvDialogHostHooks {
    void (*pushDialog)(QvDialog* dialog) = nullptr;
    void (*popDialog)(QvDialog* dialog) = nullptr;
    // A null text leaves that key out.
    void (*setSoftKeys)(QvDialog* dialog, const char* firstText, int firstId, const char* secondText,
                        int secondId) = nullptr;
};
void qvSetDialogHostHooks(const QvDialogHostHooks& hooks);
const QvDialogHostHooks& qvDialogHostHooks();

// The base of the standard dialogs: on the stack from its build until it closes or goes.
class QvStdDialog : public QvDialog {
public:
    explicit QvStdDialog(QvHostSurface* surface) : QvDialog(surface) {}
    ~QvStdDialog() override;
    void close() override;
    void setUpHostSoftKeys() override;
    bool handleEvent(QvKeyEvent* event) override;
    // Puts the dialog on the stack, shows it in the parent with the focus and sets its soft keys.
    void open(QvWidget* parent);

protected:
    // Loads the layout bound to the handlers, with this dialog as their context; false when it fails.
    bool build(QvWidget* parent, const char* path, const QvGadgetHandlerEntry* handlers);
    // The soft keys this dialog offers (null: none).
    const char* okSoftKey = "OK";
    const char* cancelSoftKey = "Cancel";
    // The OK soft key, and the cancel keys (Escape and the Cancel soft key); false leaves the key to the
    // dialog base.
    virtual bool onOkKey() { return false; }
    virtual bool onCancelKey() { return false; }

private:
    void leaveStack();
    bool stacked = false;
};

// ---------------------------------------------------------------- message box

enum class QvAlertButtons { Ok, OkCancel, YesNo };

class QvDialog_Alert : public QvStdDialog {
public:
    QvDialog_Alert(QvHostSurface* surface, IQvAlertResult* result, int kind, QvAlertButtons buttons);
    ~QvDialog_Alert() override;
    const char* getName() const override { return "QvDialog_Alert"; }
    bool build(QvWidget* parent, const char* title, const char* message);
    // Closes the box and calls the result's handler, once.
    void answer(bool confirmed);
    bool isAnswered() const { return answered; }

protected:
    bool onOkKey() override;
    bool onCancelKey() override;
private:
    IQvAlertResult* result;
    int kind;
    QvAlertButtons buttons;
    bool answered = false;
};

// Null when the box cannot be built (the result is then answered as cancelled).
QvDialog_Alert* showAlert(QvWidget* parent, const char* title, const char* message);
QvDialog_Alert* showAlertOkCancel(QvWidget* parent, IQvAlertResult* result, int kind, const char* title,
                                  const char* message);
QvDialog_Alert* showAlertYesNo(QvWidget* parent, IQvAlertResult* result, int kind, const char* title,
                               const char* message);

// ---------------------------------------------------------------- selectors

// What a host that presents a selector's rows itself drives.
class IPopupSelectorController {
public:
    virtual ~IPopupSelectorController() = default;
    // True when the row was taken.
    virtual bool chooseRow(int row) = 0;
    virtual void cancel() = 0;
    virtual void previewRow(int row) = 0;
    virtual const char* rowText(int row) = 0;
    virtual int rowCount() = 0;
    virtual int selectedIndex() = 0;
    virtual const char* title() = 0;
    virtual bool offersRowDisplayInfo() = 0;
    virtual bool rowDisplayInfo(int row, QvString* text, QvColour* colour) = 0;
};

// An item-selector row "a;b;c=0xTTRRGGBB" shows "b" (the text before ";c=", after its last ';') in the
// colour after ";c=". False (colour untouched) without a colour.
bool itemSelectorRowColour(const char* row, QvColour* colour);
std::string itemSelectorRowText(const char* row);

class QvDialog_ItemSelector : public QvStdDialog, public IPopupSelectorController {
public:
    QvDialog_ItemSelector(QvHostSurface* surface, IDialogItemSelector* result, int selectorId);
    ~QvDialog_ItemSelector() override;
    const char* getName() const override { return "QvDialog_ItemSelector"; }
    // Index -1 preselects the row whose shown text is the current text.
    bool build(QvWidget* parent, const char* const* items, int count, int selected, const char* title,
               const char* currentText);
    QvGadget_List* list() const { return itemList; }

    bool chooseRow(int row) override;
    void cancel() override;
    void previewRow(int) override {}
    const char* rowText(int row) override;
    int rowCount() override;
    int selectedIndex() override;
    const char* title() override { return titleText.c_str(); }
    bool offersRowDisplayInfo() override { return false; }
    bool rowDisplayInfo(int, QvString*, QvColour*) override { return false; }

protected:
    bool onCancelKey() override;
private:
    void finish(int row);
    IDialogItemSelector* result;
    int selectorId;
    QvString titleText;
    std::vector<std::string> shown;
    QvGadget_List* itemList = nullptr;
    bool answered = false;
};

// The selector over the rows; the answer (selector id, row or -1, shown text) goes to the result.
QvDialog_ItemSelector* showItemSelector(QvWidget* parent, int selectorId, const char* const* items, int count,
                                        int selected, const char* title, const char* currentText,
                                        IDialogItemSelector* result);

// ---------------------------------------------------------------- popup menu

struct QvPopupMenuItem {
    int id = 0;
    const char* text = nullptr;
};

// flag 1: fill text with the item's text (the item's own text when left empty); 2 and 4: Left and Right on
// the item; 8: the item was activated. Answer 2 keeps the menu open and redraws it; anything else closes it.
enum QvPopupMenuFlag : int { QV_POPUP_TEXT = 1, QV_POPUP_LEFT = 2, QV_POPUP_RIGHT = 4, QV_POPUP_ACTIVATE = 8 };
constexpr int kQvPopupKeepOpen = 2;
using QvPopupMenuCallback = int (*)(void* context, int flag, int itemId, QvString* text);

struct QvPopupMenuRequest {
    int32_t size = sizeof(QvPopupMenuRequest);
    const QvPopupMenuItem* items = nullptr;
    int count = 0;
    const char* title = nullptr;
    QvPopupMenuCallback callback = nullptr;  // when set, the owner is not used
    void* callbackContext = nullptr;
    IPopupMenu* owner = nullptr;             // answered (menu id, item id or -1)
    int menuId = 0;
    int selection = 0;
    // With a position the menu's top-left corner stands at x, y of the parent, moved as little as keeps
    // the menu inside the surface; without one it is centred.
    bool hasPosition = false;
    int x = 0, y = 0;
};

class QvDialog_PopupMenu : public QvStdDialog, public IPopupSelectorController {
public:
    QvDialog_PopupMenu(QvHostSurface* surface, const QvPopupMenuRequest& request);
    ~QvDialog_PopupMenu() override;
    const char* getName() const override { return "QvDialog_PopupMenu"; }
    bool build(QvWidget* parent);
    bool handleEvent(QvKeyEvent* event) override;
    QvGadget_List* list() const { return itemList; }

    bool chooseRow(int row) override;
    void cancel() override;
    void previewRow(int) override {}
    const char* rowText(int row) override;
    int rowCount() override { return static_cast<int>(items.size()); }
    int selectedIndex() override;
    const char* title() override { return titleText.c_str(); }
    bool offersRowDisplayInfo() override { return false; }
    bool rowDisplayInfo(int, QvString*, QvColour*) override { return false; }

protected:
    bool onOkKey() override;
    bool onCancelKey() override;
private:
    void refreshTexts();
    void placeAt(QvWidget* parent, int x, int y);
    // Runs the callback for the row; closes the menu unless it answers 2.
    void callBack(int flag, int row);
    void finish(int itemId);
    QvPopupMenuRequest request;
    std::vector<QvPopupMenuItem> items;
    std::vector<std::string> itemTexts;
    QvString titleText;
    QvGadget_List* itemList = nullptr;
    bool answered = false;
};

QvDialog_PopupMenu* showPopupMenu(QvWidget* parent, const QvPopupMenuRequest& request);

// ---------------------------------------------------------------- edit text

struct QvEditTextRequest {
    int32_t size = sizeof(QvEditTextRequest);
    const char* title = nullptr;
    const char* text = nullptr;
    IEditTextDialogResult* result = nullptr;
    int requestId = 0;
    const char* prompt = nullptr;  // "Enter Text" when null
    int nativeEditor = 0;          // ignored: there is no other editor here
    int maxChars = -1;
};

class QvDialog_EditTextDialog : public QvStdDialog {
public:
    QvDialog_EditTextDialog(QvHostSurface* surface, const QvEditTextRequest& request);
    ~QvDialog_EditTextDialog() override;
    const char* getName() const override { return "QvDialog_EditTextDialog"; }
    bool build(QvWidget* parent);
    void handleGadgetEvent(QvGadget* gadget, int code) override;
    void answer(bool confirmed);

protected:
    bool onOkKey() override;
    bool onCancelKey() override;
private:
    IEditTextDialogResult* result;
    int requestId;
    QvString title, initial, prompt;
    int maxChars;
    bool answered = false;
};

QvDialog_EditTextDialog* showEditTextDialog(QvWidget* parent, const QvEditTextRequest& request);

// ---------------------------------------------------------------- file dialog

struct QvFileDialogRequest {
    int32_t size = sizeof(QvFileDialogRequest);
    int kind = 0;                    // 0: choose a file; 1: choose a folder
    const char* startFolder = nullptr;
    const char* rootFolder = nullptr;  // never left upwards; "" the Documents folder
    // Extensions separated by ';' ("*.mix;.wav;ogg"), compared ignoring case; null or empty: every file.
    const char* filter = nullptr;
    const char* title = nullptr;
    IFileDialogResult* result = nullptr;  // called only for a choice
    int requestId = 0;
    // Kept alive (retained) while the dialog is open: the result object when it is a widget of its own.
    QvWidget* keepAlive = nullptr;
};

class QvDialog_FileDialog : public QvStdDialog {
public:
    QvDialog_FileDialog(QvHostSurface* surface, const QvFileDialogRequest& request);
    ~QvDialog_FileDialog() override;
    const char* getName() const override { return "QvDialog_FileDialog"; }
    bool build(QvWidget* parent);
    // The row-text provider of the folder list: "/a" shows "a", "" shows "/", anything else as it is.
    static const char* folderRowText(void* context, const char* row);
    // Called instead of filling the folder list when the layout has none.
    static bool folderListMissing() { return true; }
    // The folder shown, relative to the root ("" the root itself).
    const std::string& currentFolder() const { return folder; }
    // Enters a sub-folder ("..": the parent, never above the root); false when refused.
    bool enter(const char* name);
    // Whether a file name passes the filter.
    bool accepts(const char* name) const;
    void chooseRow(int row);
    void pickFolder(int row);
    QvGadget_List* files() const { return fileList; }

protected:
    bool onOkKey() override;
    bool onCancelKey() override;
private:
    void fill();
    std::string absolute(const std::string& relative) const;
    void finish(const char* path);
    QvFileDialogRequest request;
    std::string root, folder;
    std::vector<std::string> filters;
    QvString titleText;
    QvGadget_List* fileList = nullptr;
    QvGadget_List* folderList = nullptr;
    std::vector<std::string> entries;  // names; folders end with '/'
    std::vector<std::string> crumbs;   // the folder list's rows
};

QvDialog_FileDialog* showFileDialog(QvWidget* parent, const QvFileDialogRequest& request);

// ---------------------------------------------------------------- recent files

// The recent-file list at a Documents-relative (or absolute) path: <mru><file path="..."/></mru>, newest
// first, at most ten.
class MruList {
public:
    static constexpr int kMaxFiles = 10;
    MruList(QvContext* owner, const char* path);
    int count() const { return static_cast<int>(files.size()); }
    const char* get(int i) const;
    // Puts the path first (moved when listed already) and saves.
    void add(const char* path);
    void remove(const char* path);
    bool save() const;
    void load();

private:
    QvContext* owner;
    std::string path;
    std::vector<std::string> files;
};

struct QvMruDialogRequest {
    int32_t size = sizeof(QvMruDialogRequest);
    MruList* list = nullptr;
    IFileDialogResult* listener = nullptr;
    int requestId = 0;
    const char* title = nullptr;
    QvFileDialogRequest open;  // what the open button browses (its result is the dialog's)
    int openResult = 1;        // the code the open button's choice finishes with
};

class QvDialog_MruDialog : public QvStdDialog, public IFileDialogResult {
public:
    QvDialog_MruDialog(QvHostSurface* surface, const QvMruDialogRequest& request);
    const char* getName() const override { return "QvDialog_MruDialog"; }
    bool build(QvWidget* parent);
    void fileDialogResult(int requestId, const char* path) override;
    // Sets the result code and the path, then finishes.
    void finishWith(int code, const char* path);
    void openFileDialog();
    QvGadget_List* list() const { return mruList; }

protected:
    bool onCancelKey() override;
private:
    // Closes; then, for result 1 with a listener, tells it (request id, path).
    void finish();
    QvMruDialogRequest request;
    std::string chosen;
    int resultCode = 0;
    bool finished = false;
    QvGadget_List* mruList = nullptr;
};

QvDialog_MruDialog* showMruDialog(QvWidget* parent, const QvMruDialogRequest& request);
