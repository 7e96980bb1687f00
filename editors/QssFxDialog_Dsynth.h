#pragma once
// The drum-synth editor: oscillator 1, oscillator 2 and the filter section with their envelopes, the filter
// type, and Export and Import of the whole parameter text through the clipboard.
//
// Import reports the clipboard text to the opener as it stands (the unit reads it itself), so a text that
// could not stand inside a network's attribute text (one holding '"', '<' or '>') is refused with an alert
// and changes nothing.

#include "editors/DsynthModel.h"
#include "editors/QssUnitEditor.h"

class QvGadget_List;

class QssFxDialog_Dsynth : public QssUnitEditor<DsynthModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/tg/dsynth/gui.xml";
    explicit QssFxDialog_Dsynth(QvHostSurface* surface) : QssUnitEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // No message is understood: the sample rate that openers send is ignored.
    intptr_t handleMessage(int, intptr_t) override { return -999; }

    void exportText();
    void importText();

protected:

private:
    void showValues();
    static void onType(QvGadget* g, void* context, int status, int);
    static void onClick(QvGadget* g, void* context, int, int);
    static void onNotes(QvGadget* g, void* context, int, int);
    static void onExport(QvGadget* g, void* context, int, int);
    static void onImport(QvGadget* g, void* context, int, int);

    QvGadget_List* typeList = nullptr;
    QvGadget *clickBox = nullptr, *notesBox = nullptr;
};
