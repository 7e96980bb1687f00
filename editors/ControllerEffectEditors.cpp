#include "editors/ControllerEffectEditors.h"

#include <cstring>
#include <new>

#include "editors/QssFxDialog_Compressor.h"
#include "editors/QssFxDialog_Delay.h"
#include "editors/QssFxDialog_Envelope.h"
#include "editors/QssFxDialog_Lfo.h"
#include "editors/QssFxDialog_Overdrive.h"
#include "editors/QssFxDialog_Particle.h"
#include "editors/QssFxDialog_Tg.h"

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
    {"QssFxDialog_Lfo", &make<QssFxDialog_Lfo>},
    {"QssFxDialog_Delay", &make<QssFxDialog_Delay>},
    {"QssFxDialog_Compressor", &make<QssFxDialog_Compressor>},
    {"QssFxDialog_Overdrive", &make<QssFxDialog_Overdrive>},
    {"QssFxDialog_Fastreverb", &make<QssFxDialog_Fastreverb>},
    {"QssFxDialog_Particle", &make<QssFxDialog_Particle>},
    {"QssFxDialog_Tg", &make<QssFxDialog_Tg>},
};

}  // namespace

QssFxEditorMaker controllerEffectEditorMaker(const char* className) {
    if (!className) return nullptr;
    for (const Row& row : kMakers)
        if (std::strcmp(row.className, className) == 0) return row.maker;
    return nullptr;
}
