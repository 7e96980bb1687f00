#include "midi/QssMomRLive.h"

bool QssMomRLive::init(QssContext* context, StreamOpenRecord* record) {
    if (!QssMomR::init(context, record)) return false;
    return ring.reset(kCapacity);
}

int QssMomRLive::push(uint32_t word, int32_t time) {
    const int32_t length = messageLength(word);
    if (length > 3) return QssMomR::sendShortMessage(static_cast<int32_t>(word), time);
    Message m;
    m.time = time;
    m.length = length;
    m.word = word & lengthMask(length);
    m.upper = word & ~lengthMask(length);
    if (ring.push(m)) return 0;
    dropped.fetch_add(1, std::memory_order_relaxed);
    return -1;
}

int QssMomRLive::sendShortMessage(int32_t message, int32_t time) {
    return push(static_cast<uint32_t>(message), time);
}

int QssMomRLive::sendMessageBytes(int status, int data1, int data2, int32_t data3, int32_t time) {
    const uint32_t word = static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
                          ((static_cast<uint32_t>(data2) << 16) & 0x00FFFFFFu) | (static_cast<uint32_t>(data3) << 24);
    return push(word, time);
}

intptr_t QssMomRLive::query(int32_t code) {
    const intptr_t base = QssMomR::query(code);
    return code == 0 ? base + static_cast<intptr_t>(ring.size()) : base;
}

QssMomRLive* createLiveRenderer(QssContext* context) {
    auto* renderer = new (std::nothrow) QssMomRLive();
    if (!renderer) return nullptr;
    if (!renderer->init(context, nullptr)) {
        delete renderer;
        return nullptr;
    }
    return renderer;
}
