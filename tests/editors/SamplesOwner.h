#pragma once
// The owner of the sample key and DLS information dialogs as the samples dialog is: it hands the key dialog
// its region entry (tag 0) and the DLS dialog a file's bytes (tag 3), copies each reported region into its
// own, and answers OK and Cancel by posting itself 0x7FFF86E7 + tag 50 ms later, on which it closes the child.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editors/QssAppWembricDialog_Samples_Key.h"
#include "editors/QssDialogOpenParams.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvDialog.h"
#include "ui/QvWidget.h"

namespace edtest {

class SamplesOwner : public QvWidget {
public:
    static constexpr uint32_t kCloseChild = 0x7FFF86E7;
    static constexpr int kCloseDelayMs = 50;

    explicit SamplesOwner(QvHostSurface* surface) : QvWidget(surface) {}

    QssDialogOpenParams params(intptr_t tag, QssContext* sound) {
        QssDialogOpenParams p;
        p.owner = this;
        p.soundContext = sound;
        p.callbackContext = this;
        p.user = tag;
        p.onOk = &onOk;
        p.onCancel = &onCancel;
        p.onChange = &onChange;
        if (tag == 0) p.text = reinterpret_cast<const char*>(&entry);
        return p;
    }

    // The fields the key dialog edits, as the owner copies them.
    static void copyEdited(QvSampleRegion& to, const QvSampleRegion& from) {
        to.pitch = from.pitch;
        to.keyMin = from.keyMin;
        to.keyMax = from.keyMax;
        to.velocityMin = from.velocityMin;
        to.velocityMax = from.velocityMax;
        to.start = from.start;
        to.end = from.end;
        to.loop = from.loop;
        to.loopType = from.loopType;
        to.loopStart = from.loopStart;
        to.loopLength = from.loopLength;
    }

    static void onChange(void* self, QvDialog*, intptr_t tag, const char* record, const char* same) {
        auto* o = static_cast<SamplesOwner*>(self);
        EXPECT_EQ(record, same);
        o->log.push_back("change");
        if (tag != 0 || !record) return;
        const auto* r = reinterpret_cast<const QvSampleRegion*>(record);
        o->reported.push_back(*r);
        copyEdited(o->entry.region, *r);
        if (o->reapply) o->reapply();
    }
    static void onOk(void* self, QvDialog* d, intptr_t tag) { static_cast<SamplesOwner*>(self)->answer(d, tag, "ok"); }
    static void onCancel(void* self, QvDialog* d, intptr_t tag) {
        static_cast<SamplesOwner*>(self)->answer(d, tag, "cancel");
    }
    void answer(QvDialog* d, intptr_t tag, const char* what) {
        log.push_back(what);
        EXPECT_TRUE(tag >= 0 && tag < 4);
        if (tag >= 0 && tag < 4) children[tag] = d;
        QvWidget::postDelayedKeyEvent(this, kCloseChild + static_cast<uint32_t>(tag), kCloseDelayMs);
    }
    bool handleEvent(QvKeyEvent* e) override {
        if (!e || e->code < kCloseChild || e->code >= kCloseChild + 4) return false;
        QvDialog*& child = children[e->code - kCloseChild];
        if (child) {
            child->close();
            log.push_back("closed");
        }
        child = nullptr;
        return true;
    }

    QvSampleRegionEntry entry;
    std::vector<QvSampleRegion> reported;
    std::vector<std::string> log;
    QvDialog* children[4] = {};
    // The owner's sample synth, re-applied after each copied change.
    std::function<void()> reapply;
};

// A harness with the owner over the whole surface and the layout of the dialog's folder installed.
template <typename Dialog>
class SamplesDialogHarness : public EditorHarness {
protected:
    void SetUp() override {
        EditorHarness::SetUp();
        installLayoutFolder(std::string("quorvane/wembric/samples/") + Dialog::kFolder + "/");
        owner = new SamplesOwner(surface());
        owner->attach();
        app()->addChild(owner, 0);
        owner->setBounds(0, 0, kEditorWidth, kEditorHeight);
    }
    void TearDown() override {
        if (dialog && !dialog->isClosing()) dialog->close();
        settle();
        EditorHarness::TearDown();
    }
    // Opens through the synth-layer factory as the samples dialog does; null when it gives no dialog.
    Dialog* openWith(const QssDialogOpenParams& p) {
        QvDialog* d = createWembricDialog(Dialog::kPath, owner, nullptr, &p);
        dialog = qvIsErrorResult(d) ? nullptr : dynamic_cast<Dialog*>(d);
        return dialog;
    }
    // Runs the owner's delayed close after an answer: the dialog is gone then.
    void letOwnerClose() {
        advance(SamplesOwner::kCloseDelayMs + 5);
        EXPECT_EQ(owner->log.back(), "closed");
        dialog = nullptr;
        settle();
    }
    void closeDialog() {
        dialog->close();
        dialog = nullptr;
        settle();
    }
    const char* text(const char* name) { return gadget(dialog, name)->getText(); }

    SamplesOwner* owner = nullptr;
    Dialog* dialog = nullptr;
};

}  // namespace edtest
