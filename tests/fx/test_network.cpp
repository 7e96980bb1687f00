#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "dsp/NoteRecords.h"
#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"
#include "legacy/EngineNumber.h"

namespace {

constexpr QssBlockFormat kStereo8{24, 44100, 2, 8, 16, 64};

// Records what the network hands it: parameter ids (with values) and process calls, in order.
// A controller fake writes its parameter 7 as its output.
class FakeUnit : public QssFxP {
public:
    explicit FakeUnit(bool isController) : controller(isController) {}
    struct Event {
        int id;  // -1: process
        intptr_t value;
    };
    int process(int32_t* block, void*) override {
        events.push_back({-1, 0});
        if (controller) *block = output;
        return 0;
    }
    int setParameter(int id, intptr_t value) override {
        events.push_back({id, value});
        if (id == 7) output = static_cast<int32_t>(value);
        if (id == 512) noteKey = reinterpret_cast<const QSS_FXSYNTH_NOTEINFO*>(value)->key;
        return QssFxP::setParameter(id, value);
    }
    intptr_t info(int code) override { return code == 6 ? (controller ? 1 : 0) : QssFxP::info(code); }
    std::vector<int32_t> valuesOf(int id) const {
        std::vector<int32_t> out;
        for (const Event& e : events)
            if (e.id == id) out.push_back(static_cast<int32_t>(e.value));
        return out;
    }
    bool controller;
    int32_t output = 0;
    int32_t noteKey = -1;
    std::vector<Event> events;
};

// A network whose "fake" and "c/fake" nodes are FakeUnits; every other path goes to the registry.
class TestNetwork : public QssFxM {
public:
    std::vector<FakeUnit*> fakes;

protected:
    intptr_t createNodeUnit(const char* path, const QssFxPOpenRecord* record) override {
        bool ctrl = std::strcmp(path, "c/fake") == 0;
        if (!ctrl && std::strcmp(path, "fake") != 0) return QssFxM::createNodeUnit(path, record);
        auto* unit = new FakeUnit(ctrl);
        unit->init(record);
        fakes.push_back(unit);
        return reinterpret_cast<intptr_t>(unit);
    }
};

// The record points into the caller's text, which must outlive it.
QssFxPOpenRecord textRecord(const char* text) {
    QssFxPOpenRecord r;
    r.data = text;
    r.dataLength = static_cast<int32_t>(std::strlen(text));
    return r;
}

QssFxM* makeNetwork(const std::string& text) {
    QssFxPOpenRecord r = textRecord(text.c_str());
    intptr_t made = createFxUnit("qss/fx/m/class", &r);
    if (qvIsErrorResult(made) || !made) return nullptr;
    auto* net = dynamic_cast<QssFxM*>(reinterpret_cast<QssFxP*>(made));
    net->configure(&kStereo8);
    return net;
}

TestNetwork* makeTestNetwork(const std::string& text) {
    auto* net = new TestNetwork();
    QssFxPOpenRecord r = textRecord(text.c_str());
    if (!net->init(&r)) {
        delete net;
        return nullptr;
    }
    net->configure(&kStereo8);
    return net;
}

std::vector<int32_t> ramp() {
    std::vector<int32_t> b(16);
    for (int i = 0; i < 16; ++i) b[i] = (i - 7) * 0x123457;
    return b;
}

const char* kAutoPan =
    "<fxm>\n"
    "  <unit t=\"c/lfo\" r=\"c\" p=\"1280=0;1031=0;1028=309;1281=1.;1282=0.;1283=50.;1284=50.;1285=50.;1288=-1.;"
    "1289=1.\"/>\n"
    "  <unit t=\"amplifier\" p=\"1024=1.16;1027=0.;1026=0;1029=0;\" c=\"1#1028,1.\"/>\n"
    "</fxm>\n";

TEST(FxNetwork, TextsWithoutUnitsGiveTheInputNodeOnlyAndPassTheBlock) {
    for (const char* text : {"<fxm></fxm>", "no elements at all", "<fxm><unitx t=\"amplifier\"/><units/></fxm>",
                             "<?xml version=\"1.0\"?><!-- <unit t=\"amplifier\"/> --><fxm/>"}) {
        SCOPED_TRACE(text);
        QssFxM* net = makeNetwork(text);
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->info(QssFxM::kInfoNodeCount), 1);
        std::vector<int32_t> block = ramp();
        EXPECT_EQ(net->process(block.data(), nullptr), -1);
        EXPECT_EQ(block, ramp());
        net->release();
    }
}

TEST(FxNetwork, MalformedTextsFailInit) {
    const char* cases[] = {
        "",                                                            // no text
        "<unit t=\"amplifier\" i=\"0,1.\"/>",                         // i on an audio unit
        "<unit t=\"amplifier\" c=\"0#1024,1.\"/>",                    // c on the first unit
        "<unit t=\"amplifier\"/><unit t=\"amplifier\" c=\"1#1024,1.\"/>",  // c from an audio node
        "<unit t=\"j/c\" i=\"0,1.\"/>",                               // controller junction naming node 0
        "<unit t=\"c/amplifier\"/><unit t=\"j\" i=\"1,1.\"/>",        // audio junction naming a controller
        "<unit t=\"amplifier\"/><unit t=\"j/c\" i=\"1,1.\"/>",        // controller junction naming audio
        "<unit t=\"j\" i=\"1,1.\"/>",                                 // input from a later node
        "<unit t=\"j\" i=\"0\"/>",                                    // input without its gain
        "<unit t=\"c/amplifier\"/><unit t=\"amplifier\" c=\"1,1024,1.\"/>",   // no '#'
        "<unit t=\"c/amplifier\"/><unit t=\"amplifier\" c=\"1#-3,1.\"/>",     // negative parameter
        "<unit t=\"amplifier\" p=\"a>b\"/>",                          // '>' before "/>"
        "<unit p=\"1024=1.;\"/>",                                     // no class path
        "<unit alt=\"amplifier\"/>",                                  // alt is not t
        "<!-- never closed <unit t=\"amplifier\"/>",
        "<?pi never closed",
        "<unit t=\"amplifier\"/> <",                                  // '<' without '>'
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        QssFxPOpenRecord r = textRecord(text);
        EXPECT_EQ(createFxUnit("qss/fx/m/class", &r), QV_ERROR);
    }
    QssFxPOpenRecord none;
    EXPECT_EQ(createFxUnit("qss/fx/m/class", &none), QV_ERROR);
    EXPECT_EQ(createFxUnit("qss/fx/m/class", nullptr), QV_ERROR);
}

TEST(FxNetwork, UnknownClassPathLeavesANodeThatPassesTheBlock) {
    QssFxM* net = makeNetwork("<fxm><unit t=\"no/such/unit\" p=\"1024=2;\"/><unit t=\"j\" i=\"1,1.\"/></fxm>");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->info(QssFxM::kInfoNodeCount), 3);
    EXPECT_EQ(net->info2(QssFxM::kQueryNodeUnit, 1), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(net->info2(QssFxM::kQueryClassPath, 1)), "no/such/unit");
    std::vector<int32_t> block = ramp();
    EXPECT_EQ(net->process(block.data(), nullptr), 0);  // the junction ran and summed the bus after node 1
    EXPECT_EQ(block, ramp());
    net->release();
}

TEST(FxNetwork, JunctionSumsTheInputAndTheAmplifiedBus) {
    for (const char* text : {"<unit t=\"amplifier\" p=\"1024=.5;\"/><unit t=\"j\" i=\"0,1.;1,1.\"/>",
                             "<FXM><UNIT T=\"AMPLIFIER\" P=\"1024=.5;\"/><UNIT TYPE=\"J\" I=\"0,1.;1,1.\"/></FXM>"}) {
        SCOPED_TRACE(text);
        QssFxM* net = makeNetwork(text);
        ASSERT_NE(net, nullptr);
        std::vector<int32_t> block = ramp();
        ASSERT_EQ(net->process(block.data(), nullptr), 0);  // the amplifier ramps to 0.5 here
        for (int pass = 0; pass < 2; ++pass) {
            block = ramp();
            ASSERT_EQ(net->process(block.data(), nullptr), 0);
            std::vector<int32_t> in = ramp();
            for (size_t i = 0; i < in.size(); ++i)
                EXPECT_EQ(block[i], in[i] + static_cast<int32_t>((static_cast<int64_t>(in[i]) * 0x800000) >> 24));
        }
        // Gain 0 on the input tap leaves only the amplified bus.
        QssFxMInputRecord edit;
        edit.junction = 2;
        edit.index = 0;
        edit.gain = 0;
        ASSERT_EQ(net->setParameter(QssFxM::kJunctionInput, reinterpret_cast<intptr_t>(&edit)), 0);
        block = ramp();
        net->process(block.data(), nullptr);
        std::vector<int32_t> in = ramp();
        for (size_t i = 0; i < in.size(); ++i)
            EXPECT_EQ(block[i], static_cast<int32_t>((static_cast<int64_t>(in[i]) * 0x800000) >> 24));
        edit.junction = 1;
        EXPECT_EQ(net->setParameter(QssFxM::kJunctionInput, reinterpret_cast<intptr_t>(&edit)), QV_ERROR);
        EXPECT_EQ(net->setParameter(QssFxM::kJunctionInput, 0), QV_ERROR);
        net->release();
    }
}

TEST(FxNetwork, AutoPanPresetAnswersItsQueries) {
    QssFxM* net = makeNetwork(kAutoPan);
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->info(QssFxM::kInfoNodeCount), 3);

    QssFxMLinkRecord link;
    link.node = 2;
    link.index = 0;
    ASSERT_EQ(net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(&link)), 0);
    EXPECT_EQ(link.source, 1);
    EXPECT_EQ(link.parameter, 1028);
    EXPECT_EQ(link.scale, 0x1000000);
    for (auto [node, index] : {std::pair{2, 1}, {1, 0}, {3, 0}, {-1, 0}}) {
        link.node = node;
        link.index = index;
        EXPECT_EQ(net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(&link)), QV_ERROR);
    }

    // An edit changes what the query answers.
    QssFxMLinkRecord edit;
    edit.target = 2;
    edit.index = 0;
    edit.parameter = 1025;
    edit.scale = 0x800000;
    ASSERT_EQ(net->setParameter(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(&edit)), 0);
    link.node = 2;
    link.index = 0;
    ASSERT_EQ(net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(&link)), 0);
    EXPECT_EQ(link.parameter, 1025);
    EXPECT_EQ(link.scale, 0x800000);

    QssFxMNodeInfo info;
    info.node = 2;
    ASSERT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_NE(info.unit, nullptr);
    EXPECT_STREQ(info.classPath, "amplifier");
    EXPECT_STREQ(info.parameterText, "1024=1.16;1027=0.;1026=0;1029=0;");
    EXPECT_EQ(info.controller, 0);
    EXPECT_EQ(info.controllerLinkCount, 1);
    EXPECT_NE(info.parameterDescription, 0);
    qvFree(info.classPath);
    qvFree(info.parameterText);

    QssFxMNodeInfo input;
    input.node = 0;
    ASSERT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&input)), 0);
    EXPECT_EQ(input.unit, nullptr);
    EXPECT_EQ(input.classPath, nullptr);
    EXPECT_EQ(input.parameterText, nullptr);
    EXPECT_EQ(input.inputCount + input.controllerLinkCount + input.controller, 0);
    input.node = 3;
    EXPECT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&input)), QV_ERROR);
    EXPECT_EQ(net->info2(QssFxM::kQueryNode, 0), QV_ERROR);

    EXPECT_STREQ(reinterpret_cast<const char*>(net->info2(QssFxM::kQueryClassPath, 1)), "c/lfo");
    EXPECT_EQ(net->info2(QssFxM::kQueryClassPath, 3), QV_ERROR);
    EXPECT_EQ(net->queryIndexed(QssFxM::kQueryClassPath, 2), net->info2(QssFxM::kQueryClassPath, 2));

    auto* unit = reinterpret_cast<QssFxP*>(net->info2(QssFxM::kQueryNodeUnit, 2));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getRefCount(), 2);
    unit->release();
    net->release();
}

TEST(FxNetwork, RecordsAreReadAndWrittenOnlyUpToTheirSize) {
    QssFxM* net = makeNetwork(kAutoPan);
    ASSERT_NE(net, nullptr);
    // Room for size, node and index only: the answer must not spill into the guard words.
    int32_t words[7] = {12, 2, 0, -5, -5, -5, -5};
    ASSERT_EQ(net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(words)), 0);
    for (int i = 3; i < 7; ++i) EXPECT_EQ(words[i], -5);
    words[0] = 8;  // too short to name an index
    EXPECT_EQ(net->info2(QssFxM::kControllerLink, reinterpret_cast<intptr_t>(words)), QV_ERROR);

    QssFxMNodeInfo info;
    info.size = static_cast<int32_t>(offsetof(QssFxMNodeInfo, classPath));
    info.node = 2;
    ASSERT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_NE(info.unit, nullptr);
    EXPECT_EQ(info.classPath, nullptr);  // no copy made that the caller could not receive
    net->release();
}

TEST(FxNetwork, WritesTheCanonicalText) {
    const std::pair<const char*, const char*> cases[] = {
        {kAutoPan,
         "<fxm><unit t=\"c/lfo\" r=\"c\" p=\"1280=0;1031=0;1028=309;1281=1.;1282=0.;1283=50.;1284=50.;1285=50.;"
         "1288=-1.;1289=1.\"/><unit t=\"amplifier\" p=\"1024=1.16;1027=0.;1026=0;1029=0;\" c=\"1#1028,1.\"/>"
         "</fxm>\n"},
        {"<FXM><UNIT TYPE=\"C/AMPLIFIER\" C=\"\"/><unit t=\"j/c\" i=\"1,2.;\"/><unit t=\"j\" i=\"0,.5;0,-0.523\"/>"
         "<unit t=\"x\" c=\"2#1290,1.;1#1290,0\"/></FXM>",
         "<fxm><unit t=\"c/amplifier\" r=\"c\"/><unit t=\"j/c\" i=\"1,2.\"/><unit t=\"j\" i=\"0,.5;0,-0.523\"/>"
         "<unit t=\"x\" c=\"2#1290,1.;1#1290,0.\"/></fxm>\n"},
        {"<fxm></fxm>", "<fxm></fxm>\n"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        QssFxM* net = makeNetwork(text);
        ASSERT_NE(net, nullptr);
        QvString written = net->writeText();
        EXPECT_STREQ(written.c_str(), expected);
        // What is written reads back to the same text.
        QssFxM* again = makeNetwork(written.c_str());
        ASSERT_NE(again, nullptr);
        EXPECT_STREQ(again->writeText().c_str(), expected);
        again->release();
        net->release();
    }
}

TEST(FxNetwork, CommentsAndOtherElementsDoNotShiftNodeNumbers) {
    QssFxM* net = makeNetwork(
        "<?xml version=\"1.0\"?><fxm><!-- first --><unit t=\"amplifier\" alt=\"j\" xp=\"1024=.5;\"/>"
        "<other t=\"j\"/><!-- second --><unit t=\"j\" i=\"1,1.\"/></fxm>");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->info(QssFxM::kInfoNodeCount), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(net->info2(QssFxM::kQueryClassPath, 1)), "amplifier");
    QssFxMNodeInfo info;
    info.node = 1;
    ASSERT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(info.parameterText, nullptr);  // xp is not p
    qvFree(info.classPath);
    QssFxMInputRecord in;
    in.node = 2;
    in.index = 0;
    ASSERT_EQ(net->info2(QssFxM::kJunctionInput, reinterpret_cast<intptr_t>(&in)), 0);
    EXPECT_EQ(in.source, 1);
    EXPECT_EQ(in.gain, 0x1000000);
    net->release();
}

TEST(FxNetwork, ControllerSumsReachTheirTargetBeforeItRuns) {
    TestNetwork* net = makeTestNetwork(
        "<unit t=\"c/fake\" p=\"7=.5;\"/><unit t=\"fake\" c=\"1#1290,1.;1#1290,-0.523;1#1291,2.\"/>");
    ASSERT_NE(net, nullptr);
    FakeUnit* target = net->fakes[1];
    target->events.clear();
    std::vector<int32_t> block = ramp();
    for (int pass = 0; pass < 2; ++pass) net->process(block.data(), nullptr);
    const int32_t v = 0x800000;
    const int32_t expected = v + static_cast<int32_t>((static_cast<int64_t>(v) * parseEngineNumber("-0.523", 1)) >> 24);
    // Per block: one sum per distinct id in order of first appearance, then process; the sums
    // start from 0 again in every block.
    ASSERT_EQ(target->events.size(), 6u);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(target->events[pass * 3].id, 1290);
        EXPECT_EQ(target->events[pass * 3].value, expected);
        EXPECT_EQ(target->events[pass * 3 + 1].id, 1291);
        EXPECT_EQ(target->events[pass * 3 + 1].value, 0x1000000);
        EXPECT_EQ(target->events[pass * 3 + 2].id, -1);
    }
    delete net;
}

TEST(FxNetwork, ControllerJunctionSumsItsControllers) {
    TestNetwork* net = makeTestNetwork(
        "<unit t=\"c/fake\" p=\"7=.25;\"/><unit t=\"c/fake\" p=\"7=.5;\"/><unit t=\"j/c\" i=\"1,1.;2,1.\"/>"
        "<unit t=\"fake\" c=\"3#1300,1.\"/>");
    ASSERT_NE(net, nullptr);
    std::vector<int32_t> block = ramp();
    net->process(block.data(), nullptr);
    net->process(block.data(), nullptr);
    EXPECT_EQ(net->fakes[2]->valuesOf(1300), (std::vector<int32_t>{0xC00000, 0xC00000}));
    delete net;
}

TEST(FxNetwork, CallsReachEveryUnit) {
    TestNetwork* net = makeTestNetwork("<unit t=\"c/fake\"/><unit t=\"nosuch\"/><unit t=\"fake\"/>");
    ASSERT_NE(net, nullptr);
    ASSERT_EQ(net->fakes.size(), 2u);

    QSS_FXSYNTH_NOTEINFO note;
    note.key = 60;
    ASSERT_EQ(net->setParameter(QssFxM::kNoteOn, reinterpret_cast<intptr_t>(&note)), 0);
    for (FakeUnit* f : net->fakes) {
        EXPECT_EQ(f->noteKey, 60);
        ASSERT_EQ(f->valuesOf(512).size(), 1u);
        EXPECT_NE(f->events.back().value, reinterpret_cast<intptr_t>(&note));  // a copy, not the caller's
    }
    EXPECT_EQ(net->fakes[0]->events.back().value, net->fakes[1]->events.back().value);
    EXPECT_EQ(net->setParameter(QssFxM::kNoteOff, 0), QV_ERROR);
    EXPECT_EQ(net->fakes[0]->valuesOf(513).size(), 0u);

    ASSERT_EQ(net->setParameter(1, 0x400000), 0);
    for (FakeUnit* f : net->fakes) EXPECT_EQ(f->wetLevel(), 0x400000);

    QssFxMUnitRecord call;
    call.node = 3;
    call.code = 1500;
    call.value = 77;
    ASSERT_EQ(net->setParameter(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&call)), 0);
    EXPECT_EQ(net->fakes[1]->valuesOf(1500), std::vector<int32_t>{77});
    EXPECT_EQ(net->fakes[0]->valuesOf(1500).size(), 0u);
    call.node = 2;  // no unit
    EXPECT_EQ(net->setParameter(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&call)), 0);
    call.node = 4;
    EXPECT_EQ(net->setParameter(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&call)), QV_ERROR);

    QssFxMUnitRecord query;
    query.node = 1;
    query.code = 6;
    EXPECT_EQ(net->info2(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&query)), 1);
    query.node = 3;
    EXPECT_EQ(net->info2(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&query)), 0);
    query.node = 9;
    EXPECT_EQ(net->info2(QssFxM::kUnitCall, reinterpret_cast<intptr_t>(&query)), QV_ERROR);
    delete net;
}

TEST(FxNetwork, EditParameterAppliesTheTextAndKeepsIt) {
    QssFxM* net = makeNetwork("<unit t=\"nosuch\"/><unit t=\"amplifier\"/>");
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->editParameter(1, "1024=.5;"), 0);
    EXPECT_EQ(net->editParameter(2, "1024=.5;"), 0);
    EXPECT_EQ(net->editParameter(3, "1024=.5;"), QV_ERROR);
    for (int node : {1, 2}) {
        QssFxMNodeInfo info;
        info.node = node;
        ASSERT_EQ(net->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)), 0);
        EXPECT_STREQ(info.parameterText, "1024=.5;");
        qvFree(info.classPath);
        qvFree(info.parameterText);
    }
    // The amplifier took the new gain: after its ramp block it halves.
    std::vector<int32_t> block = ramp();
    net->process(block.data(), nullptr);
    block = ramp();
    net->process(block.data(), nullptr);
    EXPECT_EQ(block[0], static_cast<int32_t>((static_cast<int64_t>(ramp()[0]) * 0x800000) >> 24));
    net->release();
}

}  // namespace
