#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SynthFixtures.h"
#include "base/QvContext.h"
#include "base/QvThread.h"
#include "fx/FxAdaptorAom.h"
#include "fx/FxAmplifier.h"
#include "fx/FxNetwork.h"
#include "midi/QssMom.h"
#include "midi/QssMomMidifile.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "sound/QssWaveServer.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomRSoftDls1.h"
#include "synth/SynthEngine.h"
#include "synth/SynthLineFx.h"
#include "synth/SynthFxQueue.h"
#include "tests/AudioThreadGuard.h"
#include "tests/midi/MidiFileBuilder.h"
#include "tests/sound/RecordingTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A documents folder that may hold its own General MIDI bank files, which the file system finds before the
// built-in core data.
class GmFolder {
public:
    void write(const char* name, const std::vector<uint8_t>& bytes) const {
        const fs::path dir = fs::path(documents.path) / "quorvane/ravelox/data";
        fs::create_directories(dir);
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    }
    void write(const char* name, const std::string& text) const { write(name, std::vector<uint8_t>(text.begin(), text.end())); }
    void clear() const { fs::remove_all(fs::path(documents.path) / "quorvane"); }
    recording_test::TempDocuments documents;
};

struct Releaser {
    void operator()(QvBase* b) const {
        if (b) b->release();
    }
};
using ProxyPtr = std::unique_ptr<QssMomP, Releaser>;

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        installGmRendererFactory();
        folder.write("qv_gm.dls", synthfix::fixtureBankBytes());
        folder.write("qv_gm.xml", std::string("<data r=\"0\" g=\"0\"></data>"));
    }
    void start() { ASSERT_TRUE(sound.init(&base)); }
    StreamOpenRecord record(int blockFrames = 441) {
        StreamOpenRecord r{};
        r.size = sizeof(r);
        r.mode = 1;
        r.format.size = sizeof(r.format);
        r.format.sampleRate = 44100;
        r.format.blockFrames = blockFrames;
        r.soundContext = &sound;
        return r;
    }
    ProxyPtr proxy(StreamOpenRecord r) { return ProxyPtr(createMomProxy(&sound, &r)); }
    ProxyPtr proxy() { return proxy(record()); }
    static QssMomRSoftDls1* dls(QssMomP* p) { return dynamic_cast<QssMomRSoftDls1*>(p->inner()); }
    static ZSynthEngine& engineOf(QssMomP* p) { return *dls(p)->synthEngine(); }
    static std::vector<int32_t> block(QssMomP* p, int frames = 441) {
        std::vector<int32_t> out(static_cast<size_t>(frames) * 2, 0);
        p->processBlock(out.data(), nullptr);
        return out;
    }
    static bool silent(const std::vector<int32_t>& b) {
        for (int32_t v : b)
            if (v != 0) return false;
        return true;
    }
    static void sendMarker(QssMom* m, const std::string& text, int32_t time = 0) {
        std::vector<uint8_t> bytes = {0xFF, 0x06};
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        ASSERT_EQ(m->sendData(reinterpret_cast<intptr_t>(bytes.data()), static_cast<int32_t>(bytes.size()), time), 0);
    }

    GmFolder folder;
    QvContext base{"Ravelox"};
    QssContext sound;
};

// The amplifier that a line's network holds as its first unit, configured for a short block; null without one.
QssFxPAmplifier* firstAmplifier(ZSynthEngine& e, int line) {
    const auto* net = dynamic_cast<QssFxM*>(e.lineNetworkOf(line));
    auto* amp = net && net->nodeCount() >= 2 ? dynamic_cast<QssFxPAmplifier*>(net->node(1)->unit) : nullptr;
    const QssBlockFormat f{24, 44100, 1, 4, 4, 16};
    if (amp) amp->configure(&f);
    return amp;
}
// The gain that amplifier reaches over a block of full scale; -1 without one.
int32_t firstAmplifierGain(ZSynthEngine& e, int line) {
    QssFxPAmplifier* amp = firstAmplifier(e, line);
    if (!amp) return -1;
    int32_t samples[4] = {0x1000000, 0x1000000, 0x1000000, 0x1000000};
    amp->process(samples, nullptr);
    return amp->previousGain();
}

int32_t effectsResult(ZSynthEngine& e, const std::string& text) {
    return synthSetEffectsText(e, text.data(), static_cast<int>(text.size()));
}
int32_t setResult(ZSynthEngine& e, const std::string& text) {
    return synthSetLineSetText(e, text.data(), static_cast<int>(text.size()));
}

}  // namespace

TEST_F(Renderer, TwoProxiesShareTheBankLoadedOnce) {
    start();
    ProxyPtr a = proxy();
    ASSERT_TRUE(a);
    QssMomDls* bank = sound.gmBank;
    void* bytes = sound.gmBankBytes;
    ASSERT_TRUE(bank && bytes);
    EXPECT_GT(sound.gmBankSize, 0);
    StreamOpenRecord r = record();
    ProxyPtr b = proxy(r);
    ASSERT_TRUE(b);
    EXPECT_EQ(sound.gmBank, bank);
    EXPECT_EQ(sound.gmBankBytes, bytes);
    EXPECT_EQ(engineOf(a.get()).dlsBank, bank);
    EXPECT_EQ(engineOf(b.get()).dlsBank, bank);
    // The empty fields of the record come from the context.
    const StreamOpenRecord& copy = dls(b.get())->openRecordCopy();
    EXPECT_EQ(copy.format.channels, 2);
    EXPECT_EQ(copy.polyphony, 64);
    EXPECT_EQ(copy.dlsBank, bank);
}

TEST_F(Renderer, ReducedGmSettingHoldsForEveryRendererOfTheContext) {
    folder.write("qv_gm.xml", std::string("<data r=\"1\" g=\"-6\"></data>"));
    start();
    ProxyPtr a = proxy(), b = proxy();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(engineOf(a.get()).reducedGm, 1);
    EXPECT_EQ(engineOf(b.get()).reducedGm, 1) << "not only the renderer that loaded the bank";
}

TEST_F(Renderer, ANamedBankSkipsBothFilesAndNoBankMeansNoRenderer) {
    folder.clear();
    start();
    StreamOpenRecord r = record();
    EXPECT_FALSE(proxy(r)) << "no qv_gm.dls anywhere";
    EXPECT_EQ(sound.gmBank, nullptr);
    EXPECT_EQ(sound.gmBankBytes, nullptr);

    const std::vector<uint8_t> bytes = synthfix::fixtureBankBytes();
    QssMomDls* own = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    ASSERT_TRUE(own);
    r.dlsBank = own;
    r.reducedGm = 1;
    ProxyPtr p = proxy(r);
    ASSERT_TRUE(p);
    EXPECT_EQ(engineOf(p.get()).dlsBank, own);
    EXPECT_EQ(engineOf(p.get()).reducedGm, 1);
    EXPECT_EQ(sound.gmBank, nullptr);
    p.reset();
    own->release();
}

// Without the bank the adaptor still plays its unit and the output mixer its other buffers.
TEST_F(Renderer, WithoutTheBankTheOutputKeepsPlaying) {
    folder.clear();
    qssForceWaveBackend(QssWaveBackend::Manual);
    start();
    struct Constant : QssFxP {
        int process(int32_t* b, void*) override {
            ++calls;
            for (int i = 0; i < format.samples; ++i) b[i] = 0x100000;
            return 0;
        }
        int calls = 0;
    } unit;
    ASSERT_TRUE(unit.init(nullptr));
    AomBufferDesc desc;
    desc.format = QssAudioFormat{0, 44100, 2, 0};
    QssFxAdaptorRecord ar;
    ar.buffer = &desc;
    ar.unit = &unit;
    QssFxAdaptorAom* adaptor = createFxAdaptor(&sound, &ar);
    ASSERT_TRUE(adaptor);
    EXPECT_FALSE(adaptor->hasProxy());
    adaptor->start();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(QssManualWave::playBlock());
    EXPECT_GT(unit.calls, 0);
    adaptor->stop();
    adaptor->release();
    qssForceWaveBackend(QssWaveBackend::Automatic);
}

TEST_F(Renderer, LineCountMuteAndVoiceQueries) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    ASSERT_EQ(e.lineCount(), 16);
    ZSynthInstrument* first = e.line(0);
    EXPECT_EQ(p->control(6, 16), 0);
    EXPECT_EQ(e.lineCount(), 16);
    EXPECT_EQ(e.line(0), first) << "16 or less rebuilds nothing";
    EXPECT_EQ(p->control(6, 24), 0);
    EXPECT_EQ(e.lineCount(), 24);

    p->control(32, static_cast<intptr_t>(3u | 0x80000000u));
    EXPECT_EQ(e.line(3)->muted, 1);
    EXPECT_EQ(e.line(2)->muted, 0);
    p->control(32, 3);
    EXPECT_EQ(e.line(3)->muted, 0);

    EXPECT_EQ(p->control(4, 127), e.masterGain);
    EXPECT_EQ(p->query(1), 10) << "the base answers what the synth does not";

    for (int key : {60, 64, 67}) p->sendMessageBytes(0x90, key, 100, 0, 0);
    block(p.get());
    EXPECT_EQ(p->query(22), 3);
    EXPECT_EQ(p->query(23), 3);
    for (int key : {60, 64, 67}) p->sendMessageBytes(0x80, key, 0, 0, 20);
    int blocks = 0;
    while (p->query(22) != 0 && blocks < 1000) {
        block(p.get());
        ++blocks;
    }
    EXPECT_EQ(p->query(22), 0);
    EXPECT_EQ(p->query(23), 0);
}

TEST_F(Renderer, EffectsTextsInstallAndRemoveNetworks) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    const std::string amp = "<fxm><unit t=\"amplifier\"/></fxm>";
    ASSERT_EQ(effectsResult(e, "<effects><fxline line=\"2\">" + amp + "</fxline><fxline line=\"5\">" + amp +
                                   "</fxline></effects>"),
              0);
    EXPECT_TRUE(e.lineNetworkOf(2));
    EXPECT_TRUE(e.lineNetworkOf(5));
    EXPECT_FALSE(e.masterNetworkOf());

    // An empty fxline gives its line an empty network and leaves the others alone.
    QssFxP* five = e.lineNetworkOf(5);
    ASSERT_EQ(effectsResult(e, "<effects><fxline line=\"3\"></fxline></effects>"), 0);
    EXPECT_TRUE(e.lineNetworkOf(3));
    EXPECT_EQ(e.lineNetworkOf(5), five);

    // a="1": the whole set, here only a master.
    ASSERT_EQ(effectsResult(e, "<effects a=\"1\">" + amp + "</effects>"), 0);
    EXPECT_TRUE(e.masterNetworkOf());
    for (int i = 0; i < e.lineCount(); ++i) EXPECT_FALSE(e.lineNetworkOf(i)) << i;

    struct Bad {
        const char* why;
        std::string text;
    } bad[] = {
        {"no opening tag", "<effect>" + amp + "</effects>"},
        {"no closing tag", "<effects>" + amp},
        {"master ends after the closing tag", "<effects><fxm></effects>/fxm>"},
        {"fxline without line", "<effects><fxline>" + amp + "</fxline></effects>"},
        {"fxline without its end", "<effects><fxline line=\"1\">" + amp + "</effects>"},
        {"fxm of a later element", "<effects><fxline line=\"1\"></fxline><fxline line=\"2\">" + amp + "</fxline></effects>"},
        {"second element without line", "<effects><fxline line=\"1\">" + amp + "</fxline><fxline>" + amp + "</fxline></effects>"},
    };
    for (const Bad& b : bad) EXPECT_EQ(effectsResult(e, b.text), -999) << b.why;
    // Elements read before the fault stay installed.
    EXPECT_TRUE(e.lineNetworkOf(1));

    // Through the renderer, with a request; the master and post unit are line -1.
    SynthFxRequest request;
    const std::string text = "<effects><fxline line=\"7\">" + amp + "</fxline></effects>";
    request.text = text.c_str();
    request.textLength = static_cast<int32_t>(text.size());
    EXPECT_EQ(p->control(16, reinterpret_cast<intptr_t>(&request)), 0);
    EXPECT_TRUE(e.lineNetworkOf(7));
    request.line = 7;
    request.editValue = "1024=.25;";
    request.editId = 1;
    EXPECT_EQ(p->control(16, reinterpret_cast<intptr_t>(&request)), 0);
    const auto* net = dynamic_cast<QssFxM*>(e.lineNetworkOf(7));
    ASSERT_TRUE(net && net->node(1));
    EXPECT_STREQ(net->node(1)->parameterText, "1024=.25;");
}

TEST_F(Renderer, NetworkSetTextsReplaceAndRemoveALinesVoices) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    ASSERT_EQ(setResult(e, R"(<fxms l="4" p="2"><fxm><unit t="tg/osc"/></fxm></fxms>)"), 0);
    EXPECT_TRUE(e.lineSetOf(4));
    EXPECT_EQ(e.line(4)->lineSet(), e.lineSetOf(4));
    ASSERT_EQ(setResult(e, R"(<fxms l="4" p="0"><fxm><unit t="tg/osc"/></fxm></fxms>)"), 0);
    EXPECT_FALSE(e.lineSetOf(4));
    EXPECT_FALSE(e.line(4)->lineSet());

    for (const char* bad : {"<fxms l=\"1\"", "<fxmsl=\"1\" p=\"2\"></fxms>", "<fxms x p=\"2\" unit t=\"a\"/>",
                            "<fxms l=\"-1\" p=\"2\"></fxms>", "<fxms l=\"1\" p=\"-2\"></fxms>"})
        EXPECT_EQ(setResult(e, bad), -999) << bad;

    SynthFxRequest request;
    const std::string text = R"(<fxms l="6" p="2"><fxm><unit t="tg/osc"/></fxm></fxms>)";
    request.text = text.c_str();
    request.textLength = static_cast<int32_t>(text.size());
    EXPECT_EQ(p->control(17, reinterpret_cast<intptr_t>(&request)), 0);
    EXPECT_TRUE(e.lineSetOf(6));
}

TEST_F(Renderer, MarkerCommandsEditNetworksAndAssignDrumLines) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    sendMarker(p.get(), "<effects><fxline line=\"2\"><fxm><unit t=\"amplifier\"/></fxm></fxline></effects>");
    sendMarker(p.get(), "<fxmip v=\"2,1,1024,0.5\"/>", 5);
    sendMarker(p.get(), "QuorvaneDrumLineAssign:3,1", 5);
    sendMarker(p.get(), "QuorvaneDrumLineAssign:9,0", 5);
    block(p.get());
    EXPECT_EQ(e.line(3)->patch.isDrum(), 0) << "markers run in the slice they fall due in";
    block(p.get());
    QssFxPAmplifier* amp = firstAmplifier(e, 2);
    ASSERT_TRUE(amp);
    int32_t samples[4] = {0x1000000, 0x1000000, 0x1000000, 0x1000000};
    EXPECT_EQ(firstAmplifierGain(e, 2), 0x800000);
    EXPECT_EQ(e.line(3)->patch.isDrum(), 1);
    EXPECT_EQ(e.line(9)->patch.isDrum(), 0);

    sendMarker(p.get(), "QuorvaneDrumLineAssign:3,0", 20);
    sendMarker(p.get(), "QuorvaneDrumLineAssign:99,1", 20);
    sendMarker(p.get(), "<fxmip v=\"2,1,1024\"/>", 20);  // a value short: ignored
    sendMarker(p.get(), "<fxmsp v=\"4,1,1024,1.\"/>", 20);  // no set on line 4: ignored
    block(p.get());
    EXPECT_EQ(e.line(3)->patch.isDrum(), 0);
    amp->process(samples, nullptr);
    EXPECT_EQ(amp->previousGain(), 0x800000);

    // Edits through the renderer's request codes: a junction input and the master.
    SynthFxRequest request;
    request.line = 2;
    QssFxMUnitRecord call;
    call.node = 1;
    call.code = 1024;
    call.value = 0x400000;
    synthSetNetworkParameter(e, 2, QssFxM::kUnitCall, &call);
    amp->process(samples, nullptr);
    EXPECT_EQ(amp->previousGain(), 0x400000);
}

TEST_F(Renderer, LineUnitsAndBankRemoval) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    QssFxPAmplifier unit;
    ASSERT_TRUE(unit.init(nullptr));
    SynthFxRequest request;
    request.line = 1;
    request.unit = &unit;
    request.noPan = 1;
    request.noSends = 1;
    EXPECT_EQ(p->control(15, reinterpret_cast<intptr_t>(&request)), 0);
    EXPECT_EQ(e.lineUnitOf(1), &unit);
    EXPECT_EQ(e.line(1)->panEnabled, 0);
    EXPECT_EQ(e.line(1)->reverbSendEnabled, 0);
    EXPECT_EQ(e.line(1)->chorusSendEnabled, 0);
    request.unit = nullptr;
    request.noPan = request.noSends = 0;
    p->control(15, reinterpret_cast<intptr_t>(&request));
    EXPECT_EQ(e.lineUnitOf(1), nullptr);

    // A mapped bank that goes away takes its voices with it.
    const std::vector<uint8_t> bytes = synthfix::fixtureBankBytes();
    QssMomDls* extra = createMomDls(bytes.data(), static_cast<int>(bytes.size()), nullptr);
    ASSERT_TRUE(extra);
    BankMapEntry add{sizeof(BankMapEntry), extra, 5, 0, 0, 0, 0};
    ASSERT_EQ(p->mapBank(&add), 0);
    EXPECT_EQ(e.line(0)->lookup.bank, extra);
    p->sendMessageBytes(0x90, 60, 100, 0, 0);
    block(p.get());
    EXPECT_EQ(p->query(22), 1);
    BankMapEntry remove{sizeof(BankMapEntry), extra, 10, 0, 0, 0, 0};
    ASSERT_EQ(p->mapBank(&remove), 0);
    EXPECT_EQ(e.line(0)->lookup.bank, sound.gmBank);
    block(p.get());  // what the dry filter still holds of the last slice
    EXPECT_TRUE(silent(block(p.get())));
    p.reset();
    extra->release();
}

// A C4 from 0 to 500 ms of a MIDI file, played on the shipped General MIDI bank: sound from the first slice
// on, silence once its release has run out.
TEST_F(Renderer, MidiFileNoteSoundsFromTheFirstSliceAndEndsAfterItsRelease) {
    folder.clear();
    start();
    registerBuiltinArchives(&base);
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    MidiTrackBytes t;
    t.tempo(0, 1000000).event(0, {0x90, 60, 100}).event(500, {0x80, 60, 0}).end();
    const std::vector<uint8_t> bytes = midiFile(0, 1000, {t});
    QssMomMidifile* file = QssMomMidifile::create(p.get(), bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->emitEvents(), 0);
    const std::vector<int32_t> first = block(p.get());
    EXPECT_FALSE(silent(first));
    int ms = 10;
    bool soundingAt490 = false;
    while (ms < 490) {
        soundingAt490 = !silent(block(p.get()));
        ms += 10;
    }
    EXPECT_TRUE(soundingAt490);
    bool quiet = false;
    while (ms < 10000 && !quiet) {
        quiet = silent(block(p.get()));
        ms += 10;
    }
    EXPECT_TRUE(quiet) << "still sounding at " << ms << " ms";
    EXPECT_EQ(p->query(22), 0);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(silent(block(p.get())));
    file->release();
}

// Events handed with the block play without the queue; the application's observer sees each played event
// once, after its marker command ran, also when an event is held over to a later block.
TEST_F(Renderer, BlockEventsRunTheirMarkersOnceAndReachTheApplicationsObserver) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    struct Counter : IZSynthObserver {
        void observe(void*, const MomEvent* event) override {
            if (event->length > 4) {
                ++longEvents;
                drumAtObserve = engine->line(3)->patch.isDrum();
            }
        }
        ZSynthEngine* engine = nullptr;
        int longEvents = 0;
        int drumAtObserve = -1;
    } counter;
    counter.engine = &e;
    ZSynthObserverRecord record{nullptr, &counter};
    p->control(35, reinterpret_cast<intptr_t>(&record));

    QssMomR* events = createMomRenderer(nullptr, nullptr);
    sendMarker(events, "QuorvaneDrumLineAssign:3,1", 15);
    MomBlockInfo info{};
    info.size = sizeof(info);
    info.events = events->takeEvents(-1, 0, 0);
    std::vector<int32_t> out(441 * 2);
    dls(p.get())->render(out.data(), &info);
    EXPECT_EQ(counter.longEvents, 0) << "due after this block";
    events->freeEventChain(info.events);
    info.events = nullptr;
    for (int i = 0; i < 3; ++i) dls(p.get())->render(out.data(), &info);
    EXPECT_EQ(counter.longEvents, 1);
    EXPECT_EQ(counter.drumAtObserve, 1);
    EXPECT_EQ(e.line(3)->patch.isDrum(), 1);
    events->release();
    p->control(35, 0);
}

// On the audio thread the markers that build networks go to a worker: the blocks that meet them, and the ones
// that swap the networks in, allocate and free nothing; an edit behind a build reaches the network it was
// written for, and the network that is replaced is released off the audio thread.
TEST_F(Renderer, OnTheAudioThreadMarkerNetworksAreBuiltOnAWorkerAndSwappedIn) {
    start();
    ProxyPtr p = proxy();
    ASSERT_TRUE(p);
    ZSynthEngine& e = engineOf(p.get());
    ASSERT_TRUE(e.fxQueue());
    block(p.get());  // the first block sizes what the renderer keeps for good
    sendMarker(p.get(), "<effects><fxline line=\"2\"><fxm><unit t=\"amplifier\"/></fxm></fxline></effects>");
    sendMarker(p.get(), "<fxmip v=\"2,1,1024,0.5\"/>", 5);
    sendMarker(p.get(), "<effects><fxm><unit t=\"amplifier\"/></fxm></effects>", 5);
    sendMarker(p.get(), R"(<fxms l="4" p="2"><fxm><unit t="tg/osc"/></fxm></fxms>)", 5);
    const audioguard::Guard guard;
    std::vector<int32_t> out(441 * 2, 0);
    int blocks = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    {
        QvAudioThreadScope audio;
        for (; blocks < 1000 && (blocks < 2 || e.fxQueue()->waiting() > 0) && std::chrono::steady_clock::now() < until; ++blocks) {
            p->processBlock(out.data(), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const audioguard::Counts counts = guard.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.frees, 0);
    EXPECT_EQ(e.fxQueue()->waiting(), 0) << "every text was taken in";
    EXPECT_EQ(e.fxQueue()->droppedTexts(), 0);
    EXPECT_EQ(firstAmplifierGain(e, 2), 0x800000) << "the edit behind the build reached the new network";
    EXPECT_TRUE(e.masterNetworkOf());
    EXPECT_TRUE(e.lineSetOf(4));

    // A second text replaces the line's network; the first goes on the worker, not in a block.
    QssFxP* first = e.lineNetworkOf(2);
    first->retain();
    sendMarker(p.get(), "<effects><fxline line=\"2\"><fxm><unit t=\"amplifier\"/></fxm></fxline></effects>");
    const audioguard::Guard again;
    {
        QvAudioThreadScope audio;
        for (int b = 0; b < 1000 && (b < 2 || e.fxQueue()->waiting() > 0); ++b) {
            p->processBlock(out.data(), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(again.counts().allocations, 0);
    EXPECT_EQ(again.counts().frees, 0);
    EXPECT_NE(e.lineNetworkOf(2), first);
    first->release();
}
