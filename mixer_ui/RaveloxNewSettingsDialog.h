#pragma once
// The randomisation settings of a new random mix: how many tracks and cells are filled, the ranges of volume,
// pan and tempo, the generative bar lengths and the cell repeats. The knobs edit a working copy, which OK
// copies back into the application's settings whole; Cancel leaves them as they were.

#include "mixer/RaveloxOptions.h"
#include "ui/QvStdDialogs.h"

class QvGadget_Checkbox;
class QvGadget_Slider_Base;
class QvGadget_Text;
class RaveloxScreen;

class RaveloxNewSettingsDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_new_settings/gui.xml";

    explicit RaveloxNewSettingsDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxNewSettingsDialog"; }
    // Edits a copy of the record, which must outlive the dialog.
    bool build(RaveloxRandomOptions* appValues);
    const RaveloxRandomOptions& values() const { return workingCopy; }

    // One knob of the dialog with its value label and the field it sets (position + offset).
    struct Knob {
        const char* slider;
        const char* label;
        int top;
        int offset;
        int RaveloxRandomOptions::*field;
        QvGadget_Slider_Base* knob = nullptr;
        QvGadget_Text* text = nullptr;
    };

protected:
    bool onOkKey() override;
    bool onCancelKey() override;

private:
    static void knobMoved(QvGadget* gadget, void* context, int position, int);
    static void boxToggled(QvGadget* gadget, void* context, int, int);
    static void okPressed(QvGadget*, void* context, int, int);
    static void cancelPressed(QvGadget*, void* context, int, int);

    Knob* knobOf(const QvGadget* gadget);
    Knob* knobNamed(const char* slider);
    // The knob at its field's position and the label showing the field, without telling the handlers.
    void show(Knob* k);
    void showValues();
    // The generative row: no minimum length ("Infinite") leaves no maximum, and neither knob can move.
    void generativeUpdate();

    RaveloxScreen& screen;
    RaveloxRandomOptions* appValues = nullptr;
    RaveloxRandomOptions workingCopy;
    Knob knobs[16];
    QvGadget_Checkbox *loopTracks = nullptr, *usedCells = nullptr, *rootMix = nullptr;
};

// Makes, builds and shows the settings over the screen for the record; null when the layout does not load.
RaveloxNewSettingsDialog* createNewSettingsDialog(RaveloxScreen& screen, RaveloxRandomOptions* appValues);
