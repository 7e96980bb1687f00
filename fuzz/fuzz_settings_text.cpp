// Drives the settings-document reader of synth-layer pieces (sample text, DLS load items, effects and fxms
// elements) with arbitrary text, then writes the model back out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/QvStream.h"
#include "midi/QssMomR.h"
#include "synth/QvSampleSynthModel.h"

namespace {

class Sink : public QssMomR {
public:
    intptr_t control(int32_t, intptr_t) override { return 0; }
    int32_t mapBank(const BankMapEntry*) override { return 0; }
};

void addNode(QssMomFileNodeCollection* files, const char* name, const std::vector<unsigned char>& bytes) {
    auto* node = new QssMomFileNode(nullptr);
    node->setName(name);
    node->setType(fileNodeTypeOfName(name));
    void* copy = qvMalloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    node->setData(copy, static_cast<int32_t>(bytes.size()), true);
    files->add(node);
}

std::vector<unsigned char> wav() {
    std::vector<unsigned char> w = {'R', 'I', 'F', 'F', 0x44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16,  0,   0,   0,   1,    0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                                    2,   0,   16,  0,   'd',  'a', 't', 'a', 32, 0, 0, 0};
    for (int i = 0; i < 32; ++i) w.push_back(static_cast<unsigned char>(i * 37));
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    Sink sink;
    sink.init();
    QvSampleSynthModel model(nullptr);
    model.setRenderer(&sink);
    addNode(model.files(), "a.wav", wav());
    addNode(model.files(), "b.dls", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'D', 'L', 'S', ' '});
    model.readSettingsText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    QvStream_ReadWrite_Memory* out = newMemoryStream(0);
    model.samples().writeSampleText(out);
    out->close();
    QvString document;
    model.buildSettingsText(nullptr, document);
    model.setRenderer(nullptr);
    return 0;
}
