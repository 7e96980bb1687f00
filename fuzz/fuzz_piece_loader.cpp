// Feeds arbitrary bytes to the piece loader (share URL, zip, JSON, XML and tab text), then checks that what the
// writers make of the loaded document always loads again, and that the compact form is stable. Most inputs load
// a document met before (the default piece above all): the documents checked are remembered by their JSON text,
// so that the XML form and the reloads are made once per distinct document rather than once per input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <unordered_set>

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
    // The JSON form holds the whole document, so equal texts are the same document.
    static std::unordered_set<size_t> checked;
    const size_t key = std::hash<std::string>()(json);
    if (checked.count(key)) return 0;
    if (checked.size() > 100000) checked.clear();
    checked.insert(key);
    Ombrile_File fromJson(&context(), json.data(), static_cast<int>(json.size()));
    if (!fromJson.isOk()) abort();
    if (jsonOf(fromJson) != json) abort();
    std::string xml = xmlOf(document);
    Ombrile_File fromXml(&context(), xml.data(), static_cast<int>(xml.size()));
    if (!fromXml.isOk()) abort();
    return 0;
}
