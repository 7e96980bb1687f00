#include "synth/RiffReader.h"

#include <cstring>

#include "base/QvByteOrder.h"

uint16_t RiffSource::readU16() {
    uint8_t b[2];
    read(b, 2);
    return readLittleEndian16(b);
}

uint32_t RiffSource::readU32() {
    uint8_t b[4];
    read(b, 4);
    return readLittleEndian32(b);
}

RiffChunkEntry* RiffSource::top(int index) {
    if (index < 0 || index >= depth) return nullptr;
    return &stack[depth - 1 - index];
}

void RiffSource::readHeader(RiffChunkEntry* entry) {
    entry->start = static_cast<uint32_t>(tell());
    entry->id = readU32();
    entry->size = readU32();
    entry->formType = isContainer(entry) ? readU32() : riffFourCc("    ");
}

int RiffSource::descend() {
    const uint64_t position = static_cast<uint32_t>(tell());
    uint64_t limit = dataSize();
    if (depth == 0) {
        if (position != 0) return 1;
    } else {
        const RiffChunkEntry* parent = top(0);
        if (!isContainer(parent)) return 1;
        const uint64_t end = chunkEnd(parent);
        if (position >= end) return 2;
        if (end < limit) limit = end;
    }
    if (depth >= kMaxDepth) return 1;
    // The header itself, and for a container its form type, must fit, and so must the data it declares.
    if (position + 8 > limit) return depth == 0 ? 1 : 2;
    RiffChunkEntry entry;
    readHeader(&entry);
    if ((isContainer(&entry) && entry.size < 4) || chunkEnd(&entry) > limit) {
        seek(static_cast<int32_t>(position));
        return 1;
    }
    stack[depth++] = entry;
    return 0;
}

int RiffSource::ascend() {
    if (depth == 0) return 0;
    uint64_t end = chunkEnd(top(0));
    end += end & 1;
    if (end > dataSize()) end = dataSize();
    seek(static_cast<int32_t>(end));
    --depth;
    return 0;
}

uint32_t RiffSource::remainingInChunk() {
    const RiffChunkEntry* entry = top(0);
    if (!entry) return 0;
    const uint64_t end = chunkEnd(entry);
    const uint64_t position = static_cast<uint32_t>(tell());
    return position < end ? static_cast<uint32_t>(end - position) : 0;
}

int RiffMemory::read(void* buffer, int count) {
    if (count <= 0) return 0;
    const uint32_t available = position < size ? size - position : 0;
    const uint32_t n = static_cast<uint32_t>(count) < available ? static_cast<uint32_t>(count) : available;
    if (n) std::memcpy(buffer, data + position, n);
    if (n < static_cast<uint32_t>(count)) std::memset(static_cast<uint8_t*>(buffer) + n, 0, count - n);
    position += n;
    return static_cast<int>(n);
}

void RiffMemory::skip(int count) {
    const uint64_t p = static_cast<uint64_t>(position) + (count > 0 ? count : 0);
    position = p < size ? static_cast<uint32_t>(p) : size;
}

const uint8_t* RiffMemory::current() {
    return data ? data + position : nullptr;
}

int RiffMemory::seek(int32_t p) {
    position = p < 0 ? 0 : (static_cast<uint32_t>(p) < size ? static_cast<uint32_t>(p) : size);
    return 0;
}

int RiffWaveChunkProcessor::process() {
    if (!source) return 0;
    while (source->descend() == 0) {
        RiffChunkEntry* entry = source->top(0);
        const int depth = source->depthInUse();
        if (entry->id == riffFourCc("fmt "))
            onFormat(entry);
        else if (entry->id == riffFourCc("data"))
            onData(entry);
        else
            onOther(entry);
        // A handler that left chunks open is brought back to the chunk it was given.
        while (source->depthInUse() > depth) source->ascend();
        source->ascend();
    }
    return 0;
}
