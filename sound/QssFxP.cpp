#include "sound/QssFxP.h"

#include <cstring>

#include "base/QvParamString.h"
#include "dsp/GainMix.h"
#include "legacy/EngineNumber.h"

namespace {

constexpr size_t kOpenRecordBytesRead = 40;

int deliverParameter(void* target, int id, const char* value) {
    return static_cast<QssFxP*>(target)->setParameterText(id, value);
}

}  // namespace

QssFxP::~QssFxP() {
    qvFree(work);
    work = nullptr;
}

bool QssFxP::init(const QssFxPOpenRecord* record) {
    format = QssBlockFormat{0, 0, 0, 0, 0, 0};
    qvFree(work);
    work = nullptr;
    workBytes = 0;
    dry = 0;
    wet = kUnity;
    user = nullptr;
    if (record) {
        // The caller's record may be shorter than ours: read only what it says it holds.
        QssFxPOpenRecord copy;
        std::memset(static_cast<void*>(&copy), 0, sizeof(copy));
        size_t n = record->size > 0 ? static_cast<size_t>(record->size) : 0;
        if (n > kOpenRecordBytesRead) n = kOpenRecordBytesRead;
        std::memcpy(&copy, record, n);
        if (n >= offsetof(QssFxPOpenRecord, userData) + sizeof(void*)) user = copy.userData;
        qvAssert(user != nullptr);
    }
    return QvBase::init();
}

bool QssFxP::allocateWork() {
    qvFree(work);
    work = nullptr;
    workBytes = 0;
    if (format.bytes <= 0) return false;
    work = static_cast<int32_t*>(qvMalloc(static_cast<size_t>(format.bytes)));
    if (!work) return false;
    workBytes = format.bytes;
    return true;
}

int QssFxP::configure(const QssBlockFormat* newFormat) {
    if (!newFormat) return QV_ERROR;
    int32_t oldBytes = format.bytes;
    format = *newFormat;
    if (format.bytes != oldBytes || !work) allocateWork();
    return 0;
}

int QssFxP::process(int32_t*, void*) {
    return 0;
}

int QssFxP::setParameter(int id, intptr_t value) {
    if (id == 0)
        dry = fxParamValue(value);
    else if (id == 1)
        wet = fxParamValue(value);
    return 0;
}

int QssFxP::setParameterText(int id, const char* text) {
    return setParameter(id, parseEngineNumber(text, 0));
}

intptr_t QssFxP::info(int code) {
    switch (code) {
        case kInfoDryLevel:
            return dry;
        case kInfoWetLevel:
            return wet;
        case kInfoUserData:
            return reinterpret_cast<intptr_t>(user);
        default:
            return 0;
    }
}

intptr_t QssFxP::queryIndexed(int, int) {
    return 0;
}

int QssFxP::blockSamples() const {
    return format.samples > 0 ? format.samples : 0;
}

int QssFxP::workSamples() const {
    // The dry copy never runs past the work block, whatever samples the format claims.
    int n = blockSamples();
    int cap = workBytes / 4;
    return n < cap ? n : cap;
}

int QssFxP::applyLevels(int32_t* block) {
    if (!block) return 0;
    int n = blockSamples();
    if (wet == 0) {
        if (dry == 0)
            scaleSamples(n, block, 0);
        else if (dry != kUnity)
            scaleSamples(n, block, dry);
        return 0;
    }
    if (dry == 0) {
        scaleSamples(n, block, wet);
        return 1;
    }
    // Without the dry copy's block (its configure ran short of memory, or never ran) the block passes through:
    // making the block here would be the audio thread's allocation.
    if (!work) return 0;
    scaleBlockInto(workSamples(), work, block, dry);
    scaleSamples(n, block, wet);
    return 2;
}

int QssFxP::addDry(int32_t* block) {
    if (block && work) mixAddScaled(workSamples(), block, work, kUnity);
    return 0;
}

int QssFxP::setParameters(const char* text) {
    parseParamString(this, text, deliverParameter);
    return 0;
}

int QssFxP::editParameter(int, const char*) {
    qvAssert(false);
    return 0;
}

void QssFxP::trigger() {
    qvAssert(false);
}

void QssFxP::addInput(const int32_t*, int) {
    qvAssert(false);
}

int QssFxP::setObserverTarget(const void*) {
    qvAssert(false);
    return 0;
}

const char* QssFxP::getDisplayName() {
    const char* name = reinterpret_cast<const char*>(info(kInfoDisplayName));
    return name ? name : "Unknown";
}

bool QssFxP::isObserver() {
    return false;
}

intptr_t QssFxP::queryIndexed(QssFxP* unit, int code, int index) {
    return unit ? unit->queryIndexed(code, index) : 0;
}

int callUnitConfigure(QssFxP* unit, const QssBlockFormat* format) {
    return unit ? unit->configure(format) : QV_ERROR;
}
