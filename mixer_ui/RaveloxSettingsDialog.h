#pragma once
// The settings page: the audio output format among those the device supports, and the content lists' full
// names. Changes take effect at once; there is no cancel.

#include <string>
#include <vector>

#include "ui/QvStdDialogs.h"

class QvGadget_Checkbox;
class QvGadget_List;
class RaveloxScreen;

// The offered output formats for a device's highest rate and channel count, as rows "%d Hz %s" (the texts
// given), and the row of the current format (-1 when it is not offered).
struct RaveloxOutputRows {
    std::vector<std::string> rows;
    int selected = -1;
};
RaveloxOutputRows raveloxOutputRows(const char* rowFormat, const char* mono, const char* stereo, int deviceRate,
                                    int deviceChannels, int currentRate, int currentChannels);
// A row's rate and channel count (1 when the word after the second blank is the mono word, in any case, else
// 2); false for a row that starts with no positive number or lacks its two blanks.
bool raveloxParseOutputRow(const char* row, const char* mono, int* rate, int* channels);

class RaveloxSettingsDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_settings/gui.xml";

    explicit RaveloxSettingsDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxDialogSettings"; }
    bool build();
    void setUpHostSoftKeys() override;
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;
    QvGadget_List* outputList() const { return list; }

protected:
    bool onCancelKey() override {
        close();
        return true;
    }

private:
    RaveloxScreen& screen;
    QvGadget* okButton = nullptr;
    QvGadget_List* list = nullptr;
    QvGadget_Checkbox* fullNames = nullptr;
};

// Makes, builds and shows the settings over the screen (released when its layout does not load).
RaveloxSettingsDialog* createSettingsDialog(RaveloxScreen& screen);
