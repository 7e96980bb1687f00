// Reads arbitrary bytes as an fxm network text and as an fxms network-set text, then runs what
// was built for a block and asks the network its queries.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"

namespace {

constexpr QssBlockFormat kFormat{24, 44100, 2, 16, 32, 128};

void exercise(QssFxP* unit) {
    unit->configure(&kFormat);
    std::vector<int32_t> block(32, 0x100000);
    for (int pass = 0; pass < 2; ++pass) unit->process(block.data(), nullptr);
    auto* net = dynamic_cast<QssFxM*>(unit);
    if (!net) return;
    const int nodes = net->nodeCount();
    for (int n = 0; n < nodes; ++n) {
        QssFxMNodeInfo info;
        info.node = n;
        if (net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)) == 0) {
            qvFree(info.classPath);
            qvFree(info.parameterText);
            for (int i = 0; i < info.inputCount; ++i) {
                QssFxMInputRecord in;
                in.node = n;
                in.index = i;
                if (net->info2(QssFxM::kJunctionInput, reinterpret_cast<intptr_t>(&in)) != 0) abort();
            }
            for (int i = 0; i < info.controllerLinkCount; ++i) {
                QssFxMLinkRecord link;
                link.node = n;
                link.index = i;
                if (net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(&link)) != 0) abort();
                if (link.source < 1 || link.source >= n) abort();
            }
        }
    }
}

void readAs(const char* path, const char* text, size_t size) {
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = static_cast<int32_t>(size);
    intptr_t made = createFxUnit(path, &record);
    if (!made || qvIsErrorResult(made)) return;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    exercise(unit);
    unit->release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    // An exact-size block without terminator, so that reading past the text is caught.
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size) std::memcpy(block.get(), data, size);
    readAs("qss/fx/m/class", block.get(), size);
    readAs("qss/fx/m/s/class", block.get(), size);
    return 0;
}
