#pragma once
// The oscillator editor. Its envelope has no gadgets here: the envelope button opens the envelope editor as
// a page over this one, on the envelope's pairs; each change there comes back as a change of the whole
// oscillator text. That page's OK and Cancel post kCloseEnvelope to this editor, which closes it a little
// later, outside the page's own handler; so does this editor's destructor.

#include "editors/OscModel.h"
#include "editors/QssUnitEditor.h"
#include "ui/QvWidget.h"

class QvGadget_List;

class QssFxDialog_Osc : public QssUnitEditor<OscModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/tg/osc/gui.xml";
    static constexpr const char* kEnvelopeKey = "quorvane/wembric/p/c/envelope/gui2";
    static constexpr uint32_t kCloseEnvelope = 0x7FFF86E9;
    static constexpr int kCloseDelayMs = 50;
    explicit QssFxDialog_Osc(QvHostSurface* surface) : QssUnitEditor(surface) {}
    ~QssFxDialog_Osc() override;
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    bool handleEvent(QvKeyEvent* event) override;
    // No message is understood: the sample rate plays no part.
    intptr_t handleMessage(int, intptr_t) override { return -999; }

    // The envelope page while it is open, else null.
    QvDialog* envelopeEditor() const;
    void openEnvelopeEditor();
    void closeEnvelopeEditor();

protected:

private:
    static void onWaveform(QvGadget* g, void* context, int status, int);
    static void onUseMidiPitch(QvGadget* g, void* context, int, int);
    static void onUseMidiNote(QvGadget* g, void* context, int, int);
    static void onRing(QvGadget* g, void* context, int, int);
    static void onEnvelope(QvGadget* g, void* context, int, int);
    static void onEnvelopeDone(void* context, QvDialog*, intptr_t);
    static void onEnvelopeChange(void* context, QvDialog*, intptr_t, const char* nonDefault, const char* full);

    QvGadget_List* waveformList = nullptr;
    QvGadget *pitchBox = nullptr, *noteBox = nullptr, *ringBox = nullptr, *envelopeButton = nullptr;
    QvWidgetHandle envelope;
    QvString envelopeText;  // the page's start text, which it reads while it builds
};
