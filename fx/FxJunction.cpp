#include "fx/FxJunction.h"

#include <cstring>

#include "dsp/FixedMath.h"
#include "dsp/GainMix.h"

QssFxMJ::~QssFxMJ() {
    qvFree(sum);
    sum = nullptr;
}

bool QssFxMJ::init(const QssFxPOpenRecord* record) {
    qvFree(sum);
    sum = nullptr;
    sumBytes = 0;
    count = 0;
    return QssFxP::init(record);
}

int QssFxMJ::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    qvFree(sum);
    sum = nullptr;
    sumBytes = 0;
    count = 0;
    if (own.bytes <= 0) return 0;
    // Cleared, so that a junction the network never clears (one made under its long class path,
    // which the network takes for a plain unit) puts silence on the bus, not stale heap bytes.
    sum = static_cast<int32_t*>(qvCalloc(static_cast<size_t>(own.bytes), 1));
    if (!sum) return QV_NO_MEMORY;
    sumBytes = own.bytes;
    return 0;
}

int QssFxMJ::samples() const {
    // Never past the sum block, whatever the format claims.
    int n = own.samples > 0 ? own.samples : 0;
    int cap = sumBytes / 4;
    return n < cap ? n : cap;
}

void QssFxMJ::clear() {
    if (sum) std::memset(sum, 0, static_cast<size_t>(sumBytes));
    count = 0;
}

void QssFxMJ::addInput(const int32_t* source, int gain) {
    if (!sum || !source) return;
    if (count == 0)
        scaleBlockInto(samples(), sum, source, gain);
    else
        mixAddScaled(samples(), sum, source, gain);
    ++count;
}

int QssFxMJ::process(int32_t* block, void*) {
    if (!block) return 0;
    if (sum) {
        std::memcpy(block, sum, static_cast<size_t>(samples()) * 4);
    } else if (own.samples > 0) {
        std::memset(block, 0, static_cast<size_t>(own.samples) * 4);
    }
    return 0;
}

bool QssFxMJC::init(const QssFxPOpenRecord* record) {
    sum = 0;
    count = 0;
    return QssFxP::init(record);
}

int QssFxMJC::configure(const QssBlockFormat* format) {
    if (!format) return QV_ERROR;
    own = *format;
    return 0;
}

void QssFxMJC::clear() {
    sum = 0;
    count = 0;
}

void QssFxMJC::addInput(const int32_t* value, int gain) {
    if (!value) return;
    int32_t v = mulFixed24(*value, gain);
    // Sums wrap in 32 bits like every other 8.24 sum of the engine.
    sum = count == 0 ? v : static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(v));
    ++count;
}

int QssFxMJC::process(int32_t* block, void*) {
    if (block) *block = sum;
    return 0;
}

intptr_t QssFxMJC::info(int code) {
    return code == kInfoParamText ? 1 : 0;
}
