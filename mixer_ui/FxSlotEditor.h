#pragma once
// The unit side of the FX slot editor: the editor of one unit of an FX network, opened over the screen. It
// finds the unit that the FX text names (the first unit that is no controller) in a network read from the
// text, opens that unit's editor by its editor key, tells it the sample rate, and hands every text the editor
// sends to the same unit of the live network, if there is one, under the sound-system lock. OK gives the
// owner the FX text with the editor's full text as that unit's p; Cancel has already sent the opening texts
// back to the live unit. Either way the editor closes and the slot editor goes.
//
// editFxSlot is the same on an audio capture's input FX: OK sets the capture's text.

#include <functional>
#include <string>

#include "base/QvBase.h"

class AudioCapture;
class QvDialog;
class QvWidget;
class QssContext;
class QssFxM;
class RaveloxScreen;

class FxSlotEditor : public QvBase {
public:
    // Called with the new FX text on OK, with null on Cancel, before the slot editor goes.
    using Done = std::function<void(const char* fxText)>;

    // Null when the text names no unit, the unit has no editor key or the editor does not build: nothing
    // opens then. live may be null (changes then reach no unit until OK).
    static FxSlotEditor* open(QvWidget* parent, QssContext* sound, const char* fxText, QssFxM* live, int sampleRate,
                              Done done);
    ~FxSlotEditor() override;
    // Goes without an answer, leaving the editor dialog to its parent (the screen closing down).
    void discard();
    // Closes the editor dialog and goes as on Cancel, without the dialog sending its opening texts back.
    void closeEditor() { finish(nullptr); }

    QvDialog* editor() const { return dialog; }
    int unitNode() const { return node; }
    // Texts handed to the live unit so far.
    int appliedCount() const { return applied; }

private:
    FxSlotEditor() = default;
    static void onChange(void* self, QvDialog*, intptr_t, const char* nonDefault, const char* full);
    static void onOk(void* self, QvDialog*, intptr_t);
    static void onCancel(void* self, QvDialog*, intptr_t);
    void finish(const char* fxText);

    QssContext* sound = nullptr;
    QssFxM* text = nullptr;  // read from the FX text: what OK writes back
    QssFxM* live = nullptr;  // the playing network, referenced while open
    QvDialog* dialog = nullptr;
    int node = -1;
    int applied = 0;
    std::string full;
    Done done;
};

// The screen's answer to the FX dialog's "Edit Unit": the selected FX cell's unit. Null when nothing opens.
FxSlotEditor* openFxSlotUnitEditor(RaveloxScreen* screen);
// The screen's answer to the FX dialog's "Edit Network": the selected FX cell's whole network in the network
// editor. Null when nothing opens.
FxSlotEditor* openFxSlotNetworkEditor(RaveloxScreen* screen);
// The capture's input FX unit; OK sets the capture's text through setInputFx. Null when nothing opens.
FxSlotEditor* editFxSlot(QvWidget* dialog, AudioCapture* holder, const char* text);
