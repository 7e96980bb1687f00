#pragma once
// The graphic equaliser editor: on/off, ten or five bands, the base frequency they follow, a preamplifier,
// presets and a lock that moves all bands together. Message 1 tells it the output's sample rate, which
// decides which band frequencies can be shown.

#include "editors/EqualiserModel.h"
#include "editors/QssUnitEditor.h"

class QvGadget_List;

class QssFxDialog_Equaliser : public QssUnitEditor<EqualiserModel> {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/equaliser/gui.xml";
    explicit QssFxDialog_Equaliser(QvHostSurface* surface) : QssUnitEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // Code 1: the sample rate in Hz (0); any other code -996.
    intptr_t handleMessage(int code, intptr_t data) override;

protected:
    void knobChanged(int index) override;

private:
    void showBands();
    void showFrequencies();
    static void onPreset(QvGadget* g, void* context, int status, int);
    static void onEnable(QvGadget* g, void* context, int, int);
    static void onLock(QvGadget* g, void* context, int, int);
    static void onFiveBands(QvGadget* g, void* context, int, int);
    static void onTenBands(QvGadget* g, void* context, int, int);
    static void onReset(QvGadget* g, void* context, int, int);

    QvGadget_List* presetList = nullptr;
    QvGadget *enableBox = nullptr, *lockBox = nullptr, *fiveRadio = nullptr, *tenRadio = nullptr;
    QvGadget* frequencyLabels[EqualiserModel::kBands] = {};
};
