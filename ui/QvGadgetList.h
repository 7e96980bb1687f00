#pragma once
// The list gadget: rows of text, each with a data word, a cursor (the highlighted row) and a selection (the
// marked row). A user's pick moves the cursor and reports 32051, then marks the row and reports 32050; the
// reports go to the bound handler (code in its first argument), else to the dialog's onStatus. A list under
// two rows high that is not kept open draws as a drop-down whose press opens an item selector over the rows.
//
// Layout items of type "list": value or rowh the row height in design pixels, sep="1" lines between rows,
// border="1" a frame, keepopen="1" never a drop-down, follow="0" cursor moves leave the mark alone.

#include <cstdint>
#include <vector>

#include "ui/QvGadget.h"
#include "ui/QvGraphics.h"

class QvGadget_List;

// What a list item adds to the creation record.
struct QvListOptions {
    int rowHeight = 0;  // design pixels; 0: the record's value, else 40
    bool separators = false;
    bool border = false;
    bool keepOpen = false;
    bool follow = true;
};

enum QvListMessage : int {
    QV_LIST_PASS_CURSOR_AT_ENDS = 1025,  // data 1: Up on the first row and Down on the last go to the dialog
    QV_LIST_ROW_WIDTH = 1027,            // answers the width a row is painted in
    QV_LIST_CLICK_ONLY_MOVES = 1029,     // data 1: a click only moves the cursor
};

class QvGadget_List : public QvGadget {
public:
    static constexpr int kAppend = 0x7FFFFFFF;
    static constexpr int kFailed = -999;
    static constexpr intptr_t kBoxUnchecked = 1;
    static constexpr intptr_t kBoxChecked = 2;

    using RowPainter = void (*)(QvGadget_List* list, QvGraphicsContext* g, int row, const QvRect& box,
                                bool highlighted, void* context);
    // The text shown for a row instead of its stored text; the pointer must live until the next call.
    using RowTextProvider = const char* (*)(void* context, const char* rowText);
    // True with colour set when the row has a colour of its own.
    using RowColourProvider = bool (*)(void* context, int row, const char* rowText, QvColour* colour);
    using Compare = int (*)(const char* a, const char* b);

    explicit QvGadget_List(QvHostSurface* surface);
    bool create(const QvGadgetCreate& record) override;
    void setOptions(const QvListOptions& options);
    QvGadgetKind getKind() const override { return QvGadgetKind::List; }

    // ---- Rows ----
    // Inserts after the row at position (past the end appends; negative inserts first); the new row's index,
    // or -999. Selects row 0 when no row was selected.
    int addItem(const char* text, int position = kAppend);
    // The same, with a text the list refers to instead of copying (it must outlive the row).
    int addExternalItem(const char* text, int position = kAppend);
    // -999 when there is no such row; the selection and cursor stay on valid rows.
    int removeItem(int row);
    void clear();
    int getCount() const { return static_cast<int>(rows.size()); }
    const char* getItemText(int row) const;
    int setItemText(int row, const char* text);
    intptr_t getItemData(int row) const;
    // Data 1 or 2 shows an unchecked or checked box, and pressing the box swaps the two.
    int setItemData(int row, intptr_t data);
    // The first row whose text (its first length bytes; the whole with -1) matches, or -1.
    int findItem(const char* text, int length, bool ignoreCase) const;
    // The row of exactly that text or -1; selects it when select is set.
    int findAndSelect(const char* text, bool select);
    // Mode 1: the decimal numbers at the start of the texts, then the texts; any other mode: the texts. The
    // selected row stays selected.
    void sort(int mode);
    void sort(Compare compare);

    // ---- Selection ----
    // Marks the row and moves the cursor there, scrolled into view, reporting nothing; 0 or -999.
    int select(int row);
    int getSelectedIndex() const { return selected; }
    // No row selected; the cursor stays.
    void clearSelection() {
        selected = -1;
        repaint();
    }
    const char* getSelectedText() const;  // null when none
    int getCursor() const { return cursor; }
    void setFollowsCursor(bool on) { follow = on; }
    int getFirstVisibleRow() const { return top; }

    // ---- Showing ----
    void beginUpdate() { updating = true; }
    void endUpdate();
    void setRowPainter(RowPainter painter, void* context);
    void setRowTextProvider(RowTextProvider provider, void* context);
    void setRowColourProvider(RowColourProvider provider, void* context);
    void keepOpen() { keepsOpen = true; }
    bool isDropDown() const;
    // Read by row painters that treat a marked list apart.
    void setDirty(bool on) { dirty = on; }
    bool isDirty() const { return dirty; }
    int getRowHeight() const { return rowHeight; }
    // The height of the rows without one of their own, in pixels (at least 1); the dialog scales it with
    // the list's box.
    void setRowHeight(int height);
    // One row's own font size, background and height in pixels (0 for each: the list's own); -999 when
    // there is no such row.
    int setRowStyle(int row, int fontSize, QvColour background, int height);
    // The row's top within the list while it is scrolled into view; -1 when it is not shown.
    int rowTop(int row) const;
    // The text a row is shown with (after the row-text provider).
    const char* shownText(int row) const;
    // A row painter that draws an icon at the row's right hands back the icon's left edge (in the list's
    // coordinates; -1: none), and a press on that row right of it counts as a tap on the icon: while that
    // press is reported, pressHitIcon() is true.
    void setRowIconLeft(int row, int x);
    int rowIconLeft(int row) const {
        return row >= 0 && row < getCount() ? rows[static_cast<size_t>(row)].iconLeft : -1;
    }
    bool pressHitIcon() const { return iconPress; }

    intptr_t handleMessage(int code, intptr_t data) override;
    bool handleEvent(QvKeyEvent* e) override;
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseWheel(const QvMouseEvent& e) override;
    bool activate() override;
    // With 1025 set a key the list did not take at its ends goes on to the dialog's focus navigation.
    bool keepsUpDownKeys() const override { return !passAtEnds; }

    // A row chosen from outside (the drop-down's selector): cursor, 32051, mark, 32050.
    void pick(int row);

protected:
    void paintContent(QvGraphicsContext* g) override;

private:
    struct Row {
        QvString text;
        const char* external = nullptr;
        intptr_t data = 0;
        int fontSize = 0;
        QvColour background = 0;
        int height = 0;
        int iconLeft = -1;
        const char* get() const { return external ? external : text.c_str(); }
    };
    int insertRow(Row&& row, int position);
    void report(int code);
    void moveCursor(int row, bool notify);
    void scrollTo(int row);
    int visibleRows() const;
    int heightOf(int row) const;
    int innerHeight() const;
    // The first row that may stand at the top with the rest of the list below it.
    int lastTop() const;
    int rowAt(int y) const;
    int rowWidth() const;
    void openDropDown();

    std::vector<Row> rows;
    int selected = -1;
    int cursor = -1;
    int top = 0;
    int rowHeight = 40;
    int designRowHeight = 0;
    bool separators = false;
    bool border = false;
    bool keepsOpen = false;
    bool follow = true;
    bool passAtEnds = false;
    bool clickOnlyMoves = false;
    bool updating = false;
    bool dirty = false;
    bool iconPress = false;
    RowPainter painter = nullptr;
    void* painterContext = nullptr;
    RowTextProvider textProvider = nullptr;
    void* textContext = nullptr;
    RowColourProvider colourProvider = nullptr;
    void* colourContext = nullptr;
};

// Makes a list gadget from a layout item's record and options; null when it cannot be made.
QvGadget_List* createListGadget(QvHostSurface* surface, const QvGadgetCreate& record, const QvListOptions& options);

// Null-safe forwarders (a null list gives -999, 0 or null).
int gadgetListAddItem(QvGadget_List* list, const char* text, int position);
// Inserts as row 0.
int gadgetListAddItemAt(QvGadget_List* list, const char* text, intptr_t data);
void gadgetListClear(QvGadget_List* list);
int gadgetListGetCount(QvGadget_List* list);
int gadgetListSetItemText(QvGadget_List* list, int row, const char* text);
// Calls fn(list, row, text, userData) for each row in order and stores what it returns as the row's data;
// stops at a returned error code (-1024..-1), which it answers; else 0.
using QvListForEachFn = intptr_t (*)(QvGadget_List* list, int row, const char* text, void* userData);
intptr_t gadgetListForEach(QvGadget_List* list, QvListForEachFn fn, void* userData);
void gadgetListBeginUpdate(QvGadget_List* list);
void gadgetListEndUpdate(QvGadget_List* list);
int listSelect(QvGadget_List* list, int row);
int listSelectedIndex(QvGadget_List* list);
const char* listSelectedText(QvGadget_List* list);
void listSetRowTextProvider(QvGadget_List* list, QvGadget_List::RowTextProvider provider, void* context);
QvGadget_List* asList(QvGadget* gadget);
