#include "mixer_ui/RaveloxListView.h"

#include "content/RaveloxSkin.h"
#include "mixer_ui/QssAppHelpViewer.h"
#include "ui/QvGraphics.h"

namespace {
QssAppHelpViewer* helpViewer = nullptr;
}

void RaveloxListView::setCurrentHelpViewer(QssAppHelpViewer* viewer) { helpViewer = viewer; }
QssAppHelpViewer* RaveloxListView::currentHelpViewer() { return helpViewer; }

RaveloxListView::RaveloxListView(QvGadget_List* gadget, ContentListKind kind, const RaveloxSkin* skin)
    : list(gadget), kind(kind), colours(contentListColours(skin)) {
    if (list) list->setRowPainter(&RaveloxListView::paintRow, this);
}

RaveloxListView::~RaveloxListView() {
    if (list) list->setRowPainter(nullptr, nullptr);
}

void RaveloxListView::addRow(const char* text, bool reference) {
    if (!list) return;
    if (reference)
        list->addExternalItem(text);
    else
        list->addItem(text);
}
void RaveloxListView::clearRows() {
    if (list) list->clear();
}
int RaveloxListView::rowCount() const { return list ? list->getCount() : 0; }
void RaveloxListView::selectRow(int row) {
    if (list) list->select(row);
}
int RaveloxListView::selectedRow() const { return list ? list->getSelectedIndex() : -1; }
const char* RaveloxListView::rowText(int row) const { return list ? list->getItemText(row) : nullptr; }
void RaveloxListView::makeLastRowCurrent() {
    if (list && list->getCount() > 0) list->select(list->getCount() - 1);
}
void RaveloxListView::beginUpdate() {
    if (list) list->beginUpdate();
}
void RaveloxListView::endUpdate() {
    if (list) list->endUpdate();
}
void RaveloxListView::repaint() {
    if (list) list->repaint();
}
void RaveloxListView::setRowPainter(RowPainter painter, void* context) {
    modelPainter = painter;
    modelContext = context;
    if (list) list->setRowPainter(&RaveloxListView::paintRow, this);
}

void RaveloxListView::paintRow(QvGadget_List* gadget, QvGraphicsContext* g, int row, const QvRect& box,
                               bool highlighted, void* context) {
    auto* view = static_cast<RaveloxListView*>(context);
    if (!gadget || !g || !view) return;
    const char* text = gadget->shownText(row);
    if (gadget->isDirty()) {
        if (QssAppHelpViewer* viewer = view->ownViewer ? view->ownViewer : helpViewer) {
            viewer->paintRow(g, box, highlighted, text);
            ++view->helped;
        }
        return;
    }
    const ContentListRowLook look = paintContentListRow(view->colours, view->kind, text, highlighted, true);
    if (look.fillBackground) g->fillRect(box.x, box.y, look.backgroundColour, box.w, box.h);
    QvFont* font = look.font == 1 && view->second ? view->second : view->first;
    if (look.text && look.length > 0) {
        const std::string shown(look.text, static_cast<size_t>(look.length));
        drawTextThunk(g, font, box.x + 5, box.y, box.w - 10, box.h, shown.c_str(), -1, QV_ALIGN_CENTRE_Y,
                      look.textColour);
    }
    ++view->painted;
}
