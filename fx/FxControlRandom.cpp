#include "fx/FxControlRandom.h"

bool QssFxPCRandom::init(const QssFxPOpenRecord* record) {
    own = QssBlockFormat{0, 0, 0, 0, 0, 0};
    return QssFxP::init(record);
}

int QssFxPCRandom::configure(const QssBlockFormat* f) {
    if (f) own = *f;
    return 0;
}

int QssFxPCRandom::process(int32_t* block, void*) {
    if (block) block[0] = static_cast<int32_t>(random.next() & 0xFFFFFF);
    return 0;
}

intptr_t QssFxPCRandom::info(int code) {
    switch (code) {
        case kInfoParamText:
            return 1;
        case kInfoDisplayName:
            return reinterpret_cast<intptr_t>("Control: Random");
        default:
            return QssFxP::info(code);
    }
}
