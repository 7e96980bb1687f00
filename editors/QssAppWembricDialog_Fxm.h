#pragma once
// The network editor: one FX network as a drawing and lists, its units, the inputs of its junctions and the
// controller connections that drive unit parameters, each unit's own parameters through that unit's editor
// (a page of this dialog, opened through the owner). Every change reaches the owner at once, so that the
// network that plays follows the edit; OK and Cancel report through the open record's callbacks, and the
// opener then reads the result with takeResultText and closes the dialog.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/QvBase.h"
#include "base/QvString.h"
#include "editors/FxmNetworkModel.h"
#include "editors/WembricOwnerLink.h"
#include "editors/QssEditorFactories.h"
#include "sound/QssFxP.h"
#include "ui/QvWidget.h"

class IWembricFxmOpen;
class QssAppWembricDialog_Fxm;
class QvGadget_Button;
class QvGadget_List;
class QvGadget_Text;

// What the network editor tells its owner. Every operation has a default that does nothing, so an owner
// implements what it acts on.
class IWembricFxmEdit {
public:
    virtual ~IWembricFxmEdit() = default;
    // A unit editor changed the parameters of unit `unit` (1-based): the pairs that differ from its
    // defaults, and all of them.
    virtual void onUnitParameters(QssAppWembricDialog_Fxm*, int /*unit*/, const char* /*changed*/,
                                  const char* /*full*/) {}
    // The whole network after every structural or list change, and the opening text on Cancel.
    virtual void onNetworkText(QssAppWembricDialog_Fxm*, const char* /*text*/, int /*length*/) {}
    // Opens the editor of a unit (normally createFxEditorDialog with the network editor as parent): the
    // editor, null or an error value.
    virtual QvDialog* openUnitEditor(QssAppWembricDialog_Fxm*, const char* /*editorKey*/,
                                     const QssDialogOpenParams*) {
        return nullptr;
    }
    // A knob moved: the record names the unit twice (node and target), the row and the new scale.
    virtual void onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection&) {}
    // The same for a junction input: node and junction, the row and the new level.
    virtual void onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput&) {}
    virtual const char* getLastFilePath(QssAppWembricDialog_Fxm*) { return nullptr; }
    virtual void setLastFilePath(QssAppWembricDialog_Fxm*, const char* /*path*/) {}
    virtual void onPolyphony(QssAppWembricDialog_Fxm*, int /*voices*/) {}
};

// The opener's record. Zero it (the defaults do), fill what is used; the editor keeps a copy of at most
// sizeof, so a longer record is cut.
struct QssFxmEditorOpenParams {
    static constexpr int32_t kFxNetwork = 1;  // flags bit 0: an FX network; clear: a synth network

    int32_t size = sizeof(QssFxmEditorOpenParams);
    QvWidget* owner = nullptr;
    const char* text = nullptr;  // the fxm text; null for a new network
    int32_t textLength = 0;
    QssBlockFormat audioFormat{};  // the sample rate is what the unit editors are told
    int32_t reserved = 4;
    QssContext* soundContext = nullptr;  // every unit the editor makes gets it
    void* callbackContext = nullptr;
    intptr_t user = 0;
    QssDialogCallback onOk = nullptr;
    QssDialogCallback onCancel = nullptr;
    int32_t polyphony = 0;  // synth networks: voices per line; below 1 counts as 4
    int32_t flags = 0;
    IWembricFxmEdit* edit = nullptr;     // may be null: nothing is reported and no unit editor opens
    IWembricFxmOpen* fileOpener = nullptr;
};

class QssAppWembricDialog_Fxm : public QssAppWembricDialog, public IEditTextDialogResult, public IDialogItemSelector {
public:
    static constexpr const char* kLayout = "quorvane/wembric/fxm/gui.xml";
    // Posted 50 ms after a unit editor answered: the editor closes then, outside its own handler.
    static constexpr uint32_t kCloseUnitEditorEvent = 0x7FFF86E9;

    explicit QssAppWembricDialog_Fxm(QvHostSurface* surface);
    ~QssAppWembricDialog_Fxm() override;
    const char* getName() const override { return "QssAppWembricDialog_Fxm"; }

    // The third argument has no meaning here. False when the layout cannot be loaded or not even the empty
    // network can be made.
    bool buildFxm(QvWidget* parent, const QssFxmEditorOpenParams* params, void* unused);

    // After Cancel the opening text (empty when it had none), else the network as it stands; free with
    // qvFree.
    char* takeResultText() override;
    // Tells the open unit editor the block's sample rate.
    int onAudioFormat(const void* format) override;
    // Replaces the whole network by the one the text builds and reports it. 0, or -999 (nothing changed).
    int loadNetworkText(const char* text, int length);
    char* writeFxmText() const { return ::writeFxmText(model->nodes); }

    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    void resizeHook() override;
    void close() override;

    void confirm();
    void cancel();

    // ---- What tests and owners read ----
    const FxmNetworkModel& network() const { return *model; }
    int selectedNode() const { return selected; }
    bool isFxNetwork() const { return (params.flags & QssFxmEditorOpenParams::kFxNetwork) != 0; }
    bool isCancelled() const { return cancelled; }
    bool isShownFlag() const { return shown; }
    QvDialog* unitEditor() const;
    const QvString& openingText() const { return opening; }
    struct NodeBox {
        int x = 0, y = 0, w = 0, h = 0;  // in the drawing's own pixels
        QvGadget_Button* button = nullptr;
    };
    const std::vector<NodeBox>& boxes() const { return nodeBoxes; }
    // Selects the node under a point of the drawing; a press on the node already selected opens its editor.
    void pressDrawing(int x, int y);

    // The edits of the buttons and lists, as the handlers run them.
    enum class Edit { InsertAfter, InsertBefore, Delete, AddInput, DeleteInput, AddConnection, DeleteConnection,
                      Value, None };
    // type: what goes in on an insertion; null takes the type list's selected row ("reverb" without one).
    void applyEdit(Edit edit, bool notify, const char* type = nullptr);
    void selectNode(int node);
    void openSelectedUnitEditor();
    void closeUnitEditor();

    // ---- Network files (FxmFiles.cpp) ----
    // "quorvane/ravelox/fx" or "quorvane/ravelox/tg", by the kind of network edited.
    const char* networkFolder() const;
    void askSaveName();
    void editTextDialogResult(bool confirmed, int requestId, const char* text) override;
    // Writes the network to path (through the owner's opener when it has one); false when nothing was written.
    bool saveNetwork(const char* path, const char* name);
    // The rows of the chooser, as shown: user files newest first, then the built-in ones in byte order.
    std::vector<std::string> networkFileRows() const;
    void showFileList();
    void dialogItemSelected(int selectorId, int row, const char* text) override;
    void exportToClipboard();
    void importFromClipboard();
    const WembricOwnerLink<QssAppWembricDialog_Fxm>& ownerLink() const { return link; }

private:
    void reportText();
    // The user's two network folders under the Documents folder, made when missing so that a first save works.
    void makeNetworkFolders();
    void rebuildUnitList(bool preselect);
    void showDetails();
    void showInput();
    void showConnection();
    int selectedInput() const;
    int selectedConnection() const;
    void layoutDrawing();
    void clearButtons();
    void paintDrawing(QvGraphicsContext* g);
    std::string sourceRow(int number) const;
    void setKnob(QvGadget* knob, QvGadget* label, int32_t value);

    static void paintThunk(QvGadget_Text* text, QvGraphicsContext* g, void* context);
    static void clickThunk(QvGadget_Text* text, void* context);
    static void nodeButtonPressed(QvGadget* gadget, void* context, int, int);
    static void unitEditorAnswered(void* context, QvDialog* editor, intptr_t user);
    static void unitEditorChanged(void* context, QvDialog* editor, intptr_t user, const char* changed,
                                  const char* full);

    // Gadget handlers (gadget, this, code, -).
    static void onOk(QvGadget*, void* self, int, int);
    static void onCancelButton(QvGadget*, void* self, int, int);
    static void onUnitList(QvGadget*, void* self, int code, int);
    static void onUnitTypeList(QvGadget*, void* self, int code, int);
    static void onAddBefore(QvGadget*, void* self, int, int);
    static void onAddAfter(QvGadget*, void* self, int, int);
    static void onDelete(QvGadget*, void* self, int, int);
    static void onEdit(QvGadget*, void* self, int, int);
    static void onInputList(QvGadget*, void* self, int code, int);
    static void onInputUnitList(QvGadget*, void* self, int code, int);
    static void onInputScale(QvGadget*, void* self, int position, int);
    static void onInputAdd(QvGadget*, void* self, int, int);
    static void onInputDelete(QvGadget*, void* self, int, int);
    static void onControllerList(QvGadget*, void* self, int code, int);
    static void onControllerUnitList(QvGadget*, void* self, int code, int);
    static void onControllerParamList(QvGadget*, void* self, int code, int);
    static void onControllerScale(QvGadget*, void* self, int position, int);
    static void onControllerAdd(QvGadget*, void* self, int, int);
    static void onControllerDelete(QvGadget*, void* self, int, int);
    static void onPolyList(QvGadget*, void* self, int code, int);
    static void onSave(QvGadget*, void* self, int, int);
    static void onOpen(QvGadget*, void* self, int, int);
    static void onExport(QvGadget*, void* self, int, int);
    static void onImport(QvGadget*, void* self, int, int);
    static void onIgnored(QvGadget*, void*, int, int) {}

    QssFxmEditorOpenParams params;
    std::unique_ptr<FxmNetworkModel> model;
    QvString opening;
    int selected = -1;
    QvWidgetHandle editorHandle;
    bool cancelled = false;
    bool shown = true;
    bool closeAfterUnitEdit = false;
    bool stacked = false;
    int baseBoxWidth = 0, baseBoxHeight = 0;
    std::vector<NodeBox> nodeBoxes;

    QvGadget_Text* visual = nullptr;
    QvGadget_List *unitList = nullptr, *typeList = nullptr, *polyList = nullptr;
    QvGadget_List *inputList = nullptr, *inputUnitList = nullptr;
    QvGadget_List *controllerList = nullptr, *controllerUnitList = nullptr, *controllerParamList = nullptr;
    QvGadget *inputKnob = nullptr, *inputLabel = nullptr, *controllerKnob = nullptr, *controllerLabel = nullptr;
    QvGadget *signalRate = nullptr;

    // Kept per kind of network (0 FX, 1 synth): the row last opened and the name last saved.
    std::string rememberedRow[2], rememberedName[2];
    std::vector<std::string> fileRows;
    WembricOwnerLink<QssAppWembricDialog_Fxm> link{this};
};

// The network editor built and shown focused on the parent; null when its build fails (it is released).
// Declared with the family's factories (QssEditorFactories.h); params is a QssFxmEditorOpenParams.
