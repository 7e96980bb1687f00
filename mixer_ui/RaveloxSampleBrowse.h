#pragma once
// The content browser: a folder of the content packs as a list, in which the user walks into folders, plays a
// file's preview from the icon at its row's right and picks the selected cell's content. It sets the cell's
// file itself and then tells its result interface which row was chosen (-1 when cancelled), after closing.
// A host that shows the rows itself drives it as a popup selector.

#include <memory>
#include <string>

#include "base/QvString.h"
#include "ui/QvColour.h"
#include "ui/QvGraphics.h"
#include "ui/QvStdDialogs.h"

class ListList;
class MyFont;
class QssAppRavelox;
class QvGadget_List;
class RaveloxScreen;

class Ravelox_SampleBrowse : public QvStdDialog, public IPopupSelectorController {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/itemselector/gui.xml";
    static constexpr int kTitleText = 53;
    static constexpr int kPreviewIcon = 22;

    // How a row is shown: its text and colours, and whether it can be previewed.
    struct RowDisplay {
        std::string text;
        QvColour textColour = 0, backgroundColour = 0;
        bool secondFont = false;
        bool flag = false;  // always clear
        bool previewable = false;
    };

    explicit Ravelox_SampleBrowse(RaveloxScreen& screen);
    ~Ravelox_SampleBrowse() override;
    const char* getName() const override { return "Ravelox_SampleBrowse"; }
    bool build(IDialogItemSelector* result, int selectorId);

    // ---- The popup selector ----
    bool chooseRow(int row) override;
    void cancel() override;
    void previewRow(int row) override;
    const char* rowText(int row) override;
    int rowCount() override;
    int selectedIndex() override;
    const char* title() override { return titleText.c_str(); }
    bool offersRowDisplayInfo() override { return true; }
    bool rowDisplayInfo(int row, QvString* text, QvColour* colour) override;
    RowDisplay displayInfo(int row, bool selected) const;

    QvGadget_List* list() const { return itemList; }
    ListList* entries() const { return model.get(); }
    // The activation of the list's selected row; iconTap when the press landed on the preview icon.
    bool choose(bool iconTap);

    // The sort of the rows: folders by their whole texts, files by their names without a kind prefix.
    static int compareRows(const char* a, const char* b);

protected:
    bool onCancelKey() override {
        cancel();
        return true;
    }

private:
    class View;
    void listFolder(const char* folder, int flags = 0);
    void selectInitialRow();
    void togglePreview();
    void report(int row);
    static void paintRow(QvGadget_List* list, QvGraphicsContext* g, int row, const QvRect& box, bool highlighted,
                         void* context);

    RaveloxScreen& screen;
    IDialogItemSelector* result = nullptr;
    int selectorId = 0;
    QvString titleText = "Select Item";
    std::unique_ptr<ListList> model;
    std::unique_ptr<View> view;
    QvGadget_List* itemList = nullptr;
    std::unique_ptr<MyFont> firstFont, secondFont;
    int reportedRow = -1;
    bool answered = false;
};

// Makes, builds and shows the browser over the screen for the result as selector `selectorId`; null when its
// layout does not load.
Ravelox_SampleBrowse* showSampleBrowser(RaveloxScreen& screen, IDialogItemSelector* result, int selectorId);
