#pragma once
// The piece editor: the composition one cell plays, edited while it plays. A tree of objects, groups and
// parameters has one editor for the selected parameter; every change is one undo step made under the
// sound-system lock, so the playing piece follows at once. Pieces come from templates and the clipboard and
// are saved into the user's content; OK and Cancel go to the owner, which takes the result and closes the
// dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvRandom.h"
#include "base/QvString.h"
#include "editors/IOmbrileFileEditor.h"
#include "editors/OmbrileParameterTree.h"
#include "editors/OmbrilePatternRows.h"
#include "editors/QssEditorFactories.h"
#include "editors/QssGadgetWrappers.h"
#include "piece/OmbrileFile.h"
#include "ui/QvRuleEditor.h"

class FxPOmbrile;
class QssFxP;
class QvGadget_Button;
class QvGadget_EditText;
class QvGadget_List;
class QvGadget_OmbrileEnvelopeEditor;
class QvGadget_OmbrileRuleEditor;
class QvGadget_Slider_Base;

// The dialog data of the piece editor: the cell's stream unit.
struct OmbrileEditorData {
    int32_t size = sizeof(OmbrileEditorData);
    QssFxP* streamUnit = nullptr;
};

// The composition a cell's stream unit plays: its own, through the MIDI side of a generic stream, or the unit
// itself; null for any other content.
FxPOmbrile* ombrileCompositionOf(QssFxP* streamUnit);

class QssAppWembricDialog_File_Ombrile : public QssAppWembricDialog,
                                         public IOmbrileUndoManagerChangeListener,
                                         public IOmbrileRuleParameterChanged_Observer,
                                         public IOmbrileEnvelopeParameterChanged_Observer,
                                         public IDialogItemSelector,
                                         public IEditTextDialogResult {
public:
    static constexpr const char* kPath = "quorvane/wembric/file/ombrile";
    static constexpr const char* kLayout = "quorvane/wembric/file/ombrile/gui.xml";
    static constexpr const char* kTemplates = "quorvane/ravelox/paks/QV_Ombrile_Seed";
    static constexpr const char* kUserContent = "quorvane/ravelox/paks/User_Content";
    enum Selector : int { kPresetMenu = 1, kFileMenu = 2, kEditMenu = 3, kTemplateMenu = 4 };
    enum Request : int { kSaveName = 1, kRename = 2 };

    explicit QssAppWembricDialog_File_Ombrile(QvHostSurface* surface);
    ~QssAppWembricDialog_File_Ombrile() override;
    const char* getName() const override { return "QssAppWembricDialog_File_Ombrile"; }

    // data: an OmbrileEditorData. False without a composition unit and document, or without the layout.
    bool build(QvWidget* parent, void* data, const QssDialogOpenParams* params) override;
    // The owner's side, handed over after the build.
    void setFileEditor(IOmbrileFileEditor* editor, mm_cellinfo* cell);
    // The piece in its XML form; free with qvFree.
    char* takeResultText() override;

    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    void close() override;
    void onGadgetPressed(QvWidget* gadget) override;
    void onSliderMoved(QvGadget* slider, int position) override;
    void handleGadgetEvent(QvGadget* gadget, int code) override;
    void onStatus(QvGadget* gadget, int code) override;

    void changed(Ombrile_File_ParameterInstance* value) override;
    void ruleParameterChanged(const char* valueText) override;
    void onEnvelopeParameterChanged(void* parameter) override;
    void dialogItemSelected(int selectorId, int row, const char* text) override;
    void editTextDialogResult(bool confirmed, int requestId, const char* text) override;

    void confirm();
    void cancel();

    // ---- The tree ----
    void rebuildTree();
    void selectObject();
    void fillParameterList();
    void showParameterEditor();
    // One undo step under the lock, then the undo and redo buttons.
    void commitValue(const char* text);

    // ---- Menus and their actions ----
    // Entries as offered now.
    std::vector<std::string> fileMenuEntries() const;
    std::vector<std::string> editMenuEntries() const;
    void runFileAction(const std::string& entry);
    void runEditAction(const std::string& entry);
    void runPreset(const std::string& entry);
    // The save question's answer lands here too: writes the share-URL text to the path of the user's
    // Documents folder. True when written.
    bool saveTo(const char* path);
    void saveAs(const char* name);

    // ---- Pattern rows ----
    void fillSubPatternList();
    void pressRowButton(QvGadget* button);

    // ---- What tests and the owner read ----
    Ombrile_File* document() const { return doc; }
    FxPOmbrile* compositionUnit() const { return unit; }
    Ombrile_File_ObjectInstance* selectedInstance() const { return instance; }
    Ombrile_File_ParameterInstance* selectedValue() const { return value; }
    const std::string& selectedGroup() const { return group; }
    OmbrileEditor shownEditor() const { return editorShown; }
    QvGadget_OmbrileRuleEditor* ruleEditor() const { return ruleGadget; }
    QvGadget_OmbrileEnvelopeEditor* envelopeEditor() const { return envelopeGadget; }
    const OmbrilePatternEditor& patternRows() const { return patterns; }
    QvRandom& random() { return presetRandom; }
    const QssDialogOpenParams& openParams() const { return params; }
    IOmbrileFileEditor* fileEditor() const { return owner; }
    QvGadget_List* list(const char* name) const;

private:
    struct Locked;
    // Off the open-dialog stack, no longer the document's undo listener.
    void leave();
    // False while closing; otherwise follows a document the owner replaced.
    bool inStep();
    void lock();
    void unlock();
    void refreshUndoButtons();
    void hideEditors();
    // The rows into the list, the row buttons and the field.
    void showRows();
    void setRowButtons();
    void selectObjectRow(int row);
    void alert(const char* title, const char* message);
    void menu(int selector, const std::vector<std::string>& entries);
    bool validName(const char* name);
    Ombrile_File* currentDocument() const;

    static bool rowColour(void* context, int row, const char* text, QvColour* colour);

    QssDialogOpenParams params;
    OmbrileEditorData data;
    IOmbrileFileEditor* owner = nullptr;
    mm_cellinfo* cell = nullptr;
    FxPOmbrile* unit = nullptr;
    Ombrile_File* doc = nullptr;
    bool stacked = false;

    QvGadget *okButton = nullptr, *cancelButton = nullptr, *fileButton = nullptr, *editButton = nullptr;
    QvGadget *undoButton = nullptr, *redoButton = nullptr, *presetButton = nullptr;
    QvGadget *rowAdd = nullptr, *rowDelete = nullptr, *rowDown = nullptr, *rowUp = nullptr;
    QvGadget_List *viewList = nullptr, *objectList = nullptr, *parameterList = nullptr, *choiceList = nullptr;
    QvGadget_List* subPatternList = nullptr;
    QvGadget *textField = nullptr, *numberField = nullptr;
    QvGadget_Slider_Base *rulePlaceholder = nullptr, *slider = nullptr;
    QvGadget_OmbrileRuleEditor* ruleGadget = nullptr;
    QvGadget_OmbrileEnvelopeEditor* envelopeGadget = nullptr;  // the one showing
    std::vector<QvGadget_OmbrileEnvelopeEditor*> envelopeGadgets;

    std::vector<Ombrile_File_ObjectInstance*> instances;
    std::vector<int> parameterIds;
    Ombrile_File_ObjectInstance* instance = nullptr;
    Ombrile_File_ParameterInstance* value = nullptr;
    std::string group;
    bool segmented = false;
    OmbrileEditor editorShown = OmbrileEditor::None;
    OmbrilePatternEditor patterns;
    QvRandom presetRandom{0};
    QvString fieldText;
};

// The save question's result: on OK the editor saves the piece to the path; then it deletes itself.
class IQvAlertResult_OmbrileSave : public IQvAlertResult {
public:
    IQvAlertResult_OmbrileSave(QssAppWembricDialog_File_Ombrile* editor, const char* path);
    ~IQvAlertResult_OmbrileSave() override;
    IQvAlertResult_OmbrileSave(const IQvAlertResult_OmbrileSave&) = delete;
    IQvAlertResult_OmbrileSave& operator=(const IQvAlertResult_OmbrileSave&) = delete;
    void alertResult(int kind, bool confirmed) override;

private:
    QssAppWembricDialog_File_Ombrile* editor;
    QvString path;
};
