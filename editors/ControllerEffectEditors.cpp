#include "editors/ControllerEffectEditors.h"

#include <cstring>
#include <new>

#include "editors/QssFxDialog_Envelope.h"

namespace {

template <typename Editor>
QssFxEditor* make(QvHostSurface* surface) {
    return new (std::nothrow) Editor(surface);
}

struct Row {
    const char* className;
    QssFxEditorMaker maker;
};
const Row kMakers[] = {
    {"QssFxDialog_Envelope", &make<QssFxDialog_Envelope>},
};

}  // namespace

QssFxEditorMaker controllerEffectEditorMaker(const char* className) {
    if (!className) return nullptr;
    for (const Row& row : kMakers)
        if (std::strcmp(row.className, className) == 0) return row.maker;
    return nullptr;
}
