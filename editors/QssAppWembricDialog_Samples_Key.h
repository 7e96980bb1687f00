#pragma once
// The key-mapping dialog of one sample region: the root note, the key and velocity ranges that pick the
// region, its start and end in the sample, and one loop. Every change goes to the owner at once (the change
// callback's two texts both carry the live QvSampleRegion), so the region sounds as edited while the dialog
// is open; Cancel sends the region as it was at opening once more.
//
// The open record's text points at the owner's region entry; its user value is the owner's tag for the dialog.

#include <cstdint>

#include "editors/QssSamplesChildDialog.h"
#include "synth/SampleModelDesc.h"

using QvSampleRegion = SampleRegionDesc;

// What the owner hands the dialog: the sample's length in frames (0 when it cannot be decoded), then its region.
struct QvSampleRegionEntry {
    int32_t length = 0;
    QvSampleRegion region;
};

class QssAppWembricDialog_Samples_Key : public QssSamplesChildDialog {
public:
    static constexpr const char* kPath = "quorvane/wembric/samples/key";
    static constexpr const char* kFolder = "key";
    static constexpr const char* kLayout = "quorvane/wembric/samples/key/gui.xml";

    explicit QssAppWembricDialog_Samples_Key(QvHostSurface* surface) : QssSamplesChildDialog(surface) {}
    const char* getName() const override { return "QssAppWembricDialog_Samples_Key"; }

    // data is not read: the region entry comes through the record's text. False when the layout cannot be
    // loaded or the record has no entry.
    bool build(QvWidget* parent, void* data, const QssDialogOpenParams* params) override;
    void cancel() override;

    const QvSampleRegion& liveRegion() const { return live; }
    const QvSampleRegion& savedRegion() const { return saved; }
    int32_t sampleLength() const { return length; }

private:
    enum Slider { kPitch, kKeyMin, kKeyMax, kVelMin, kVelMax, kStart, kEnd, kLoopStart, kLoopLength, kSliders };

    // Record to gadgets, without telling anyone.
    void write();
    // Gadgets to record: holds the ranges in order and the loop inside the sample, relabels, and with notify
    // reports the record.
    void read(bool notify);

    static void onChange(QvGadget* gadget, void* context, int, int);
    static void onForward(QvGadget* gadget, void* context, int, int);
    static void onRelease(QvGadget* gadget, void* context, int, int);

    QvGadget* sliders[kSliders] = {};
    QvGadget* labels[kSliders] = {};
    QvGadget* loopCheckbox = nullptr;
    QvGadget* forwardRadio = nullptr;
    QvGadget* releaseRadio = nullptr;
    QvSampleRegion saved;
    QvSampleRegion live;
    int32_t length = 0;
};
