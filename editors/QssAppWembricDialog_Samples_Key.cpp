#include "editors/QssAppWembricDialog_Samples_Key.h"

#include <cstdio>

#include "editors/QssGadgetWrappers.h"
#include "midi/QvMidiEventList.h"

namespace {

// Slider and label names, in the order of the dialog's Slider enumeration.
const char* const kSliderNames[] = {"pitch_slider",     "key_min_slider", "key_max_slider",
                                    "vel_min_slider",   "vel_max_slider", "start_slider",
                                    "end_slider",       "loop_start_slider", "loop_length_slider"};
const char* const kLabelNames[] = {"pitch_label",     "key_min_label", "key_max_label",
                                   "vel_min_label",   "vel_max_label", "start_label",
                                   "end_label",       "loop_start_label", "loop_length_label"};

}  // namespace

bool QssAppWembricDialog_Samples_Key::build(QvWidget* parent, void*, const QssDialogOpenParams* record) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssSamplesChildDialog::onOkButton},
        {"cancelbutton", &QssSamplesChildDialog::onCancelButton},
        {"pitch_slider", &onChange},
        {"key_min_slider", &onChange},
        {"key_max_slider", &onChange},
        {"vel_min_slider", &onChange},
        {"vel_max_slider", &onChange},
        {"start_slider", &onChange},
        {"end_slider", &onChange},
        {"loop_start_slider", &onChange},
        {"loop_length_slider", &onChange},
        {"loop_numberoflooppoints_checkbox", &onChange},
        {"loop_type_forward_radiobutton", &onForward},
        {"loop_type_release_radiobutton", &onRelease},
        {nullptr, nullptr},
    };
    if (!beginBuild(parent, record, kLayout, handlers)) return false;
    for (int i = 0; i < kSliders; ++i) {
        sliders[i] = findGadget(kSliderNames[i]);
        labels[i] = findGadget(kLabelNames[i]);
    }
    loopCheckbox = findGadget("loop_numberoflooppoints_checkbox");
    forwardRadio = findGadget("loop_type_forward_radiobutton");
    releaseRadio = findGadget("loop_type_release_radiobutton");

    const auto* entry = reinterpret_cast<const QvSampleRegionEntry*>(openParams().text);
    if (!entry) return false;
    length = entry->length;
    // The other fields (size word, file name, articulation) travel along untouched.
    saved = entry->region;
    live = saved;

    for (int i = kPitch; i <= kVelMax; ++i) gadgetSetStepRange(sliders[i], 0, 127);
    // A sample of 0 or 1 frames leaves these at their layout's range (the slider refuses so short a one).
    gadgetSetStepRange(sliders[kStart], -1, length);
    gadgetSetStepRange(sliders[kEnd], -1, length);
    gadgetSetStepRange(sliders[kLoopStart], 0, length);
    gadgetSetStepRange(sliders[kLoopLength], 0, length);

    write();
    read(false);
    enterStack();
    return true;
}

void QssAppWembricDialog_Samples_Key::write() {
    const int32_t values[kSliders] = {live.pitch, live.keyMin, live.keyMax, live.velocityMin, live.velocityMax,
                                      live.start, live.end,    live.loopStart, live.loopLength};
    for (int i = 0; i < kSliders; ++i) gadgetSetPosition(sliders[i], values[i]);
    gadgetSetChecked(loopCheckbox, live.loop == 1 ? 1 : 0);
    gadgetSetChecked(forwardRadio, 0);
    gadgetSetChecked(releaseRadio, 0);
    gadgetSetChecked(live.loopType == 0 ? forwardRadio : releaseRadio, 1);
}

void QssAppWembricDialog_Samples_Key::read(bool notify) {
    int32_t v[kSliders];
    for (int i = 0; i < kSliders; ++i) v[i] = gadgetGetPosition(sliders[i]);
    const int32_t loop = gadgetGetChecked(loopCheckbox);
    const bool forward = gadgetGetChecked(forwardRadio) == 1;

    auto hold = [&](Slider which, int32_t value) {
        v[which] = value;
        gadgetSetPosition(sliders[which], value);
    };
    if (v[kKeyMax] < v[kKeyMin]) hold(kKeyMax, v[kKeyMin]);
    if (v[kVelMax] < v[kVelMin]) hold(kVelMax, v[kVelMin]);
    if (v[kStart] >= v[kEnd]) hold(kEnd, v[kStart]);
    // 64-bit sums: a length near the top of the range must not wrap the comparison.
    const int64_t L = length;
    if (L < int64_t{v[kLoopStart]} + v[kStart]) hold(kLoopStart, static_cast<int32_t>(L - v[kStart]));
    if (L < int64_t{v[kStart]} + v[kLoopStart] + v[kLoopLength])
        hold(kLoopLength, static_cast<int32_t>(L - v[kStart] - v[kLoopStart]));

    live.pitch = v[kPitch];
    live.keyMin = v[kKeyMin];
    live.keyMax = v[kKeyMax];
    live.velocityMin = v[kVelMin];
    live.velocityMax = v[kVelMax];
    live.start = v[kStart];
    live.end = v[kEnd];
    live.loop = loop;
    live.loopType = forward ? 0 : 1;
    live.loopStart = v[kLoopStart];
    live.loopLength = v[kLoopLength];

    char text[48];
    std::snprintf(text, sizeof text, "%d-%s", live.pitch, midiNoteName(live.pitch));
    gadgetSetText(labels[kPitch], text);
    for (int i = kKeyMin; i < kSliders; ++i) {
        std::snprintf(text, sizeof text, "%d", v[i]);
        gadgetSetText(labels[i], text);
    }

    if (!notify) return;
    const QssDialogOpenParams& p = openParams();
    const char* record = reinterpret_cast<const char*>(&live);
    if (p.onChange) p.onChange(p.callbackContext, this, p.user, record, record);
}

void QssAppWembricDialog_Samples_Key::cancel() {
    live = saved;
    write();
    read(true);
    QssSamplesChildDialog::cancel();
}

void QssAppWembricDialog_Samples_Key::onChange(QvGadget*, void* context, int, int) {
    static_cast<QssAppWembricDialog_Samples_Key*>(context)->read(true);
}

void QssAppWembricDialog_Samples_Key::onForward(QvGadget*, void* context, int, int) {
    auto* self = static_cast<QssAppWembricDialog_Samples_Key*>(context);
    gadgetSetChecked(self->releaseRadio, 0);
    self->read(true);
}

void QssAppWembricDialog_Samples_Key::onRelease(QvGadget*, void* context, int, int) {
    auto* self = static_cast<QssAppWembricDialog_Samples_Key*>(context);
    gadgetSetChecked(self->forwardRadio, 0);
    self->read(true);
}
