// Feeds arbitrary bytes to the piece loader (share URL, zip, JSON, XML and tab text), then checks that what the
// writers make of the loaded document always loads again, and that the compact form is stable. Most inputs load
// a document met before (the default piece above all): the documents checked are remembered by a key of what
// they hold, so that the writing and the reloads are done once per distinct document rather than once per input,
// and the largest documents are checked in a share that keeps the cost per input bounded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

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

// A written form of a document, as the writers hand it over. Documents of many instances are written as
// megabytes: each is loaded from where the writer left it rather than copied first.
struct Written {
    std::unique_ptr<char, void (*)(void*)> bytes{nullptr, qvFree};
    int size = 0;
    std::string_view text() const { return {bytes.get(), static_cast<size_t>(size)}; }
};

Written jsonOf(Ombrile_File& document) {
    Written written;
    written.bytes.reset(makePieceJsonText(&document, &written.size));
    if (!written.bytes) abort();
    return written;
}

Written xmlOf(Ombrile_File& document) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    writePieceXml(&document, stream, false);
    Written written;
    written.bytes.reset(reinterpret_cast<char*>(stream->contents(&written.size)));
    stream->close();
    if (!written.bytes) abort();
    return written;
}

// A key of everything the writers write: every instance's name and every parameter's value as they write it, in
// order. It also counts the parameters, which is what writing and reloading the document costs.
struct DocumentKey {
    size_t key = 0;
    size_t parameters = 0;
};

DocumentKey documentKey(Ombrile_File& document) {
    DocumentKey result;
    size_t& key = result.key;
    auto mix = [&key](size_t h) { key = (key ^ h) * 0x100000001b3ull + 0x9e3779b9u; };
    std::hash<std::string_view> hash;
    char buffer[kPieceValueFormatBufferSize];
    TQvElementListWalker<Ombrile_File_Object> objects(document.getObjects());
    while (Ombrile_File_Object* object = objects.next()) {
        mix(static_cast<size_t>(object->instanceCount()));
        TQvElementListWalker<Ombrile_File_ObjectInstance> instances(object->getInstances());
        while (Ombrile_File_ObjectInstance* instance = instances.next()) {
            mix(hash(instance->getName()));
            result.parameters += static_cast<size_t>(instance->parameterCount());
            for (Ombrile_File_Parameter& parameter : instance->parameters()) {
                Ombrile_File_ParameterInstance* value = parameter.firstValue();
                if (!value) {
                    mix(1);
                } else if (value->writesRowDefault()) {
                    // Nearly every value: the walk's order tells the rows apart.
                    mix(2);
                } else {
                    mix(hash(pieceValueTextForWriting(value, buffer)));
                }
            }
        }
    }
    return result;
}

// A 4 KB input can hold some 80 voices of 140 parameters each, which the layout writer makes a megabyte of text
// and both readers rebuild in full. Every document up to this many parameters (seven voices, several times the
// default piece) is checked; of the bigger ones a share that shrinks as they grow, so that checking an input
// costs at most about what checking a seven-voice document does. The key picks them: whether a document is
// checked follows from its content alone, and an input that failed fails again when it is replayed.
constexpr size_t kAlwaysCheckedParameters = 1024;

bool checkedForItsSize(const DocumentKey& document) {
    if (document.parameters <= kAlwaysCheckedParameters) return true;
    size_t share = (document.parameters + kAlwaysCheckedParameters - 1) / kAlwaysCheckedParameters;
    // The low bits of the key place it in the table of documents met; these are independent of them.
    return (document.key >> 32) % share == 0;
}

// True the first time a key is met. Open addressing over a fixed table; when it fills up it starts afresh, which
// only means some documents are checked again.
bool firstCheckOf(size_t key) {
    constexpr size_t kSlots = size_t{1} << 18;
    static size_t* slots = new size_t[kSlots]();
    static size_t used = 0;
    if (key == 0) key = 1;  // 0 marks an empty slot
    if (used > kSlots / 2) {
        std::fill(slots, slots + kSlots, size_t{0});
        used = 0;
    }
    for (size_t i = key & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
        if (slots[i] == key) return false;
        if (slots[i] == 0) {
            slots[i] = key;
            ++used;
            return true;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    Ombrile_File document(&context(), data, static_cast<int>(size));
    // The set is a fixed table made once: an input that grew it would leave more allocations than frees, and
    // libFuzzer runs every such input a second time to look for a leak.
    DocumentKey key = documentKey(document);
    if (!firstCheckOf(key.key) || !checkedForItsSize(key)) return 0;
    Written json = jsonOf(document);
    Ombrile_File fromJson(&context(), json.bytes.get(), json.size);
    if (!fromJson.isOk()) abort();
    if (jsonOf(fromJson).text() != json.text()) abort();
    Written xml = xmlOf(document);
    Ombrile_File fromXml(&context(), xml.bytes.get(), xml.size);
    if (!fromXml.isOk()) abort();
    return 0;
}
