#pragma once
// The effect lines dialog: the master network of a playing synth-layer cell and one effect network per MIDI
// line, sent whole to the cell's synth after every change, with lines muted while the dialog is open.

#include "editors/EffectsLineTable.h"
#include "editors/QssWembricSetDialog.h"
#include "editors/WembricOwnerLink.h"

class QssAppWembricDialog_Effects : public QssWembricSetDialog {
public:
    static constexpr const char* kLayout = "quorvane/wembric/effects/gui.xml";
    static constexpr uint32_t kMuteBit = 0x80000000u;

    explicit QssAppWembricDialog_Effects(QvHostSurface* surface) : QssWembricSetDialog(surface) {}
    ~QssAppWembricDialog_Effects() override;
    const char* getName() const override { return "QssAppWembricDialog_Effects"; }

    bool build(QvWidget* parent, void* data, const QssDialogOpenParams* params) override;
    // Unmutes every line: once, when it closes or goes, whichever comes first.
    void close() override;

    void selectLine();
    // entry: 0 the master, line + 1 a line.
    void editEntry(int entry);
    void lineBoxChanged();
    void masterBoxChanged();
    void muteChanged();
    void askClearAll();

    // What the three clearing answers do.
    void clearAll();
    void clearMaster();
    void clearCurrentLine();
    void tickLineBox();
    void tickMasterBox();
    // The current line's row and mute box after its use box changed.
    void showLineUse();

    void onUnitParameters(QssAppWembricDialog_Fxm*, int unit, const char* changed, const char* full) override;
    void onNetworkText(QssAppWembricDialog_Fxm*, const char* text, int length) override;
    void onControllerScale(QssAppWembricDialog_Fxm*, const FxmEditorConnection& c) override;
    void onInputLevel(QssAppWembricDialog_Fxm*, const FxmEditorInput& i) override;

    const EffectsLineTable& table() const { return set; }
    bool isMuted(int l) const { return muted[l]; }
    int editedEntry() const { return edited; }

protected:
    void takeEditorText(char* text, int length) override;
    bool applySetText(const char* text, int length) override;
    void writeSet(QvString& out) override { writeEffectsSet(set, out); }
    bool lineHasNetwork(int l) const override { return set.entries[EffectsLineTable::entryOfLine(l)].length() > 0; }
    const char* mark() const override { return "(fx)"; }

private:
    void sendSet();
    void unmuteAll();
    void refresh();
    int editedLine() const { return edited == EffectsLineTable::kMaster ? -1 : edited - 1; }

    EffectsLineTable set;
    bool muted[kLines] = {};
    int edited = 0;
    bool unmuted = false;
    QvGadget* masterBox = nullptr;
    QvGadget* lineBox = nullptr;
    QvGadget* muteBox = nullptr;
    WembricOwnerLink<QssAppWembricDialog_Effects> link{this};
};
