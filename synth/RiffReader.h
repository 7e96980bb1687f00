#pragma once
// A walker over RIFF data held in memory: a source reads little-endian words and keeps the stack of
// chunks it has entered; processors walk the children of the current chunk.

#include <cstdint>

constexpr uint32_t riffFourCc(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

struct RiffChunkEntry {
    uint32_t start = 0;  // position of the chunk header
    uint32_t id = 0;
    uint32_t size = 0;  // data size as stored
    uint32_t formType = 0;  // four spaces for chunks that are not containers
};

class RiffSource {
public:
    static constexpr int kMaxDepth = 128;

    virtual ~RiffSource() = default;
    // Copies up to count bytes from the position and advances; bytes past the data read as 0.
    // Returns the bytes that came from the data.
    virtual int read(void* buffer, int count) = 0;
    virtual void skip(int count) = 0;
    virtual int32_t tell() = 0;
    virtual const uint8_t* current() = 0;
    virtual const uint8_t* base() = 0;
    virtual int seek(int32_t position) = 0;
    // Bytes of data the source holds.
    virtual uint32_t dataSize() = 0;

    uint16_t readU16();
    uint32_t readU32();

    // The entry index levels below the innermost open chunk (0 = innermost); null when there are fewer.
    RiffChunkEntry* top(int index = 0);
    int depthInUse() const { return depth; }
    static uint64_t chunkEnd(const RiffChunkEntry* entry) {
        return static_cast<uint64_t>(entry->start) + entry->size + 8;
    }
    static bool isList(const RiffChunkEntry* entry) { return entry->id == riffFourCc("LIST"); }
    static bool isRiff(const RiffChunkEntry* entry) { return entry->id == riffFourCc("RIFF"); }
    static bool isContainer(const RiffChunkEntry* entry) { return isList(entry) || isRiff(entry); }
    void readHeader(RiffChunkEntry* entry);

    // 0: entered the next chunk; 1: no chunk can start here (also for a chunk that would reach past its
    // container or the data, and past the stack's depth); 2: the open container is used up.
    int descend();
    // Seeks past the innermost open chunk (to an even position) and closes it.
    int ascend();

    // Bytes of the innermost open chunk's data from the position on (0 outside any chunk).
    uint32_t remainingInChunk();

private:
    RiffChunkEntry stack[kMaxDepth];
    int depth = 0;
};

class RiffMemory : public RiffSource {
public:
    RiffMemory(const void* data, uint32_t size) : data(static_cast<const uint8_t*>(data)), size(data ? size : 0) {}

    int read(void* buffer, int count) override;
    void skip(int count) override;
    int32_t tell() override { return static_cast<int32_t>(position); }
    const uint8_t* current() override;
    const uint8_t* base() override { return data; }
    int seek(int32_t position) override;
    uint32_t dataSize() override { return size; }

private:
    const uint8_t* data;
    uint32_t size;
    uint32_t position = 0;
};

class RiffChunkProcessor {
public:
    virtual ~RiffChunkProcessor() = default;
    void setSource(RiffSource* s) { source = s; }
    RiffSource* getSource() const { return source; }
    // Walks the children of the current chunk; 0 or a status.
    virtual int process() { return 0; }

protected:
    RiffSource* source = nullptr;
};

// The walker of a wave: "fmt " and "data" chunks, anything else to onOther.
class RiffWaveChunkProcessor : public RiffChunkProcessor {
public:
    int process() override;
    virtual int onFormat(RiffChunkEntry*) { return 0; }
    virtual int onData(RiffChunkEntry*) { return 0; }
    virtual int onOther(RiffChunkEntry*) { return 0; }
};
