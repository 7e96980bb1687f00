#include "editors/QssAppWembricDialog_Samples_Dlsinfo.h"

#include <cstdio>
#include <cstring>

#include "base/QvBase.h"
#include "base/QvString.h"
#include "editors/QssGadgetWrappers.h"
#include "midi/QvMidiEventList.h"
#include "piece/PieceParameterTable.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"
#include "synth/SampleModelDesc.h"
#include "ui/QvGadgetList.h"

namespace {

uint32_t bankWord(const SampleInstrumentDesc& in) {
    return static_cast<uint32_t>(in.bank) | (in.isDrum ? QssAppWembricDialog_Samples_Dlsinfo::kDrumBit : 0u);
}

// The General MIDI name of a program, "001-Acoustic Grand Piano" for 0. The names stop at program 127: the
// ids after them name drum keys, not programs.
const char* programName(int program) {
    if (program < 0 || program > 127) return "";
    const char* name = lookupOptionText(program + kValueIdFirstProgram);
    return name ? name : "";
}

void addUnlessListed(QvGadget_List* list, const char* text) {
    if (listFindText(list, text, -1, true) < 0) listAppendRow(list, text);
}

void setKeyLabel(QvGadget* label, int key) {
    char text[32];
    std::snprintf(text, sizeof text, "%d-%s", key, midiNoteName(key));
    gadgetSetText(label, text);
}

void setNumberLabel(QvGadget* label, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    gadgetSetText(label, text);
}

}  // namespace

QssAppWembricDialog_Samples_Dlsinfo::~QssAppWembricDialog_Samples_Dlsinfo() {
    freeDlsDescription(summary);
    if (bank) bank->release();
}

bool QssAppWembricDialog_Samples_Dlsinfo::build(QvWidget* parent, void*, const QssDialogOpenParams* record) {
    static const QvGadgetHandlerEntry handlers[] = {
        {"okbutton", &QssSamplesChildDialog::onOkButton},
        {"cancelbutton", &QssSamplesChildDialog::onCancelButton},
        {"banklist", &onBank},
        {"instrumentlist", &onInstrument},
        {"regionlist", &onRegion},
        {"bankisdrumcheckbox", &onDrumBox},
        {nullptr, nullptr},
    };
    if (!beginBuild(parent, record, kLayout, handlers)) return false;
    bankList = findList("banklist");
    instrumentList = findList("instrumentlist");
    regionList = findList("regionlist");
    drumBox = findGadget("bankisdrumcheckbox");
    kminLabel = findGadget("kminlabel");
    kmaxLabel = findGadget("kmaxlabel");
    vminLabel = findGadget("vminlabel");
    vmaxLabel = findGadget("vmaxlabel");

    const QssDialogOpenParams& p = openParams();
    DlsOpenRecord open;
    open.soundContext = p.soundContext ? p.soundContext : getSoundContext();
    if (p.text && p.textLength > 0) bank = createMomDls(p.text, p.textLength, &open);
    if (bank) fillBanks();
    enterStack();
    return true;
}

void QssAppWembricDialog_Samples_Dlsinfo::fillBanks() {
    const intptr_t result = bank->describe(0);
    if (result == 0 || qvIsErrorResult(result)) return;
    summary = reinterpret_cast<DlsBankDescription*>(result);
    // Instruments without a single region give nothing to look at.
    if (summary->instrumentCount <= 0 || summary->regionCount <= 0) {
        freeDlsDescription(summary);
        summary = nullptr;
        return;
    }
    for (int i = 0; i < summary->instrumentCount; ++i) {
        const SampleInstrumentDesc& in = summary->instruments[i];
        char row[32];
        std::snprintf(row, sizeof row, in.isDrum ? "%d (drum)" : "%d", in.bank);
        addUnlessListed(bankList, row);
    }
    listSortNumeric(bankList);
    fillInstruments();
}

bool QssAppWembricDialog_Samples_Dlsinfo::selectedBank(uint32_t* word) const {
    const char* row = bankList ? bankList->getSelectedText() : nullptr;
    if (!row) return false;
    *word = static_cast<uint32_t>(qvAtol(row));
    if (std::strstr(row, "(drum)")) *word |= kDrumBit;
    return true;
}

const SampleInstrumentDesc* QssAppWembricDialog_Samples_Dlsinfo::findInstrument(uint32_t word, int program) const {
    for (int i = 0; summary && i < summary->instrumentCount; ++i) {
        const SampleInstrumentDesc& in = summary->instruments[i];
        if (bankWord(in) == word && in.patch == program) return &in;
    }
    return nullptr;
}

void QssAppWembricDialog_Samples_Dlsinfo::fillInstruments() {
    listClearRows(instrumentList);
    uint32_t word = 0;
    if (!summary || !selectedBank(&word)) return;
    for (int i = 0; i < summary->instrumentCount; ++i) {
        const SampleInstrumentDesc& in = summary->instruments[i];
        if (bankWord(in) == word) addUnlessListed(instrumentList, programName(in.patch));
    }
    gadgetSetChecked(drumBox, (word & kDrumBit) ? 1 : 0);
    listSortNumeric(instrumentList);
    fillRegions();
}

void QssAppWembricDialog_Samples_Dlsinfo::fillRegions() {
    listClearRows(regionList);
    uint32_t word = 0;
    const char* row = instrumentList ? instrumentList->getSelectedText() : nullptr;
    if (!summary || !selectedBank(&word) || !row) return;
    const SampleInstrumentDesc* in = findInstrument(word, qvAtol(row) - 1);
    for (int r = 0; in && r < in->regionCount; ++r) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", r);
        listAppendRow(regionList, text);
    }
    listSortNumeric(regionList);
    showRegion();
}

void QssAppWembricDialog_Samples_Dlsinfo::showRegion() {
    uint32_t word = 0;
    const char* instrumentRow = instrumentList ? instrumentList->getSelectedText() : nullptr;
    const char* regionRow = regionList ? regionList->getSelectedText() : nullptr;
    if (!summary || !selectedBank(&word) || !instrumentRow || !regionRow) return;
    const SampleInstrumentDesc* in = findInstrument(word, qvAtol(instrumentRow) - 1);
    const int r = qvAtol(regionRow);
    if (!in || r < 0 || r >= in->regionCount) return;
    const int64_t index = int64_t{in->firstRegion} + r;
    if (index < 0 || index >= summary->regionCount) return;
    const SampleRegionDesc& region = summary->regions[index];
    setKeyLabel(kminLabel, region.keyMin);
    setKeyLabel(kmaxLabel, region.keyMax);
    setNumberLabel(vminLabel, region.velocityMin);
    setNumberLabel(vmaxLabel, region.velocityMax);
}

void QssAppWembricDialog_Samples_Dlsinfo::onBank(QvGadget*, void* context, int, int) {
    static_cast<QssAppWembricDialog_Samples_Dlsinfo*>(context)->fillInstruments();
}

void QssAppWembricDialog_Samples_Dlsinfo::onInstrument(QvGadget*, void* context, int, int) {
    static_cast<QssAppWembricDialog_Samples_Dlsinfo*>(context)->fillRegions();
}

void QssAppWembricDialog_Samples_Dlsinfo::onRegion(QvGadget*, void* context, int, int) {
    static_cast<QssAppWembricDialog_Samples_Dlsinfo*>(context)->showRegion();
}
