#pragma once
// The envelope controller's editor: ten sliders for the shape alone (which parameter the envelope drives is
// the network's wiring, not the editor's). The oscillator's editor opens it as a page of its own for the
// oscillator's envelope.

#include "editors/EnvelopeModel.h"
#include "editors/QssFxKnobEditor.h"

class QssFxDialog_Envelope : public QssFxKnobEditor<EnvelopeModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/c/envelope/gui.xml";
    explicit QssFxDialog_Envelope(QvHostSurface* surface) : QssFxKnobEditor(surface, EnvelopeModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }
};
