#include "editors/WembricAlertResults.h"

#include <cstdio>
#include <cstring>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "editors/QssAppWembricDialog_Effects.h"
#include "synth/QssMomFileNode.h"
#include "synth/QvSampleSynthModel.h"
#include "ui/QvStdDialogs.h"

// ---------------------------------------------------------------- effect lines

EffectsQuestionResult::EffectsQuestionResult(const WembricOwnerLink<QssAppWembricDialog_Effects>& o, Action ok,
                                             Action cancel)
    : owner(o.weak()), onOk(ok), onCancel(cancel) {}

void EffectsQuestionResult::alertResult(int, bool confirmed) {
    const Action action = confirmed ? onOk : onCancel;
    QssAppWembricDialog_Effects* dialog = owner.get();
    if (dialog && !dialog->isClosing() && action) (dialog->*action)();
    delete this;
}

IQvAlertResult_FxClearAll::IQvAlertResult_FxClearAll(const WembricOwnerLink<QssAppWembricDialog_Effects>& o)
    : EffectsQuestionResult(o, &QssAppWembricDialog_Effects::clearAll, nullptr) {}
IQvAlertResult_FxClearGlobal::IQvAlertResult_FxClearGlobal(const WembricOwnerLink<QssAppWembricDialog_Effects>& o)
    : EffectsQuestionResult(o, &QssAppWembricDialog_Effects::clearMaster, &QssAppWembricDialog_Effects::tickMasterBox) {}
IQvAlertResult_FxClearChannel::IQvAlertResult_FxClearChannel(const WembricOwnerLink<QssAppWembricDialog_Effects>& o)
    : EffectsQuestionResult(o, &QssAppWembricDialog_Effects::clearCurrentLine,
                            &QssAppWembricDialog_Effects::tickLineBox) {}

// ---------------------------------------------------------------- SP-MIDI

IQvAlertResult_SpMidi::IQvAlertResult_SpMidi(const WembricOwnerLink<SpMidiEditState>& s) : state(s.weak()) {}

void IQvAlertResult_SpMidi::alertResult(int, bool confirmed) {
    SpMidiEditState* s = state.get();
    if (s && confirmed) {
        // The owner has its starting data back before it hears of the cancel.
        if (s->holdsCopy && s->data)
            s->data(s->dataContext, s->copy.data(), static_cast<int32_t>(s->copy.size()));
        s->holdsCopy = false;
        s->copy.clear();
        if (s->onCancel) s->onCancel(s->callbackContext, s->dialog, s->user);
    }
    delete this;
}

// ---------------------------------------------------------------- data files

std::string exportWembricDataFiles(QvWidget* parent, QvContext* context, QvSampleSynthModel* model) {
    std::string report;
    const QvFile documents = getDocumentsFolder(context);
    for (int i = 0; model && i < model->fileCount(); ++i) {
        const QssMomFileNode* node = model->fileAt(i);
        if (!node || (node->type() != kFileNodeSample && node->type() != kFileNodeDls)) continue;
        const char* name = node->name().c_str();
        const std::string path = std::string(documents.c_str()) + "/" + name;
        bool written = false;
        // A name from a shared piece must not write outside the Documents folder.
        if (isSafePackageName(name) && !std::strchr(name, '/') && !std::strchr(name, '\\')) {
            if (QvStream* stream = createFileWriteStreamNoFolders(QvFile(context, path.c_str()))) {
                written = stream->write(node->data(), node->size()) == node->size();
                stream->close();
            }
        }
        char line[32];
        std::snprintf(line, sizeof line, ", %d bytes\n", node->size());
        report += path + (written ? line : " - failed!\n");
    }
    if (report.empty())
        showAlert(parent, "No files to export", "There are no data files to export");
    else
        showAlert(parent, "Exported file report", report.c_str());
    return report;
}

void askWembricDataFileExport(WembricDataExportOwner& owner) {
    const QvFile documents = getDocumentsFolder(owner.context);
    char message[1024];
    std::snprintf(message, sizeof message,
                  "Export all your embedded data files (Ogg, DLS) from your piece, to %s?\n", documents.c_str());
    showAlertOkCancel(owner.parent, new IQvAlertResult_WembricDataFileExport(owner.link), 0,
                      "Export all data files?", message);
}

IQvAlertResult_WembricDataFileExport::IQvAlertResult_WembricDataFileExport(
    const WembricOwnerLink<WembricDataExportOwner>& o)
    : owner(o.weak()) {}

void IQvAlertResult_WembricDataFileExport::alertResult(int, bool confirmed) {
    if (WembricDataExportOwner* o = owner.get(); o && confirmed) exportWembricDataFiles(o->parent, o->context, o->model);
    delete this;
}
