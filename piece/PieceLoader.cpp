#include "piece/PieceLoader.h"

#include <cstring>
#include <string>

#include "base/QvBase64.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "piece/LegacyImport.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceDetails.h"
#include "piece/PieceJson.h"
#include "piece/PieceXml.h"

namespace {

bool contains(const unsigned char* data, int length, const char* pattern) {
    size_t n = std::strlen(pattern);
    if (length < 0 || static_cast<size_t>(length) < n) return false;
    const unsigned char* last = data + (static_cast<size_t>(length) - n);
    for (const unsigned char* p = data; p <= last; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, pattern[0], static_cast<size_t>(last - p) + 1));
        if (!p) return false;
        if (std::memcmp(p, pattern, n) == 0) return true;
    }
    return false;
}

bool containsNoCase(const char* text, const char* pattern) {
    size_t n = std::strlen(pattern);
    for (const char* p = text; *p; ++p) {
        if (qvStrnicmp(p, pattern, static_cast<int>(n)) == 0) return true;
    }
    return false;
}

// The first entry whose name holds ".ombrile", read whole into *out (qvFree); -1 when there is none or it
// cannot be read, or when it is larger than any piece may be.
int readZippedPiece(Ombrile_File* document, const unsigned char* data, int length, unsigned char** out, int* size) {
    QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, length);
    if (!stream) return -1;
    int result = -1;
    QvZipFile* zip = QvZipFile::create(document->getContext(), stream);
    if (zip) {
        if (zip->entryCount() > 0) {
            TQvElementListWalker<QvZipItem> walker(zip->entries());
            while (QvZipItem* item = walker.next()) {
                if (!containsNoCase(item->name.c_str(), ".ombrile")) continue;
                if (item->size >= 0 && item->size <= kPieceLoaderMaxDataBytes) {
                    *out = zip->readItem(item, size);
                    if (*out && *size > kPieceLoaderMaxDataBytes) {
                        qvFree(*out);
                        *out = nullptr;
                    }
                    if (*out) result = 0;
                }
                break;
            }
        }
        delete zip;
    }
    stream->close();
    return result;
}

}  // namespace

int loadPiece(Ombrile_File* document, const void* dataIn, int length) {
    if (!dataIn || !document) return 0;
    const unsigned char* data = static_cast<const unsigned char*>(dataIn);
    if (length <= 3 || data[0] == 0) return 0;

    QvMemoryBuffer decodedUrl;
    const char* prefix = pieceShareUrlPrefix();
    int prefixLength = static_cast<int>(std::strlen(prefix));
    if (length >= prefixLength && std::memcmp(data, prefix, static_cast<size_t>(prefixLength)) == 0) {
        // Base64 of the largest acceptable piece, with room for a "%0A" after every 76 characters: anything
        // longer cannot decode to an acceptable size, so it is refused before a byte is decoded.
        const int64_t maxText = (kPieceLoaderMaxDataBytes + 2) / 3 * 4 / 76 * 79 + 1024;
        if (length - prefixLength > maxText) return -1;
        // The decoder reads a NUL-terminated text; the data need not have a NUL where the URL ends.
        std::string text(reinterpret_cast<const char*>(data) + prefixLength,
                         static_cast<size_t>(length - prefixLength));
        if (base64DecodeUrlText(text.c_str(), decodedUrl) != 0) return -1;
        if (decodedUrl.size() <= 3 || decodedUrl.size() > kPieceLoaderMaxDataBytes || !decodedUrl.data()) return -1;
        data = decodedUrl.data();
        length = decodedUrl.size();
    }

    unsigned char* entry = nullptr;
    if (length >= 2 && data[0] == 'P' && data[1] == 'K') {
        int size = 0;
        if (readZippedPiece(document, data, length, &entry, &size) != 0) return -1;
        data = entry;
        length = size;
    }
    QvMemoryBuffer entryHolder(entry, length, entry != nullptr);

    const char* text = reinterpret_cast<const char*>(data);
    if (length >= 5 && std::memcmp(data, "{\"n\":", 5) == 0) {
        Ombrile_JsonParser parser(document, text, length);
        return parser.isOk() ? 0 : -1;
    }
    if (isLegacyPieceText(data, length)) return importUzdFile(document, data, length);
    if (contains(data, length, "<?xml")) return readPieceXml(document, text, length);
    if (length > 0 && std::memchr(data, '\t', static_cast<size_t>(length)))
        return readPieceDetailsText(document, text, length);
    return -1;
}
