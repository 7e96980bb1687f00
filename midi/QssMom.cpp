#include "midi/QssMom.h"

#include <atomic>
#include <cstring>

bool QssMom::init(QssContext*, StreamOpenRecord*) {
    return QvBase::init();
}

// ---- QssMomP ----

QssMomP::~QssMomP() {
    if (inner_) inner_->release();
    inner_ = nullptr;
}

bool QssMomP::init(QssContext*, StreamOpenRecord* record) {
    if (!record || !QvBase::init()) return false;
    if (momRecordHasField(record, offsetof(StreamOpenRecord, format) + offsetof(QssStreamAudioFormat, flags), 4)) {
        record->format.size = static_cast<int32_t>(sizeof(QssStreamAudioFormat));
        record->format.flags |= 2;
    }
    QssMomRFactory* factory = createMomRendererFactory(record);
    if (!factory) return false;
    QssMom* renderer = factory->createRenderer(record);
    factory->release();
    if (!renderer || qvIsErrorResult(renderer)) return false;
    inner_ = renderer;
    return true;
}

int QssMomP::sendShortMessage(int32_t message, int32_t time) {
    return inner_->sendShortMessage(message, time);
}
int QssMomP::sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) {
    return inner_->sendMessageBytes(status & 0xFF, data1 & 0xFF, data2 & 0xFF, data3, time);
}
int QssMomP::sendData(intptr_t data, int32_t length, int32_t time) {
    return inner_->sendData(data, length, time);
}
int32_t QssMomP::position() {
    return inner_->position();
}
intptr_t QssMomP::query(int32_t code) {
    return inner_->query(code);
}
intptr_t QssMomP::control(int32_t code, intptr_t value) {
    return inner_->control(code, value);
}
int32_t QssMomP::start() {
    return inner_->start();
}
void QssMomP::reset() {
    inner_->reset();
}
void QssMomP::render(int32_t* buffer, MomBlockInfo* info) {
    inner_->render(buffer, info);
}
intptr_t QssMomP::processBlock(int32_t* buffer, MomBlockInfo* info) {
    return inner_->processBlock(buffer, info);
}
MomEvent* QssMomP::takeEvents(int32_t time, intptr_t unused1, intptr_t unused2) {
    return inner_->takeEvents(time, unused1, unused2);
}
void QssMomP::setTimeScale(int32_t factor) {
    inner_->setTimeScale(factor);
}
void QssMomP::rebaseTimeScale() {
    inner_->rebaseTimeScale();
}
int32_t QssMomP::sendEventChain(const MomEvent* first) {
    return inner_->sendEventChain(first);
}
void QssMomP::freeEventChain(MomEvent* first) {
    inner_->freeEventChain(first);
}
int32_t QssMomP::mapBank(const BankMapEntry* entry) {
    return inner_->mapBank(entry);
}

QssMomP* createMomProxy(QssContext* context, StreamOpenRecord* record) {
    auto* proxy = new (std::nothrow) QssMomP();
    if (!proxy) return nullptr;
    if (!proxy->init(context, record)) {
        delete proxy;
        return nullptr;
    }
    return proxy;
}

// ---- QssMomRFactory ----

namespace {
std::atomic<QssMomRFactory::Builder> gBuilder{nullptr};
}

bool QssMomRFactory::init(void*) {
    return QvBase::init();
}

bool QssMomRFactory::unsupported() {
    qvAssert(false);
    return false;
}

QssMom* QssMomRFactory::createRenderer(StreamOpenRecord* record) {
    Builder build = gBuilder.load(std::memory_order_acquire);
    return build ? build(record) : nullptr;
}

void QssMomRFactory::setBuilder(Builder builder) {
    gBuilder.store(builder, std::memory_order_release);
}
QssMomRFactory::Builder QssMomRFactory::builder() {
    return gBuilder.load(std::memory_order_acquire);
}

QssMomRFactory* createMomRendererFactory(StreamOpenRecord* record) {
    auto* factory = new (std::nothrow) QssMomRFactory();
    if (!factory) return nullptr;
    if (!factory->init(record)) {
        delete factory;
        return nullptr;
    }
    return factory;
}
