#pragma once
// The LFO controller's editor: the wave type, the tempo sync list, eight knobs and two boxes. A random wave
// has no tempo: choosing it hides the sync list, and choosing a tempo while it is random turns the wave
// square. With a tempo the note does not set the frequency: "Use MIDI note" is hidden and cleared.

#include "editors/LfoModel.h"
#include "editors/QssFxKnobEditor.h"

class QvGadget_List;

class QssFxDialog_Lfo : public QssFxKnobEditor<LfoModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/c/lfo/gui.xml";
    explicit QssFxDialog_Lfo(QvHostSurface* surface) : QssFxKnobEditor(surface, LfoModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }

private:
    static QssFxDialog_Lfo* self(void* context);
    static void onType(QvGadget* g, void* context, int status, int);
    static void onSync(QvGadget* g, void* context, int status, int);
    static void onUseMidiNote(QvGadget* g, void* context, int, int);
    static void onRandomLevels(QvGadget* g, void* context, int, int);

    QvGadget_List *typeList = nullptr, *syncList = nullptr;
    QvGadget *useMidiBox = nullptr, *randomLevelsBox = nullptr;
};
