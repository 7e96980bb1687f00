#include "base/QvFileReads.h"

#include <atomic>

#include "base/QvAudioThreadGuard.h"

namespace {
size_t libraryRead(void* buffer, size_t bytes, FILE* file) {
    return std::fread(buffer, 1, bytes, file);
}
std::atomic<QvFileReader> reader{&libraryRead};
}  // namespace

void qvSetFileReader(QvFileReader r) {
    reader.store(r ? r : &libraryRead, std::memory_order_release);
}

size_t qvFileRead(void* buffer, size_t bytes, FILE* file) {
    qvCountAudioThreadFileRead();
    return reader.load(std::memory_order_acquire)(buffer, bytes, file);
}
