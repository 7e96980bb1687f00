#pragma once
// The network sets dialog: for each of the sixteen MIDI lines of a playing synth-layer cell, whether it
// plays on the wavetable synth or on a synth network of its own with how many voices, and that network.

#include "editors/FxmsLineTable.h"
#include "editors/QssWembricSetDialog.h"

class QssAppWembricDialog_Fxms : public QssWembricSetDialog {
public:
    static constexpr const char* kLayout = "quorvane/wembric/fxms/gui.xml";

    explicit QssAppWembricDialog_Fxms(QvHostSurface* surface) : QssWembricSetDialog(surface) {}
    ~QssAppWembricDialog_Fxms() override;
    const char* getName() const override { return "QssAppWembricDialog_Fxms"; }

    // data: the cell's WembricEditRecord (not owned; it must outlive the dialog).
    bool build(QvWidget* parent, void* data, const QssDialogOpenParams* params) override;

    void selectLine();
    // Row n of the polyphony list (0 Wavetable) as the current line's polyphony.
    void choosePolyphony(int row);
    void editNetwork();

    void onUnitParameters(QssAppWembricDialog_Fxm*, int unit, const char* changed, const char* full) override;
    void onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) override;
    void onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& c) override;
    void onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& i) override;
    void onPolyphony(QssAppWembricDialog_Fxm*, int voices) override;

    const FxmsLineTable& table() const { return set; }
    int currentPolyphony() const { return polyphony; }
    QvGadget_List* polyphonies() const { return polyList; }

protected:
    void takeEditorText(char* text, int length) override;
    bool applySetText(const char* text, int length) override;
    void writeSet(QvString& out) override { writeFxmsSet(set, out); }
    bool lineHasNetwork(int l) const override { return set.lines[l].networkLength() > 0; }
    const char* mark() const override { return "(sy)"; }

private:
    void sendLine(int line);
    void fillLineList();
    // The polyphony list goes on to that many voices (it offers at least 16, as the network editor does, and
    // as many as any line has): every count the editor offers is a row here.
    void offerPolyphony(int voices);
    std::string polyRow(int line) const;

    FxmsLineTable set;
    int polyphony = 0;
    QvGadget_List* polyList = nullptr;
};
