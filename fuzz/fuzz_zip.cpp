// Opens a byte buffer as an archive, lists it and reads every entry, by its place and by its name.
#include <cstddef>
#include <cstdint>

#include "base/QvStream.h"
#include "base/QvZipFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, static_cast<int>(size));
    if (!stream) return 0;
    if (QvZipFile* zip = QvZipFile::create(nullptr, stream)) {
        TQvElementListWalker<QvZipItem> walker(zip->entries());
        while (const QvZipItem* item = walker.next()) {
            int n = 0;
            if (unsigned char* block = zip->readItem(item, &n)) {
                // The block carries its size and a NUL after it.
                volatile unsigned char last = block[n];
                (void)last;
                qvFree(block);
            }
            if (unsigned char* block = zip->readEntry(item->name.c_str(), &n)) qvFree(block);
        }
        zip->release();
    }
    stream->close();
    return 0;
}
