#include "editors/QssEditorFactories.h"

#include <cstring>
#include <new>

#include "editors/ControllerEffectEditors.h"
#include "editors/QssAppWembricDialog_Effects.h"
#include "editors/QssAppWembricDialog_File_Ombrile.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/QssAppWembricDialog_Fxms.h"
#include "editors/QssAppWembricDialog_Samples_Dlsinfo.h"
#include "editors/QssAppWembricDialog_Samples_Key.h"
#include "editors/QssFxDialog_Chorus.h"
#include "editors/QssFxDialog_Filter.h"
// Unit editors II.
#include "editors/QssFxDialog_Amplifier.h"
#include "editors/QssFxDialog_Distortion.h"
#include "editors/QssFxDialog_Dsynth.h"
#include "editors/QssFxDialog_Equaliser.h"
#include "editors/QssFxDialog_Osc.h"
#include "editors/QssFxDialog_Reverb.h"
#include "editors/QssFxEditor.h"

namespace {

using FxMaker = QssFxEditor* (*)(QvHostSurface* surface);
template <typename Editor>
QssFxEditor* make(QvHostSurface* surface) {
    return new (std::nothrow) Editor(surface);
}

// Every editor key a unit answers, with the class that edits it; members not landed have no maker yet.
struct FxEditorRow {
    const char* key;
    const char* className;
    FxMaker maker;
};
const FxEditorRow kFxEditors[] = {
    {"quorvane/wembric/p/amplifier/gui2", "QssFxDialog_Amplifier", &make<QssFxDialog_Amplifier>},
    {"quorvane/wembric/p/c/envelope/gui2", "QssFxDialog_Envelope", nullptr},
    {"quorvane/wembric/p/c/lfo/gui2", "QssFxDialog_Lfo", nullptr},
    {"quorvane/wembric/p/com/nerova_group/chorus/gui2", "QssFxDialog_Chorus", &make<QssFxDialog_Chorus>},
    {"quorvane/wembric/p/chorus/gui2", "QssFxDialog_Chorus", &make<QssFxDialog_Chorus>},
    {"quorvane/wembric/p/com/nerova_group/fastreverb/gui2", "QssFxDialog_Fastreverb", nullptr},
    {"quorvane/wembric/p/fastreverb/gui2", "QssFxDialog_Fastreverb", nullptr},
    {"quorvane/wembric/p/com/nerova_group/filter/gui2", "QssFxDialog_Filter", &make<QssFxDialog_Filter>},
    {"quorvane/wembric/p/filter/gui2", "QssFxDialog_Filter", &make<QssFxDialog_Filter>},
    {"quorvane/wembric/p/com/nerova_group/reverb/gui2", "QssFxDialog_Reverb", &make<QssFxDialog_Reverb>},
    {"quorvane/wembric/p/reverb/gui2", "QssFxDialog_Reverb", &make<QssFxDialog_Reverb>},
    {"quorvane/wembric/p/compressor/gui2", "QssFxDialog_Compressor", nullptr},
    {"quorvane/wembric/p/delay/gui2", "QssFxDialog_Delay", nullptr},
    {"quorvane/wembric/p/distortion/gui2", "QssFxDialog_Distortion", &make<QssFxDialog_Distortion>},
    {"quorvane/wembric/p/equaliser/gui2", "QssFxDialog_Equaliser", &make<QssFxDialog_Equaliser>},
    {"quorvane/wembric/p/overdrive/gui2", "QssFxDialog_Overdrive", nullptr},
    {"quorvane/wembric/p/tg/dsynth/gui2", "QssFxDialog_Dsynth", &make<QssFxDialog_Dsynth>},
    {"quorvane/wembric/p/tg/osc/gui2", "QssFxDialog_Osc", &make<QssFxDialog_Osc>},
    {"quorvane/wembric/p/tg/particle/gui2", "QssFxDialog_Particle", nullptr},
    // The wavetable generator's key ends in "gui": the unit answers exactly that.
    {"quorvane/wembric/p/tg/wavetable/gui", "QssFxDialog_Tg", nullptr},
};

const FxEditorRow* findFxEditor(const char* key) {
    if (!key) return nullptr;
    for (const FxEditorRow& row : kFxEditors)
        if (std::strcmp(row.key, key) == 0) return &row;
    return nullptr;
}

// The row's own maker, else one of the members that keep their makers in a file of their own.
FxMaker makerOf(const FxEditorRow* row) {
    if (!row) return nullptr;
    if (row->maker) return row->maker;
    return controllerEffectEditorMaker(row->className);
}

using WembricMaker = QssAppWembricDialog* (*)(QvHostSurface* surface);
template <typename Dialog>
QssAppWembricDialog* makeWembric(QvHostSurface* surface) {
    return new (std::nothrow) Dialog(surface);
}
struct WembricRow {
    const char* path;
    WembricMaker maker;
};
const WembricRow kWembricDialogs[] = {
    {"quorvane/wembric/effects", &makeWembric<QssAppWembricDialog_Effects>},
    {"quorvane/wembric/fxms", &makeWembric<QssAppWembricDialog_Fxms>},
    {"quorvane/wembric/file/ombrile", &makeWembric<QssAppWembricDialog_File_Ombrile>},
    {"quorvane/wembric/samples/key", &makeWembric<QssAppWembricDialog_Samples_Key>},
    {"quorvane/wembric/samples/dlsinfo", &makeWembric<QssAppWembricDialog_Samples_Dlsinfo>},
};

QvHostSurface* surfaceOf(QvWidget* parent) {
    return parent ? parent->getHostSurface() : nullptr;
}

}  // namespace

const char* fxEditorClassName(const char* key) {
    const FxEditorRow* row = findFxEditor(key);
    return row ? row->className : nullptr;
}

bool isLandedFxEditorKey(const char* key) {
    return makerOf(findFxEditor(key)) != nullptr;
}

QvDialog* createFxEditorDialog(const char* key, QvWidget* parent, const QssDialogOpenParams* params) {
    const FxMaker maker = makerOf(findFxEditor(key));
    if (!maker) return kEditorFailed;
    QssFxEditor* editor = maker(surfaceOf(parent));
    if (!editor) return kEditorFailed;
    if (!editor->build(parent, params, 0)) {
        editor->release();
        return kEditorFailed;
    }
    // The editor is no popup: showing it leaves the soft keys, which it takes only when it stands alone.
    editor->showFocused(parent);
    editor->setupSoftKeys();
    return editor;
}

QvDialog* createWembricDialog(const char* path, QvWidget* parent, void* data, const QssDialogOpenParams* params) {
    if (!path) return nullptr;
    for (const WembricRow& row : kWembricDialogs) {
        if (std::strcmp(row.path, path) != 0) continue;
        if (!row.maker) return nullptr;
        QssAppWembricDialog* dialog = row.maker(surfaceOf(parent));
        if (!dialog) return kEditorFailed;
        if (!dialog->build(parent, data, params)) {
            dialog->release();
            return nullptr;
        }
        dialog->showFocused(parent);
        return dialog;
    }
    return nullptr;
}

QvDialog* createFxmEditorDialog(QvWidget* parent, const QssFxmEditorOpenParams* params) {
    if (!surfaceOf(parent) || !params) return nullptr;
    auto* dialog = new (std::nothrow) QssAppWembricDialog_Fxm(surfaceOf(parent));
    if (!dialog) return nullptr;
    if (!dialog->buildFxm(parent, params, nullptr)) {
        dialog->release();
        return nullptr;
    }
    dialog->showFocused(parent);
    return dialog;
}
