#pragma once
// The unit side of the FX slot editor: the editor of one unit of an FX network, opened over the screen. It
// finds the unit that the FX text names (the first unit that is no controller) in a network read from the
// text, opens that unit's editor by its editor key, tells it the sample rate, and hands every text the editor
// sends to the same unit of the live network, if there is one, under the sound-system lock. OK gives the
// owner the FX text with the editor's full text as that unit's p; Cancel has already sent the opening texts
// back to the live unit. Either way the editor closes and the slot editor goes.
//
// editFxSlot is the same on an audio capture's input FX: OK sets the capture's text.
//
// The network side edits a slot's whole network in the network editor. Every change the editor reports goes
// to the slot at once: a new network text becomes the cell's FX text and is installed, a unit editor's
// parameters reach that unit of the playing network. OK keeps the written network; Cancel brings back the
// cell's opening text and its network. Network files are read and saved in "quorvane/ravelox/fx" through
// the application's file opener.

#include <functional>
#include <string>

#include "base/QvBase.h"
#include "editors/IWembricFxmOpen.h"
#include "editors/QssAppWembricDialog_Fxm.h"

class AudioCapture;
class QssAppRavelox;
class QvDialog;
class QvWidget;
class QssContext;
class QssFxM;
class RaveloxScreen;

class FxSlotEditor : public QvBase, public IWembricFxmEdit, public IWembricFxmOpen {
public:
    // Called with the new FX text on OK, with null on Cancel, before the slot editor goes.
    using Done = std::function<void(const char* fxText)>;

    // Null when the text names no unit, the unit has no editor key (noEditor, when given, is then set) or the
    // editor does not build: nothing opens then. live may be null (changes then reach no unit until OK).
    static FxSlotEditor* open(QvWidget* parent, QssContext* sound, const char* fxText, QssFxM* live, int sampleRate,
                              Done done, bool* noEditor = nullptr);
    // The network side on the FX cell (column, row) of the application; files go through the opener. Null
    // when the cell has no slot or the network editor does not build.
    static FxSlotEditor* openNetwork(QvWidget* parent, QssAppRavelox* app, int column, int row,
                                     IWembricFxmOpen* opener, Done done);
    ~FxSlotEditor() override;
    // Goes without an answer, leaving the editor dialog to its parent (the screen closing down).
    void discard();
    // Closes the editor dialog and goes as on Cancel, without the dialog sending its opening texts back.
    void closeEditor() { finish(nullptr); }
    // Closes the editor dialog and goes as on OK when something was edited, else as on Cancel.
    void closeKeepingEdits();

    QvDialog* editor() const { return dialog; }
    int unitNode() const { return node; }
    // Texts, levels and scales handed to the live unit or network so far.
    int appliedCount() const { return applied; }

    // ---- The network side ----
    // The network the unit texts reach: the slot's own unless a host gives another.
    void setLiveNetwork(std::function<QssFxM*()> network) { liveNetwork = std::move(network); }

    void onUnitParameters(QssAppWembricDialog_Fxm* dialog, int unit, const char* changed, const char* full) override;
    void onNetworkText(QssAppWembricDialog_Fxm* dialog, const char* text, int length) override;
    // The knobs of a junction's input level and of a controller's scale reach the playing network at once.
    void onInputLevel(QssAppWembricDialog_Fxm* dialog, const FxmEditorInput& input) override;
    void onControllerScale(QssAppWembricDialog_Fxm* dialog, const FxmEditorConnection& connection) override;
    QvDialog* openUnitEditor(QssAppWembricDialog_Fxm* dialog, const char* editorKey,
                             const QssDialogOpenParams* params) override;
    // The folder of network files never changes.
    const char* getLastFilePath(QssAppWembricDialog_Fxm*) override;
    void setLastFilePath(QssAppWembricDialog_Fxm*, const char*) override {}
    QvStream* openFxmStream(QvDialog* dialog, const char* path, const char* mode) override;

private:
    FxSlotEditor() = default;
    static void onChange(void* self, QvDialog*, intptr_t, const char* nonDefault, const char* full);
    static void onOk(void* self, QvDialog*, intptr_t);
    static void onCancel(void* self, QvDialog*, intptr_t);
    static void onNetworkOk(void* self, QvDialog*, intptr_t);
    static void onNetworkCancel(void* self, QvDialog*, intptr_t);
    void finish(const char* fxText);
    // A network parameter (131 an input level, 132 a controller scale) of the playing network.
    void editLiveNetwork(int id, const void* record);

    QssContext* sound = nullptr;
    QssFxM* text = nullptr;  // read from the FX text: what OK writes back
    QssFxM* live = nullptr;  // the playing network, referenced while open
    QvDialog* dialog = nullptr;
    int node = -1;
    int applied = 0;
    std::string full;
    Done done;
    // The network side.
    QssAppRavelox* app = nullptr;
    int column = -1, row = -1, sampleRate = 0;
    IWembricFxmOpen* opener = nullptr;
    std::function<QssFxM*()> liveNetwork;
};

struct mm_cellinfo;
// An FX cell's network text: its own when inline, else that of the file it names ("" when unreadable).
std::string cellNetworkText(QssAppRavelox* app, const mm_cellinfo* cell);
// The screen's answer to the FX dialog's "Edit Unit": the selected FX cell's unit (of its network file when it
// names one). Null when nothing opens; a unit without an editor says so in a box.
FxSlotEditor* openFxSlotUnitEditor(RaveloxScreen* screen);
// The screen's answer to the FX dialog's "Edit Network": the selected FX cell's whole network in the network
// editor. Null when nothing opens.
FxSlotEditor* openFxSlotNetworkEditor(RaveloxScreen* screen);
// The capture's input FX unit; OK sets the capture's text through setInputFx. Null when nothing opens.
FxSlotEditor* editFxSlot(QvWidget* dialog, AudioCapture* holder, const char* text);
