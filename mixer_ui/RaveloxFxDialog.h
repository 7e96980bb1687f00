#pragma once
// The small menu of an FX cell: it names the FX the slot holds and offers to clear the slot, edit its unit or
// its network, switch it on or off, or choose a preset. It only reports the choice: the application carries
// it out, and the dialog closes after it has told it, so a follow-up (the slot editor, the preset list) opens
// while this one is still closing.
//
// The preset list: the FX network files of "quorvane/ravelox/fx" in an item selector; the chosen file's text
// becomes the cell's FX text and its network is installed in the slot at once, heard while the mix plays.

#include "ui/QvStdDialogs.h"

class RaveloxScreen;

class RaveloxFxDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_fx/gui.xml";
    // What the application is told: nothing, clear, edit the unit, edit the network, switch, a preset.
    enum Result : int { kNone = -1, kClear = 1, kEditUnit = 2, kEditNetwork = 3, kSwitch = 4, kPreset = 5 };

    explicit RaveloxFxDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxFxDialog"; }
    // enabled: the slot plays its FX, so only switching it off is offered.
    bool build(const char* fxName, bool enabled);
    void setUpHostSoftKeys() override;
    bool focusFirstGadget() override;

protected:
    bool onCancelKey() override {
        finish();
        return true;
    }

private:
    static void pressed(QvGadget* gadget, void* context, int, int);
    void finish();

    RaveloxScreen& screen;
    int result = kNone;
    bool finished = false;
    QvGadget *editFxButton = nullptr, *editNetworkButton = nullptr;
};

// Shows the dialog over the screen; null, and nothing shown, when its layout does not load.
RaveloxFxDialog* createFxDialog(RaveloxScreen& screen, const char* fxName, bool enabled);

// The folder of the FX presets, and whether a file name is one of them (its extension from the last '.' is
// ".fxm" in any case).
constexpr const char* kRaveloxFxFolder = "quorvane/ravelox/fx";
int raveloxFxPresetFilter(void* context, const char* name);
// The preset list for the selected FX cell. The item selector, or null when there is no FX cell selected.
QvDialog_ItemSelector* showFxPresetList(RaveloxScreen& screen);
// What a chosen preset does to an FX cell: its file's text becomes the cell's FX text and its network is
// installed in the slot, switched on. A file that cannot be read changes nothing: -999, else 0.
int raveloxInstallFxPreset(RaveloxScreen& screen, int column, int row, const char* path);
