// Every effect unit of the registry runs inside an fxm network as it runs on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fx/EffectFixture.h"

namespace {

QssFxP* make(const char* path, QssContext* sound, const std::string* text = nullptr) {
    QssFxPOpenRecord record;
    record.userData = sound;
    if (text) {
        record.data = text->c_str();
        record.dataLength = static_cast<int32_t>(text->size());
    }
    const intptr_t made = createFxUnit(path, &record);
    return made == 0 || qvIsErrorResult(made) ? nullptr : reinterpret_cast<QssFxP*>(made);
}

TEST(EffectsInNetworks, NodesRunTheirUnitWithItsParameterText) {
    struct Case {
        const char* type;
        const char* text;
    } cases[] = {
        {"filter", "1025=469;1026=3200;1027=265;1028=1100;1029=2020;1030=3;1031=1;1032=0;1033=1;0=.2;1=1."},
        {"equaliser", "1024=1;1028=1;1026=.03125;1027=0.;1050=-14.;1051=-14.;1052=-12.5;1053=-7.;1059=3.;"},
        {"mom", "1050=6.;1055=-6.;"},
        {"distortion", "1024=.04;1025=.92;1026=.56;0=.09;1=.57"},
        {"overdrive", "1024=98.;0=0.;1=1."},
        {"compressor", "1024=0;1025=.022;1026=.344;1027=2.6;1028=-20.;1029=-2.;1030=6.4;1031=6.4"},
    };
    const QssBlockFormat format = blockFormat(44100, 2, 128);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        QssContext sound;
        const std::string fxm = std::string("<fxm><unit t=\"") + c.type + "\" p=\"" + c.text + "\"/></fxm>";
        QssFxP* net = make("qss/fx/m/class", &sound, &fxm);
        QssFxP* unit = make(c.type, &sound);
        ASSERT_NE(net, nullptr);
        ASSERT_NE(unit, nullptr);
        unit->setParameters(c.text);
        ASSERT_EQ(net->configure(&format), 0);
        ASSERT_EQ(unit->configure(&format), 0);
        for (int block = 0; block < 3; ++block) {
            const auto x = noise(format.samples, kOne / 2, 99u + static_cast<uint32_t>(block));
            std::vector<int32_t> viaNet(x), direct(x);
            net->process(viaNet.data(), nullptr);
            unit->process(direct.data(), nullptr);
            EXPECT_EQ(viaNet, direct) << block;
            EXPECT_NE(viaNet, x) << block;
        }
        net->release();
        unit->release();
    }
}

}  // namespace
