#include "ui/QvGadgetList.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "base/QvBase.h"
#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvKeys.h"
#include "ui/QvStdDialogs.h"

namespace {

constexpr QvColour kListBackground = 0x00181C20;
constexpr QvColour kCursorBackground = 0x00305080;
constexpr QvColour kMarkBackground = 0x00284058;
constexpr QvColour kSeparator = 0x00505860;
constexpr QvColour kBorder = 0x00A0A8B0;
constexpr QvColour kBox = 0x00E0E0E0;

// The decimal number a text starts with (after blanks, with a sign); 0 without one.
long long leadingNumber(const char* t) {
    return strtoll(t, nullptr, 10);
}

// The check box of a row of that height.
int boxSize(int rowHeight) {
    return std::max(4, std::min(rowHeight - 8, 32));
}

int compareNumbered(const char* a, const char* b) {
    long long na = leadingNumber(a), nb = leadingNumber(b);
    if (na != nb) return na < nb ? -1 : 1;
    return strcmp(a, b);
}

}  // namespace

QvGadget_List::QvGadget_List(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
}

bool QvGadget_List::create(const QvGadgetCreate& r) {
    if (!QvGadget::create(r)) return false;
    if (r.value > 0) {
        designRowHeight = r.value;
        rowHeight = r.value;
    }
    return true;
}

void QvGadget_List::setOptions(const QvListOptions& o) {
    if (o.rowHeight > 0) rowHeight = o.rowHeight;
    separators = o.separators;
    border = o.border;
    keepsOpen = o.keepOpen;
    follow = o.follow;
}

// ---------------------------------------------------------------- rows

int QvGadget_List::insertRow(Row&& row, int position) {
    const int n = getCount();
    int at;
    if (position < 0) at = 0;
    else if (position >= n) at = n;
    else at = position + 1;
    rows.insert(rows.begin() + at, std::move(row));
    if (selected >= at) ++selected;
    if (cursor >= at) ++cursor;
    if (selected < 0) {
        selected = 0;
        cursor = 0;
    }
    if (!updating) repaint();
    return at;
}

int QvGadget_List::addItem(const char* text, int position) {
    Row row;
    row.text.set(text);
    return insertRow(std::move(row), position);
}

int QvGadget_List::addExternalItem(const char* text, int position) {
    if (!text) return kFailed;
    Row row;
    row.external = text;
    return insertRow(std::move(row), position);
}

int QvGadget_List::removeItem(int row) {
    if (row < 0 || row >= getCount()) return kFailed;
    rows.erase(rows.begin() + row);
    const int n = getCount();
    auto fix = [&](int& index) {
        if (index > row) --index;
        if (index >= n) index = n - 1;
    };
    fix(selected);
    fix(cursor);
    top = std::max(0, std::min(top, lastTop()));
    if (!updating) repaint();
    return 0;
}

void QvGadget_List::clear() {
    rows.clear();
    selected = -1;
    cursor = -1;
    top = 0;
    if (!updating) repaint();
}

const char* QvGadget_List::getItemText(int row) const {
    return row >= 0 && row < getCount() ? rows[static_cast<size_t>(row)].get() : nullptr;
}

int QvGadget_List::setItemText(int row, const char* text) {
    if (row < 0 || row >= getCount()) return kFailed;
    Row& r = rows[static_cast<size_t>(row)];
    r.external = nullptr;
    r.text.set(text);
    if (!updating) repaint();
    return 0;
}

intptr_t QvGadget_List::getItemData(int row) const {
    return row >= 0 && row < getCount() ? rows[static_cast<size_t>(row)].data : 0;
}

int QvGadget_List::setItemData(int row, intptr_t data) {
    if (row < 0 || row >= getCount()) return kFailed;
    rows[static_cast<size_t>(row)].data = data;
    if (!updating) repaint();
    return 0;
}

int QvGadget_List::findItem(const char* text, int length, bool ignoreCase) const {
    if (!text) return -1;
    for (int i = 0; i < getCount(); ++i) {
        const char* t = rows[static_cast<size_t>(i)].get();
        bool same;
        if (length < 0) same = ignoreCase ? strcasecmp(t, text) == 0 : strcmp(t, text) == 0;
        else same = ignoreCase ? strncasecmp(t, text, static_cast<size_t>(length)) == 0
                               : strncmp(t, text, static_cast<size_t>(length)) == 0;
        if (same) return i;
    }
    return -1;
}

int QvGadget_List::findAndSelect(const char* text, bool doSelect) {
    int row = findItem(text, -1, false);
    if (row >= 0 && doSelect) select(row);
    return row;
}

void QvGadget_List::sort(int mode) {
    sort(mode == 1 ? &compareNumbered : &strcmp);
}

void QvGadget_List::sort(Compare compare) {
    if (getCount() < 2 || !compare) return;
    // The rows move with their identity, so the marked and the highlighted rows are found again after.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return compare(rows[a].get(), rows[b].get()) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    int newSelected = -1, newCursor = -1;
    for (size_t i = 0; i < order.size(); ++i) {
        if (static_cast<int>(order[i]) == selected) newSelected = static_cast<int>(i);
        if (static_cast<int>(order[i]) == cursor) newCursor = static_cast<int>(i);
        sorted.push_back(std::move(rows[order[i]]));
    }
    rows = std::move(sorted);
    selected = newSelected;
    cursor = newCursor;
    if (!updating) repaint();
}

// ---------------------------------------------------------------- selection

int QvGadget_List::select(int row) {
    if (row < 0 || row >= getCount()) return kFailed;
    selected = row;
    cursor = row;
    scrollTo(row);
    repaint();
    return 0;
}

const char* QvGadget_List::getSelectedText() const {
    return getItemText(selected);
}

void QvGadget_List::report(int code) {
    if (notifyHandler(code, 0)) return;
    if (dialog) dialog->onStatus(this, code);
}

void QvGadget_List::moveCursor(int row, bool notify) {
    if (row < 0 || row >= getCount()) return;
    cursor = row;
    if (follow) selected = row;
    scrollTo(row);
    repaint();
    if (notify) report(QV_STATUS_LIST_MOVED);
}

void QvGadget_List::pick(int row) {
    if (row < 0 || row >= getCount() || dialogClosing()) return;
    moveCursor(row, true);
    // The handler of the move may have closed the dialog or emptied the list.
    if (dialogClosing() || row >= getCount()) return;
    selected = row;
    repaint();
    report(QV_STATUS_LIST_ACTIVATED);
}

void QvGadget_List::scrollTo(int row) {
    if (row < 0 || row >= getCount()) return;
    if (row < top) top = row;
    if (!isDropDown()) {
        int below = 0;
        for (int i = top; i <= row; ++i) below += heightOf(i);
        while (top < row && below > innerHeight()) below -= heightOf(top++);
    }
    top = std::max(0, std::min(top, lastTop()));
}

int QvGadget_List::heightOf(int row) const {
    const int h = row >= 0 && row < getCount() ? rows[static_cast<size_t>(row)].height : 0;
    return std::max(1, h > 0 ? h : rowHeight);
}

int QvGadget_List::innerHeight() const {
    return getHeight() - (border ? 2 : 0);
}

int QvGadget_List::lastTop() const {
    if (isDropDown()) return std::max(0, getCount() - 1);
    int t = getCount(), used = 0;
    while (t > 0 && used + heightOf(t - 1) <= innerHeight()) used += heightOf(--t);
    return std::min(t, std::max(0, getCount() - 1));
}

int QvGadget_List::rowTop(int row) const {
    if (row < top || row >= getCount()) return -1;
    int y = border ? 1 : 0;
    for (int i = top; i < row; ++i) y += heightOf(i);
    return y < getHeight() ? y : -1;
}

int QvGadget_List::rowAt(int y) const {
    int at = border ? 1 : 0;
    if (y < at) return -1;
    for (int i = top; i < getCount() && at < getHeight(); ++i) {
        at += heightOf(i);
        if (y < at) return i;
    }
    return -1;
}

int QvGadget_List::setRowStyle(int row, int size, QvColour background, int height) {
    if (row < 0 || row >= getCount()) return kFailed;
    Row& r = rows[static_cast<size_t>(row)];
    r.fontSize = std::max(0, size);
    r.background = background;
    r.height = std::max(0, height);
    if (!updating) repaint();
    return 0;
}

void QvGadget_List::setRowHeight(int height) {
    height = std::max(1, height);
    if (height == rowHeight) return;
    rowHeight = height;
    top = std::max(0, std::min(top, lastTop()));
    if (!updating) repaint();
}

int QvGadget_List::visibleRows() const {
    if (isDropDown()) return 1;
    int inner = getHeight() - (border ? 2 : 0);
    return std::max(1, rowHeight > 0 ? inner / rowHeight : 1);
}

int QvGadget_List::rowWidth() const {
    return getWidth() - (border ? 2 : 0);
}

bool QvGadget_List::isDropDown() const {
    return !keepsOpen && rowHeight > 0 && getHeight() < 2 * rowHeight;
}

// ---------------------------------------------------------------- showing

void QvGadget_List::endUpdate() {
    updating = false;
    top = std::max(0, std::min(top, lastTop()));
    repaint();
}

void QvGadget_List::setRowPainter(RowPainter p, void* context) {
    painter = p;
    painterContext = context;
}

void QvGadget_List::setRowTextProvider(RowTextProvider provider, void* context) {
    textProvider = provider;
    textContext = context;
    repaint();
}

void QvGadget_List::setRowColourProvider(RowColourProvider provider, void* context) {
    colourProvider = provider;
    colourContext = context;
    repaint();
}

const char* QvGadget_List::shownText(int row) const {
    const char* t = getItemText(row);
    if (!t) return "";
    if (!textProvider) return t;
    const char* shown = textProvider(textContext, t);
    return shown ? shown : "";
}

void QvGadget_List::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    g->fillRect(0, 0, record.c2 ? record.c2 : kListBackground, w, h);
    const int inset = border ? 1 : 0;
    const int width = rowWidth();
    if (isDropDown()) {
        QvRect box{inset + 8, 0, width - 16 - h, h};
        g->drawTextInBox(font(), box, selected >= 0 ? shownText(selected) : "", -1, QV_ALIGN_CENTRE_Y,
                         shown(colour));
        // The opener's arrow.
        const int cx = w - h / 2, cy = h / 2, s = std::max(3, h / 6);
        g->drawLine(cx - s, cy - s / 2, shown(colour), cx, cy + s / 2, 2);
        g->drawLine(cx, cy + s / 2, shown(colour), cx + s, cy - s / 2, 2);
    } else {
        int y = inset;
        for (int row = top; row < getCount() && y < h; ++row) {
            const Row& r = rows[static_cast<size_t>(row)];
            const int rh = heightOf(row);
            QvRect box{inset, y, width, rh};
            y += rh;
            if (painter) {
                painter(this, g, row, box, row == cursor, painterContext);
                continue;
            }
            if (row == cursor && hasFocus()) g->fillRect(box.x, box.y, kCursorBackground, box.w, box.h);
            else if (row == selected || row == cursor) g->fillRect(box.x, box.y, kMarkBackground, box.w, box.h);
            else if (r.background) g->fillRect(box.x, box.y, r.background, box.w, box.h);
            QvColour textColour = colour;
            QvColour own = 0;
            if (colourProvider && colourProvider(colourContext, row, getItemText(row), &own)) textColour = own;
            int textRight = box.w - 8;
            if (r.data == kBoxUnchecked || r.data == kBoxChecked) {
                const int s = boxSize(rh);
                const int bx = box.x + box.w - s - 8, by = box.y + (rh - s) / 2;
                g->drawRect(bx, by, shown(kBox), s, s, 2);
                if (r.data == kBoxChecked) g->fillRect(bx + 5, by + 5, shown(kBox), s - 10, s - 10);
                textRight = bx - 8 - box.x;
            }
            QvFont* rowFont = nullptr;
            QvGuiAdaptor* adaptor = r.fontSize > 0 ? getGuiAdaptor() : nullptr;
            if (adaptor) rowFont = adaptor->getFont(r.fontSize, true);
            g->drawTextInBox(rowFont ? rowFont : font(), QvRect{box.x + 8, box.y, textRight - 8, box.h}, shownText(row),
                             -1, QV_ALIGN_CENTRE_Y | (align & ~QV_ALIGN_CENTRE_Y), shown(textColour));
            if (rowFont) rowFont->release();
            if (separators) g->drawLine(box.x, box.y + box.h - 1, kSeparator, box.x + box.w, box.y + box.h - 1, 1);
        }
    }
    if (border) g->drawRect(0, 0, kBorder, w, h, 1);
}

// ---------------------------------------------------------------- input

intptr_t QvGadget_List::handleMessage(int code, intptr_t data) {
    switch (code) {
    case QV_LIST_PASS_CURSOR_AT_ENDS:
        passAtEnds = data == 1;
        return 0;
    case QV_LIST_ROW_WIDTH:
        return rowWidth();
    case QV_LIST_CLICK_ONLY_MOVES:
        clickOnlyMoves = data == 1;
        return 0;
    default:
        return QvGadget::handleMessage(code, data);
    }
}

bool QvGadget_List::handleEvent(QvKeyEvent* e) {
    if (!e || !enabled || dialogClosing()) return false;
    const int n = getCount();
    switch (e->code) {
    case QV_KEY_UP:
    case QV_KEY_DOWN: {
        const int step = e->code == QV_KEY_DOWN ? 1 : -1;
        const int next = (cursor < 0 ? 0 : cursor + step);
        if (next < 0 || next >= n) return !passAtEnds;
        moveCursor(next, true);
        return true;
    }
    case QV_KEY_PAGE_UP:
    case QV_KEY_PAGE_DOWN: {
        if (n == 0) return true;
        const int step = visibleRows() * (e->code == QV_KEY_PAGE_DOWN ? 1 : -1);
        moveCursor(std::max(0, std::min(n - 1, (cursor < 0 ? 0 : cursor) + step)), true);
        return true;
    }
    case QV_KEY_HOME:
    case QV_KEY_END:
        if (n > 0) moveCursor(e->code == QV_KEY_HOME ? 0 : n - 1, true);
        return true;
    default:
        return false;
    }
}

bool QvGadget_List::activate() {
    if (!enabled || dialogClosing()) return false;
    if (isDropDown()) {
        openDropDown();
        return true;
    }
    if (cursor < 0 || cursor >= getCount()) return false;
    selected = cursor;
    repaint();
    report(QV_STATUS_LIST_ACTIVATED);
    return true;
}

bool QvGadget_List::mouseDown(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    if (isDropDown()) {
        openDropDown();
        return true;
    }
    const int row = rowAt(e.y);
    if (row < 0) return true;
    // The box of a row with one swaps its state and does nothing else.
    intptr_t& data = rows[static_cast<size_t>(row)].data;
    if ((data == kBoxUnchecked || data == kBoxChecked) && e.x >= rowWidth() - boxSize(heightOf(row)) - 16) {
        data = data == kBoxUnchecked ? kBoxChecked : kBoxUnchecked;
        repaint();
        return true;
    }
    const int iconLeft = rows[static_cast<size_t>(row)].iconLeft;
    iconPress = iconLeft >= 0 && e.x >= iconLeft;
    if (clickOnlyMoves) moveCursor(row, true);
    else pick(row);
    // A closing dialog releases the list only on a later tick.
    iconPress = false;
    return true;
}

void QvGadget_List::setRowIconLeft(int row, int x) {
    if (row >= 0 && row < getCount()) rows[static_cast<size_t>(row)].iconLeft = x;
}

void QvGadget_List::mouseWheel(const QvMouseEvent& e) {
    if (isDropDown()) return;
    const int limit = lastTop();
    top = std::max(0, std::min(limit, top + (e.wheelY > 0 ? -1 : (e.wheelY < 0 ? 1 : 0))));
    repaint();
}

namespace {

// The drop-down's selector answers into the list, unless the list has gone by then.
class DropDownResult : public IDialogItemSelector {
public:
    explicit DropDownResult(QvGadget_List* list) : list(list) { list->retain(); }
    ~DropDownResult() override { list->release(); }
    void dialogItemSelected(int, int row, const char*) override {
        if (row >= 0 && list->getParent()) list->pick(row);
        delete this;
    }

private:
    QvGadget_List* list;
};

}  // namespace

void QvGadget_List::openDropDown() {
    if (getCount() == 0) return;
    std::vector<const char*> texts;
    texts.reserve(rows.size());
    for (int i = 0; i < getCount(); ++i) texts.push_back(shownText(i));
    QvWidget* parent = dialog ? dialog->getParent() : nullptr;
    if (!parent) parent = dialog;
    showItemSelector(parent, 0, texts.data(), getCount(), selected, nullptr, nullptr, new DropDownResult(this));
}

// ---------------------------------------------------------------- making and forwarders

QvGadget_List* createListGadget(QvHostSurface* surface, const QvGadgetCreate& record, const QvListOptions& options) {
    auto* list = new QvGadget_List(surface);
    list->initWidget();
    if (!list->create(record)) {
        list->release();
        return nullptr;
    }
    QvListOptions o = options;
    if (o.rowHeight <= 0) o.rowHeight = record.value > 0 ? record.value : 40;
    list->setOptions(o);
    return list;
}

QvGadget_List* asList(QvGadget* gadget) {
    return gadget && gadget->getKind() == QvGadgetKind::List ? static_cast<QvGadget_List*>(gadget) : nullptr;
}

int gadgetListAddItem(QvGadget_List* list, const char* text, int position) {
    return list ? list->addItem(text, position) : QvGadget_List::kFailed;
}

int gadgetListAddItemAt(QvGadget_List* list, const char* text, intptr_t data) {
    if (!list) return QvGadget_List::kFailed;
    int row = list->addItem(text, -1);
    if (row >= 0) list->setItemData(row, data);
    return row;
}

void gadgetListClear(QvGadget_List* list) {
    if (list) list->clear();
}

int gadgetListGetCount(QvGadget_List* list) {
    return list ? list->getCount() : 0;
}

int gadgetListSetItemText(QvGadget_List* list, int row, const char* text) {
    return list ? list->setItemText(row, text) : QvGadget_List::kFailed;
}

intptr_t gadgetListForEach(QvGadget_List* list, QvListForEachFn fn, void* userData) {
    if (!list || !fn) return 0;
    for (int i = 0; i < list->getCount(); ++i) {
        intptr_t v = fn(list, i, list->getItemText(i), userData);
        if (v >= -1024 && v <= -1) return v;
        list->setItemData(i, v);
    }
    return 0;
}

void gadgetListBeginUpdate(QvGadget_List* list) {
    if (list) list->beginUpdate();
}

void gadgetListEndUpdate(QvGadget_List* list) {
    if (list) list->endUpdate();
}

int listSelect(QvGadget_List* list, int row) {
    return list ? list->select(row) : QvGadget_List::kFailed;
}

int listSelectedIndex(QvGadget_List* list) {
    return list ? list->getCursor() : -1;
}

const char* listSelectedText(QvGadget_List* list) {
    return list ? list->getItemText(list->getCursor()) : nullptr;
}

void listSetRowTextProvider(QvGadget_List* list, QvGadget_List::RowTextProvider provider, void* context) {
    if (list) list->setRowTextProvider(provider, context);
}
