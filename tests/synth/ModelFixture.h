#pragma once
// A renderer that records what the synth-layer models send it, and an alert sink that records the message
// boxes they show.

#include <string>
#include <utility>
#include <vector>

#include "midi/QssMom.h"
#include "midi/QssMomR.h"
#include "synth/ModelAlerts.h"
#include "synth/SynthLineFx.h"

namespace modelfix {

class TextRecorder : public QssMomR {
public:
    intptr_t control(int32_t code, intptr_t value) override {
        const auto* r = reinterpret_cast<const SynthFxRequest*>(value);
        if ((code == 16 || code == 17) && r) {
            texts.emplace_back(code, std::string(r->text, static_cast<size_t>(r->textLength)));
            otherFieldsZero = otherFieldsZero && r->line == 0 && !r->unit && !r->editValue && r->editId == 0;
        }
        return 0;
    }
    int32_t mapBank(const BankMapEntry* entry) override {
        entries.push_back(*entry);
        return refuseMaps ? -1 : 0;
    }
    std::vector<std::string> textsOf(int32_t code) const {
        std::vector<std::string> out;
        for (const auto& [c, t] : texts)
            if (c == code) out.push_back(t);
        return out;
    }
    std::vector<std::pair<int32_t, std::string>> texts;
    std::vector<BankMapEntry> entries;
    bool otherFieldsZero = true;
    bool refuseMaps = false;
};

struct Alert {
    std::string title, message;
    bool operator==(const Alert& o) const { return title == o.title && message == o.message; }
};

// Installed for its lifetime.
class AlertRecorder : public IModelAlertSink {
public:
    AlertRecorder() { previous = setModelAlertSink(this); }
    ~AlertRecorder() override { setModelAlertSink(previous); }
    void showAlert(QvWidget*, const char* title, const char* message) override {
        alerts.push_back({title, message});
    }
    std::vector<Alert> alerts;

private:
    IModelAlertSink* previous = nullptr;
};

}  // namespace modelfix
