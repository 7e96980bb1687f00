#include "editors/FxEditorModal.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/QvBase.h"
#include "editors/QssDialogOpenParams.h"
#include "editors/QssEditorFactories.h"
#include "sound/QssContext.h"
#include "sound/QssFxP.h"
#include "ui/QvDialog.h"

namespace {

std::atomic<int> live{0};

}  // namespace

int FxEditorModal::liveCount() {
    return live.load();
}

FxEditorModal* FxEditorModal::open(QssFxP* unit, QvWidget* parent, const char* startText, QvString* nonDefaultOut,
                                   QvString* fullOut, Observer* observer) {
    if (!unit) return nullptr;
    const intptr_t key = unit->info(QssFxP::kInfoEditorKey);
    if (!key || qvIsErrorResult(key)) return nullptr;
    auto* self = new (std::nothrow) FxEditorModal;
    if (!self) return nullptr;
    ++live;
    self->fxUnit = unit;
    unit->retain();
    self->parent = parent;
    self->sound = parent ? parent->getSoundContext() : nullptr;
    self->startText = startText ? startText : "";
    self->nonDefaultOut = nonDefaultOut;
    self->fullOut = fullOut;
    self->observer = observer;

    QssDialogOpenParams params;
    params.owner = parent;
    params.soundContext = self->sound;
    params.text = self->startText.c_str();
    params.textLength = static_cast<int32_t>(std::strlen(params.text));
    params.callbackContext = self;
    params.onOk = &FxEditorModal::onFinish;
    params.onCancel = &FxEditorModal::onFinish;
    params.onChange = &FxEditorModal::onChange;
    QvDialog* dialog = createFxEditorDialog(reinterpret_cast<const char*>(key), parent, &params);
    if (!dialog || qvIsErrorResult(dialog)) {
        delete self;
        return nullptr;
    }
    self->dialog = dialog;
    return self;
}

FxEditorModal::~FxEditorModal() {
    if (fxUnit) fxUnit->release();
    --live;
}

void FxEditorModal::discard() {
    observer = nullptr;
    dialog = nullptr;
    delete this;
}

void FxEditorModal::onChange(void* context, QvDialog*, intptr_t, const char* nonDefault, const char* full) {
    auto* self = static_cast<FxEditorModal*>(context);
    if (!nonDefault || !full) return;
    // The outputs may be one text: the full text is written last and stays.
    const QvString changed(nonDefault), whole(full);
    if (self->nonDefaultOut) *self->nonDefaultOut = changed;
    if (self->fullOut) *self->fullOut = whole;
    {
        SoundLock lock(self->sound);
        self->fxUnit->setParameters(whole.c_str());
    }
    ++self->applied;
    if (self->observer) self->observer->editorChanged(changed.c_str(), whole.c_str());
}

void FxEditorModal::onFinish(void* context, QvDialog*, intptr_t) {
    auto* self = static_cast<FxEditorModal*>(context);
    if (self->observer) self->observer->editorFinished();
    // The editor's own handler is running: closing only queues its release, so it goes once that has returned.
    if (self->dialog) self->dialog->close();
    self->dialog = nullptr;
    delete self;
}

FxEditorModal* openFxEditorModal(QssFxP* unit, QvWidget* parent, QvString* text) {
    return FxEditorModal::open(unit, parent, text ? text->c_str() : nullptr, text, text);
}
