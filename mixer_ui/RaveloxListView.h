#pragma once
// A list gadget as the rows of a ListList, drawn as the mixer draws its lists: a row of a list whose gadget
// is marked dirty goes to the current help viewer (nothing when none is open), every other row is drawn by
// paintContentListRow in the grid skin's list colours. Dialogs that show a ListList reuse it.

#include "content/ListList.h"
#include "ui/QvGadgetList.h"

class QssAppHelpViewer;
class QvFont;
class RaveloxSkin;

class RaveloxListView : public IContentListView {
public:
    // The gadget is referenced (its dialog or screen owns it); kind says how the rows read.
    RaveloxListView(QvGadget_List* gadget, ContentListKind kind, const RaveloxSkin* skin);
    ~RaveloxListView() override;

    void addRow(const char* text, bool reference) override;
    void clearRows() override;
    int rowCount() const override;
    void selectRow(int row) override;
    int selectedRow() const override;
    const char* rowText(int row) const override;
    void makeLastRowCurrent() override;
    void beginUpdate() override;
    void endUpdate() override;
    void repaint() override;
    // The model's painter is kept for it; the rows are drawn by this view's own.
    void setRowPainter(RowPainter painter, void* context) override;

    QvGadget_List* gadget() const { return list; }
    // The rows' fonts, not owned: the first font, and the one of the rows that use the second font.
    void setFonts(QvFont* firstFont, QvFont* secondFont) { first = firstFont, second = secondFont; }
    // Times a row was drawn by paintContentListRow, and handed to the help viewer.
    int paintedRows() const { return painted; }
    int helpRows() const { return helped; }

    // The viewer this list's dirty rows go to (its help dialog's); without one, the current help viewer.
    void setHelpViewer(QssAppHelpViewer* viewer) { ownViewer = viewer; }
    // The viewer the dirty lists' rows go to while a help dialog is open (null otherwise).
    static void setCurrentHelpViewer(QssAppHelpViewer* viewer);
    static QssAppHelpViewer* currentHelpViewer();
    // The row painter itself, for a list gadget made elsewhere; the context is the RaveloxListView.
    static void paintRow(QvGadget_List* list, QvGraphicsContext* g, int row, const QvRect& box, bool highlighted,
                         void* context);

private:
    QvGadget_List* list;
    ContentListKind kind;
    ContentListColours colours;
    QvFont* first = nullptr;
    QvFont* second = nullptr;
    RowPainter modelPainter = nullptr;
    void* modelContext = nullptr;
    int painted = 0, helped = 0;
    QssAppHelpViewer* ownViewer = nullptr;
};
