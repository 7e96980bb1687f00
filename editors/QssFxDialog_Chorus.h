#pragma once
// The chorus editor: a preset list with a user-defined mode, three modulation knobs and the two levels.

#include "editors/ChorusModel.h"
#include "editors/QssFxEditor.h"

class QvGadget_List;

class QssFxDialog_Chorus : public QssFxEditor {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/chorus/gui.xml";
    explicit QssFxDialog_Chorus(QvHostSurface* surface) : QssFxEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // No message is understood.
    intptr_t handleMessage(int, intptr_t) override { return -999; }
    const ChorusModel& values() const { return model; }

protected:
    void composeTexts(QvString* nonDefault, QvString* full) const override;

private:
    void showValues();
    static void onType(QvGadget* g, void* context, int status, int);
    static void onRate(QvGadget* g, void* context, int position, int);
    static void onDepth(QvGadget* g, void* context, int position, int);
    static void onFeedback(QvGadget* g, void* context, int position, int);
    static void onWet(QvGadget* g, void* context, int position, int);
    static void onDry(QvGadget* g, void* context, int position, int);

    ChorusModel model;
    QvGadget_List* typeList = nullptr;
    QvGadget *rateKnob = nullptr, *depthKnob = nullptr, *feedbackKnob = nullptr, *wetKnob = nullptr,
             *dryKnob = nullptr;
    QvGadget *rateLabel = nullptr, *depthLabel = nullptr, *feedbackLabel = nullptr, *wetLabel = nullptr,
             *dryLabel = nullptr;
};
