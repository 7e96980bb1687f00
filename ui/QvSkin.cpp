#include "ui/QvSkin.h"

#include "base/QvContext.h"
#include "ui/QvGuiAdaptor.h"

QvSkin::QvSkin(QvContext* c) : context(c) {}

QvSkin::~QvSkin() {
    uninstall();
}

void QvSkin::install() {
    if (!context || entry) return;
    // A skin that is already installed holds the registry entry; it gives it up before this one takes the name.
    if (QvSkin* previous = context->getSkin()) previous->uninstall();
    if (QvNda* stale = context->findNamedData(kNamedObject)) {
        // Someone else registered the name: the entry is theirs, so only the value changes hands.
        stale->setValue(this);
        stale->setIntValue(1);
        context->setSkin(this);
        return;
    }
    entry = context->addNamedData(kNamedObject, this, 1);
    context->setSkin(this);
}

void QvSkin::uninstall() {
    if (!context) return;
    if (context->getSkin() == this) context->setSkin(nullptr);
    if (entry) {
        QvNda* e = entry;
        entry = nullptr;
        e->release();
    } else if (QvNda* foreign = context->findNamedData(kNamedObject)) {
        if (foreign->getValue() == this) foreign->setValue(nullptr);
    }
}

intptr_t QvSkin::query(int, intptr_t) {
    return 0;
}

const QvString& QvSkin::getSkinFolder() const {
    static const QvString empty;
    return empty;
}

bool currentGridCellSize(QvGuiAdaptor* adaptor, int* width, int* height) {
    int w = 0, h = 0;
    if (auto* skin = adaptor ? static_cast<QvSkin*>(adaptor->findNamedObject(QvSkin::kNamedObject)) : nullptr) {
        w = qvPtrToInt(skin->query(QV_SKIN_QUERY_CELL_WIDTH, 0));
        h = qvPtrToInt(skin->query(QV_SKIN_QUERY_CELL_HEIGHT, 0));
    }
    if (w <= 0 || h <= 0) w = h = 0;
    if (width) *width = w;
    if (height) *height = h;
    return w > 0;
}
