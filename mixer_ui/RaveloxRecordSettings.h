#pragma once
// The settings of the two recordings: the microphone's (micrec) and the mix's (mixrec with mixdown). Each
// shows lists of texts made from the settings and turns the selected texts back into numbers when it closes,
// by OK, cancel or back alike: leaving keeps the edits. Every opening puts the folder back to the recordings
// folder inside Documents.

#include <string>
#include <vector>

#include "ui/QvStdDialogs.h"

class QvGadget_Button;
class QvGadget_Checkbox;
class QvGadget_EditText;
class QvGadget_List;
class RaveloxScreen;

// A format row "16-bit WAV" or "16-bit WAV IMA": bits, the primary and the optional secondary format.
struct RaveloxRecordFormat {
    int bits = 0;
    std::string primary, secondary;
};
RaveloxRecordFormat raveloxParseFormatRow(const char* row);
// A preface as typed: cut at its first '.' (an extension typed with it is dropped).
std::string raveloxPreface(const char* text);

class RaveloxRecordSettingsDialog : public QvStdDialog, public IFileDialogResult {
public:
    explicit RaveloxRecordSettingsDialog(RaveloxScreen& screen);
    bool handleEvent(QvKeyEvent* event) override;
    void setUpHostSoftKeys() override;
    void handleGadgetEvent(QvGadget* gadget, int code) override;
    void fileDialogResult(int requestId, const char* path) override;
    // Stores what the gadgets show and closes.
    void apply();
    QvGadget_List* list(const char* name) const;

protected:
    // Loads the layout, hides the folder button and fills the gadgets.
    bool load(const char* layout);
    virtual void fill() = 0;
    virtual void store() = 0;
    virtual void setFolder(const char* folder) = 0;
    // Puts the folder back to the recordings folder and makes it inside Documents.
    void resetFolder();
    void fillList(const char* name, const std::vector<std::string>& rows, const std::string& selected);
    static std::vector<std::string> numberRows(int first, int last);
    const char* selectedText(const char* name) const;

    RaveloxScreen& screen;
    QvGadget_Button* okButton = nullptr;
    QvGadget_EditText* prefaceText = nullptr;
};

class RaveloxMicRecordSettingsDialog : public RaveloxRecordSettingsDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_micrecord_settings/gui.xml";
    using RaveloxRecordSettingsDialog::RaveloxRecordSettingsDialog;
    const char* getName() const override { return "RaveloxMicRecordSettingsDialog"; }
    bool build() { return load(kLayout); }
    void onGadgetPressed(QvWidget* gadget) override;

protected:
    void fill() override;
    void store() override;
    void setFolder(const char* folder) override;

private:
    QvGadget_Button* inputFxButton = nullptr;
    QvGadget_Checkbox *sampleCheckbox = nullptr, *inputFxCheckbox = nullptr;
};

class RaveloxMixdownRecordSettingsDialog : public RaveloxRecordSettingsDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_mixdownrecord_settings/gui.xml";
    using RaveloxRecordSettingsDialog::RaveloxRecordSettingsDialog;
    const char* getName() const override { return "RaveloxMixdownRecordSettingsDialog"; }
    bool build() { return load(kLayout); }
    void onGadgetPressed(QvWidget* gadget) override;

protected:
    void fill() override;
    void store() override;
    void setFolder(const char* folder) override;
};

// Over the screen; null when the layout does not load.
RaveloxMicRecordSettingsDialog* createMicRecordSettingsDialog(RaveloxScreen& screen);
RaveloxMixdownRecordSettingsDialog* createMixdownRecordSettingsDialog(RaveloxScreen& screen);
