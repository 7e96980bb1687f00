#pragma once
// The filter editor: type and sweep-phase lists, the cutoff, Q, sections, sweep and offset knobs, the
// levels, and an XY mode in which one pad moves cutoff and Q together. Message 1 tells it the output's
// sample rate, which bounds the cutoff ranges.
//
// Switching to XY mode moves the focus to the pad but leaves the pad out of its keyboard mode: Enter enters
// it, so the arrows keep moving the focus until the user asks for the pad.

#include "editors/FilterModel.h"
#include "editors/QssFxEditor.h"

class QvGadget_List;

class QssFxDialog_Filter : public QssFxEditor {
public:
    static constexpr const char* kLayout = "quorvane/wembric/p/filter/gui.xml";
    static constexpr int kMessageSampleRate = 1;
    explicit QssFxDialog_Filter(QvHostSurface* surface) : QssFxEditor(surface) {}
    bool build(QvWidget* parent, const QssDialogOpenParams* params, int flags) override;
    // Code 1: the sample rate in Hz (0); any other code -996.
    intptr_t handleMessage(int code, intptr_t data) override;
    const FilterModel& values() const { return model; }
    // In XY mode the pad is where the keys start.
    bool focusFirstGadget() override;

protected:
    void composeTexts(QvString* nonDefault, QvString* full) const override;

private:
    void showValues();
    void setCutoffRanges();
    void setPadRanges();
    void applyXyMode();
    void report();

    static void onType(QvGadget* g, void* context, int status, int);
    static void onPhase(QvGadget* g, void* context, int status, int);
    static void onCutoff(QvGadget* g, void* context, int position, int);
    static void onQ(QvGadget* g, void* context, int position, int);
    static void onSections(QvGadget* g, void* context, int position, int);
    static void onSweepMin(QvGadget* g, void* context, int position, int);
    static void onRange(QvGadget* g, void* context, int position, int);
    static void onSweepRate(QvGadget* g, void* context, int position, int);
    static void onSweepOn(QvGadget* g, void* context, int, int);
    static void onTrack(QvGadget* g, void* context, int, int);
    static void onUseMidiNote(QvGadget* g, void* context, int, int);
    static void onOctave(QvGadget* g, void* context, int position, int);
    static void onSemi(QvGadget* g, void* context, int position, int);
    static void onMicro(QvGadget* g, void* context, int position, int);
    static void onWet(QvGadget* g, void* context, int position, int);
    static void onDry(QvGadget* g, void* context, int position, int);
    static void onXyMode(QvGadget* g, void* context, int, int);
    static void onPad(QvGadget* g, void* context, int x, int y);

    FilterModel model;
    bool armed = false;  // changes are reported only while armed
    QvGadget *xyCheckbox = nullptr, *pad = nullptr;
    QvGadget_List *typeList = nullptr, *phaseList = nullptr;
    QvGadget *cutoffKnob = nullptr, *qKnob = nullptr, *sectionsKnob = nullptr, *sweepMinKnob = nullptr,
             *rangeKnob = nullptr, *sweepRateKnob = nullptr, *octaveKnob = nullptr, *semiKnob = nullptr,
             *microKnob = nullptr, *wetKnob = nullptr, *dryKnob = nullptr;
    QvGadget *sweepOnBox = nullptr, *trackBox = nullptr, *useMidiBox = nullptr;
    QvGadget *qLabel = nullptr, *sectionsLabel = nullptr, *cutoffLabel = nullptr, *sweepMinLabel = nullptr,
             *rangeLabel = nullptr, *sweepRateLabel = nullptr, *wetLabel = nullptr, *dryLabel = nullptr,
             *octaveLabel = nullptr, *semiLabel = nullptr, *microLabel = nullptr;
};
