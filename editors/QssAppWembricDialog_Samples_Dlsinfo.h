#pragma once
// A look inside a DLS bank that a piece carries: its banks, the instruments of the chosen bank, the regions
// of the chosen instrument and the key and velocity ranges of the chosen region. It changes nothing.
//
// The open record's text and text length carry the file's bytes. Data that does not open as a bank leaves
// the three lists empty and the labels at their catalogue texts.

#include <cstdint>

#include "editors/QssSamplesChildDialog.h"

class QssMomDls;
class QvGadget_List;
struct DlsBankDescription;
struct SampleInstrumentDesc;

class QssAppWembricDialog_Samples_Dlsinfo : public QssSamplesChildDialog {
public:
    static constexpr const char* kPath = "quorvane/wembric/samples/dlsinfo";
    static constexpr const char* kFolder = "dlsinfo";
    static constexpr const char* kLayout = "quorvane/wembric/samples/dlsinfo/gui.xml";
    static constexpr uint32_t kDrumBit = 0x80000000u;

    explicit QssAppWembricDialog_Samples_Dlsinfo(QvHostSurface* surface) : QssSamplesChildDialog(surface) {}
    ~QssAppWembricDialog_Samples_Dlsinfo() override;
    const char* getName() const override { return "QssAppWembricDialog_Samples_Dlsinfo"; }

    // data (the owner's edit record) is not read: the bank opens on the record's sound context, else the
    // parent's. True also when the bytes hold no bank; false when the layout cannot be loaded.
    bool build(QvWidget* parent, void* data, const QssDialogOpenParams* params) override;

    bool hasBank() const { return bank != nullptr; }
    const DlsBankDescription* description() const { return summary; }

private:
    void fillBanks();
    void fillInstruments();
    void fillRegions();
    void showRegion();
    // The selected bank row as a bank word (bit 31 for a drum bank); false without a selected row.
    bool selectedBank(uint32_t* bank) const;
    // The first instrument of that bank word and program, or null.
    const SampleInstrumentDesc* findInstrument(uint32_t bank, int program) const;

    static void onBank(QvGadget*, void* context, int, int);
    static void onInstrument(QvGadget*, void* context, int, int);
    static void onRegion(QvGadget*, void* context, int, int);
    static void onDrumBox(QvGadget*, void*, int, int) {}

    QvGadget_List* bankList = nullptr;
    QvGadget_List* instrumentList = nullptr;
    QvGadget_List* regionList = nullptr;
    QvGadget* drumBox = nullptr;
    QvGadget *kminLabel = nullptr, *kmaxLabel = nullptr, *vminLabel = nullptr, *vmaxLabel = nullptr;
    QssMomDls* bank = nullptr;
    DlsBankDescription* summary = nullptr;
};
