#pragma once
// The questions of the synth-layer editors: each result remembers what it acts on, acts once on the answer
// and deletes itself. Each keeps its asker through the asker's owner link, so an answer that comes after the
// asker has gone does nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvString.h"
#include "editors/WembricOwnerLink.h"

class QssAppWembricDialog_Effects;
class QssAppWembricDialog_Fxm;
class QvContext;
class QvSampleSynthModel;
class QvWidget;

class IQvAlertResult_FxmSave : public IQvAlertResult {
public:
    IQvAlertResult_FxmSave(const WembricOwnerLink<QssAppWembricDialog_Fxm>& editor, const char* path,
                           const char* name);
    void alertResult(int kind, bool confirmed) override;

private:
    WembricOwnerLink<QssAppWembricDialog_Fxm>::Weak editor;
    QvString path, name;
};

// The three clearing questions of the effect lines dialog: each runs one action of the dialog on "Ok" and
// another (or none) on "Cancel".
class EffectsQuestionResult : public IQvAlertResult {
public:
    using Action = void (QssAppWembricDialog_Effects::*)();
    EffectsQuestionResult(const WembricOwnerLink<QssAppWembricDialog_Effects>& owner, Action onOk,
                          Action onCancel);
    void alertResult(int kind, bool confirmed) override;

private:
    WembricOwnerLink<QssAppWembricDialog_Effects>::Weak owner;
    Action onOk, onCancel;
};
class IQvAlertResult_FxClearAll : public EffectsQuestionResult {
public:
    explicit IQvAlertResult_FxClearAll(const WembricOwnerLink<QssAppWembricDialog_Effects>& owner);
};
class IQvAlertResult_FxClearGlobal : public EffectsQuestionResult {
public:
    explicit IQvAlertResult_FxClearGlobal(const WembricOwnerLink<QssAppWembricDialog_Effects>& owner);
};
class IQvAlertResult_FxClearChannel : public EffectsQuestionResult {
public:
    explicit IQvAlertResult_FxClearChannel(const WembricOwnerLink<QssAppWembricDialog_Effects>& owner);
};

// What the SP-MIDI dialog edits: the MIDI data it was opened with (kept until it is handed back) and the
// callbacks of its open record.
struct SpMidiEditState {
    bool holdsCopy = false;
    std::vector<unsigned char> copy;
    void* dataContext = nullptr;
    void (*data)(void* dataContext, const void* bytes, int32_t length) = nullptr;
    void* callbackContext = nullptr;
    void* dialog = nullptr;  // handed to the Cancel callback
    intptr_t user = 0;
    void (*onCancel)(void* context, void* dialog, intptr_t user) = nullptr;
    WembricOwnerLink<SpMidiEditState> link{this};
};

class IQvAlertResult_SpMidi : public IQvAlertResult {
public:
    explicit IQvAlertResult_SpMidi(const WembricOwnerLink<SpMidiEditState>& state);
    void alertResult(int kind, bool confirmed) override;

private:
    WembricOwnerLink<SpMidiEditState>::Weak state;
};

// The samples dialog's export of a piece's embedded audio and DLS files to the Documents folder.
struct WembricDataExportOwner {
    QvWidget* parent = nullptr;  // where the report shows
    QvContext* context = nullptr;
    QvSampleSynthModel* model = nullptr;
    WembricOwnerLink<WembricDataExportOwner> link{this};
};

// Writes every audio and DLS file node of the model to the Documents folder under its name and shows the
// report ("No files to export" without any). A name that would leave the folder is reported as failed.
// Returns the report text ("" when there was nothing to export).
std::string exportWembricDataFiles(QvWidget* parent, QvContext* context, QvSampleSynthModel* model);
// The question before it ("Export all data files?"), with its result.
void askWembricDataFileExport(WembricDataExportOwner& owner);

class IQvAlertResult_WembricDataFileExport : public IQvAlertResult {
public:
    explicit IQvAlertResult_WembricDataFileExport(const WembricOwnerLink<WembricDataExportOwner>& owner);
    void alertResult(int kind, bool confirmed) override;

private:
    WembricOwnerLink<WembricDataExportOwner>::Weak owner;
};
