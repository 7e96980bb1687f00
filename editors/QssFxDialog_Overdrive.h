#pragma once
// The overdrive and fast reverb editors: knobs only.

#include "editors/OverdriveModel.h"
#include "editors/QssFxKnobEditor.h"

class QssFxDialog_Overdrive : public QssFxKnobEditor<OverdriveModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/overdrive/gui.xml";
    explicit QssFxDialog_Overdrive(QvHostSurface* surface) : QssFxKnobEditor(surface, OverdriveModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }
};

class QssFxDialog_Fastreverb : public QssFxKnobEditor<FastReverbModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/fastreverb/gui.xml";
    explicit QssFxDialog_Fastreverb(QvHostSurface* surface) : QssFxKnobEditor(surface, FastReverbModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }
};
