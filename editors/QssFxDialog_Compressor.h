#pragma once
// The compressor editor: peak or RMS detection on two radio buttons and seven knobs.

#include "editors/CompressorModel.h"
#include "editors/QssFxKnobEditor.h"

class QssFxDialog_Compressor : public QssFxKnobEditor<CompressorModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/compressor/gui.xml";
    explicit QssFxDialog_Compressor(QvHostSurface* surface) : QssFxKnobEditor(surface, CompressorModel::knobs()) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    intptr_t handleMessage(int, intptr_t) override { return -999; }

private:
    static void onPeak(QvGadget* g, void* context, int, int);
    static void onRms(QvGadget* g, void* context, int, int);
    QvGadget *peak = nullptr, *rms = nullptr;
};
