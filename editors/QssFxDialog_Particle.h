#pragma once
// The particle generator editor: twelve knobs and whether the generator follows the played notes.

#include "editors/ParticleModel.h"
#include "editors/QssFxKnobEditor.h"

class QssFxDialog_Particle : public QssFxKnobEditor<ParticleModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/tg/particle/gui.xml";
    explicit QssFxDialog_Particle(QvHostSurface* surface) : QssFxKnobEditor(surface, ParticleModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }

private:
    static void onUseNotes(QvGadget* g, void* context, int, int);
};
