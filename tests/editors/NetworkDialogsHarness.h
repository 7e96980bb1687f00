#pragma once
// The network dialogs' harness: the editor harness with the standard dialogs' layouts, a command target that
// records every command the dialogs send to a cell's synth, and the edit record a mixer would fill.

#include <string>
#include <vector>

#include "editors/QssAppWembricDialog_Effects.h"
#include "editors/QssAppWembricDialog_Fxms.h"
#include "editors/WembricEditRecord.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvStdDialogs.h"

namespace edtest {

struct RecordingTarget : IWembricCommandTarget {
    struct Sent {
        int code = 0;
        int line = 0;
        std::string text;       // the record's text, or empty
        int unit = 0;           // a unit edit's unit number
        std::string parameters; // and its parameter text
        intptr_t raw = 0;       // command 32's argument
    };
    std::vector<Sent> sent;
    ListeningMap map;
    bool keepsNotes = true;

    intptr_t command(int code, intptr_t argument) override {
        Sent s;
        s.code = code;
        if (code == 32) {
            s.raw = argument;
        } else if (const auto* r = reinterpret_cast<const WembricCommandRecord*>(argument)) {
            EXPECT_EQ(r->size, 72);
            s.line = r->line;
            if (r->text) s.text.assign(r->text, static_cast<size_t>(r->textLength));
            s.unit = r->editId;
            if (r->editValue) s.parameters = r->editValue;
        }
        sent.push_back(s);
        return 0;
    }
    const ListeningMap* notes() override { return keepsNotes ? &map : nullptr; }
    std::vector<Sent> ofCode(int code) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.code == code) out.push_back(s);
        return out;
    }
};

class NetworkDialogsHarness : public EditorHarness {
protected:
    void SetUp() override {
        EditorHarness::SetUp();
        installLayout("fxms", "quorvane/wembric/");
        installLayout("effects", "quorvane/wembric/");
        for (const char* g : {"messagebox", "edittext", "itemselector"}) installLayout(g, "quorvane/gadgets/");
        qvSetClipboardInProcess(true);
        record.soundContext = sound.get();
        record.commandTarget = &target;
        record.sampleRate = 22050;
    }

    template <typename Dialog>
    Dialog* openSet(const char* path, const std::string& text) {
        (std::string(path).find("fxms") != std::string::npos ? record.fxmsText : record.effectsText) = text.c_str();
        QssDialogOpenParams p = opener.params(nullptr);
        p.owner = app();
        p.soundContext = sound.get();
        QvDialog* d = createWembricDialog(path, app(), &record, &p);
        EXPECT_FALSE(qvIsErrorResult(d));
        return dynamic_cast<Dialog*>(qvIsErrorResult(d) ? nullptr : d);
    }
    QssAppWembricDialog_Fxms* openSets(const std::string& text) {
        return openSet<QssAppWembricDialog_Fxms>("quorvane/wembric/fxms", text);
    }
    QssAppWembricDialog_Effects* openEffects(const std::string& text) {
        return openSet<QssAppWembricDialog_Effects>("quorvane/wembric/effects", text);
    }

    QvDialog_Alert* topAlert() const { return dynamic_cast<QvDialog_Alert*>(sound->topDialog()); }
    std::string alertTitle() const {
        QvDialog_Alert* box = topAlert();
        QvGadget* heading = box ? box->findGadget("headingtext") : nullptr;
        return heading && heading->getText() ? heading->getText() : "";
    }
    std::string alertMessage() const {
        QvDialog_Alert* box = topAlert();
        QvGadget* message = box ? box->findGadget("messagetext") : nullptr;
        return message && message->getText() ? message->getText() : "";
    }
    // Answers the top box and lets it go.
    void answer(bool confirmed) {
        QvDialog_Alert* box = topAlert();
        ASSERT_NE(box, nullptr);
        box->answer(confirmed);
        settle();
    }

    RecordingTarget target;
    WembricEditRecord record;
};

}  // namespace edtest
