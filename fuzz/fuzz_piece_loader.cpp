// Feeds arbitrary bytes to the piece loader (share URL, zip, JSON, XML and tab text), then checks that what the
// writers make of the loaded document always loads again, and that the compact form is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/QvContext.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceXml.h"

namespace {

QvContext& context() {
    static QvContext* c = new QvContext("Ravelox");
    return *c;
}

std::string jsonOf(Ombrile_File& document) {
    int length = 0;
    char* text = makePieceJsonText(&document, &length);
    if (!text) abort();
    std::string s(text, static_cast<size_t>(length));
    qvFree(text);
    return s;
}

std::string xmlOf(Ombrile_File& document) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    writePieceXml(&document, stream, false);
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    std::string s(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
    qvFree(bytes);
    stream->close();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Ombrile_File document(&context(), data, static_cast<int>(size));
    std::string json = jsonOf(document);
    Ombrile_File fromJson(&context(), json.data(), static_cast<int>(json.size()));
    if (!fromJson.isOk()) abort();
    if (jsonOf(fromJson) != json) abort();
    std::string xml = xmlOf(document);
    Ombrile_File fromXml(&context(), xml.data(), static_cast<int>(xml.size()));
    if (!fromXml.isOk()) abort();
    return 0;
}
