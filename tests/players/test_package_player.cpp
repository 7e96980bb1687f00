// Synth-layer packages where MIDI content plays: a package made here plays its composition on its own
// samples through the synth and the output mixer, and the edited package goes back out without the files
// it no longer uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "players/QssMomMidifileMetaUzm.h"
#include "base/QvPlatform.h"
#include "fx/FxAdaptorAom.h"
#include "sound/QssStreamUnit.h"
#include "sound/QssWaveServer.h"
#include "synth/QssMomFileNode.h"
#include "tests/players/PlayerFixture.h"
#include "tests/synth/SynthFixtures.h"

namespace {

using playerfix::kFrames;
using playerfix::kRate;

std::string wav16(const std::vector<int16_t>& samples) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string w = "RIFF" + le(36 + bytes, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(kRate, 4) +
                    le(kRate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(bytes, 4);
    w.append(reinterpret_cast<const char*>(samples.data()), bytes);
    return w;
}

// A looped square wave at the given level (0: silence).
std::string squareWav(int16_t level) {
    std::vector<int16_t> s(4410);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i / 50) % 2 ? level : -level);
    return wav16(s);
}

// Every melodic and drum program of bank 0 on the one sample, so that nothing falls through to General MIDI.
std::string settingsText() {
    std::string t = "<?xml version=\"1.0\"?>\n<wem>\n<midi file=\"piece.ombrile\"/>"
                    "<effects a=\"1\"></effects><samplewavetable>\n";
    for (int drum = 0; drum < 2; ++drum) {
        for (int p = 0; p < 128; ++p) {
            t += "  <inst patch=\"" + std::to_string(p) + "\"" + (drum ? " isdrum=\"1\"" : "") + ">\n";
            t += "    <rgn pitch=\"60\" file=\"a.wav\" loop=\"1\">\n      <loop start=\"0\" length=\"4400\"/>\n</rgn>\n";
            t += "  </inst>\n";
        }
    }
    t += "</samplewavetable>\n<dlswavetable file=\"used.dls\"><loadbank tobank=\"5\"/></dlswavetable>\n</wem>";
    return t;
}

class PackagePlayer : public playerfix::PlayerTest {
protected:
    std::string package(int16_t level) {
        const std::vector<uint8_t> dls = synthfix::fixtureBankBytes();
        const std::string bank(dls.begin(), dls.end());
        QssMomFileNodeCollection c(&base, true);
        for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
                 {"settings.xml", settingsText()},
                 {"piece.ombrile", compositionBytes(8)},
                 {"a.wav", squareWav(level)},
                 {"unused.wav", squareWav(100)},
                 {"used.dls", bank},
                 {"unused.dls", bank}}) {
            auto* node = new QssMomFileNode(&base);
            node->setName(name.c_str());
            node->setType(fileNodeTypeOfName(name.c_str()));
            void* copy = qvMalloc(bytes.size() + 1);
            std::memcpy(copy, bytes.data(), bytes.size());
            node->setData(copy, static_cast<int32_t>(bytes.size()), true);
            c.add(node);
        }
        QvStream_ReadWrite_Memory* s = newMemoryStream(0);
        QvString error;
        EXPECT_TRUE(writeRawWembricPackage(s, &c, error)) << error.c_str();
        int size = 0;
        unsigned char* bytes = s->contents(&size);
        std::string out(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
        qvFree(bytes);
        s->close();
        return out;
    }

    // Energy of what the output device plays while the package runs as a cell for the given blocks, and
    // the notes the composition sent to the synth.
    struct Played {
        int64_t energy = 0;
        int64_t notes = 0;
    };
    Played play(const std::string& bytes, int blocks) {
        Played result;
        const QssBlockFormat format{24, kRate, 2, kFrames, kFrames * 2, kFrames * 8};
        QssFxPOpenRecord fx;
        fx.userData = &sound;
        StreamOpenRecord player = record();
        QssGenericstreamOpenRecord r;
        r.memory = bytes.data();
        r.memorySize = static_cast<int32_t>(bytes.size());
        r.path = "cell.wembric";
        r.midiPlayerRecord = &player;
        r.fxOpen = &fx;
        r.blockFormat = &format;
        r.context = &sound;
        QssAppLibGenericstream* cell = createGenericstream(&r);
        EXPECT_NE(cell, nullptr);
        if (!cell) return result;
        EXPECT_NE(cell->midiCompositionUnit(), nullptr);
        EXPECT_EQ(cell->play(0), 0);

        AomBufferDesc desc;
        desc.format = QssAudioFormat{0, kRate, 2, 0};
        QssFxAdaptorRecord adaptorRecord;
        adaptorRecord.buffer = &desc;
        adaptorRecord.unit = cell;
        QssFxAdaptorAom* adaptor = createFxAdaptor(&sound, &adaptorRecord);
        EXPECT_NE(adaptor, nullptr);
        if (adaptor) {
            adaptor->start();
            std::vector<int16_t> out(static_cast<size_t>(std::max(QssManualWave::outputBlockFrames(), 1)) * 2 * 4);
            for (int b = 0; b < blocks; ++b) {
                std::fill(out.begin(), out.end(), 0);
                EXPECT_TRUE(QssManualWave::playBlock(out.data()));
                for (size_t i = 0; i < static_cast<size_t>(QssManualWave::outputBlockFrames()) * 2; ++i)
                    result.energy += std::abs(static_cast<int32_t>(out[i]));
                if (auto* unit = dynamic_cast<QssAppLibMidistream*>(cell->midiUnit()))
                    for (const auto& channel : unit->listeningMap().notes)
                        for (int32_t v : channel) result.notes += v > 0;
            }
            adaptor->stop();
            adaptor->release();
        }
        cell->stop();
        cell->release();
        return result;
    }

    // A still clock: no block counts as slow, so the adaptor never trades blocks for silence however slowly
    // the sanitised build renders.
    static uint32_t stillClock() { return 1000; }
    void SetUp() override {
        qssForceWaveBackend(QssWaveBackend::Manual);
        QssFxAdaptorAom::clearSlowBlock();
        qvSetTimeSource(&stillClock);
        playerfix::PlayerTest::SetUp();
    }
    void TearDown() override {
        qvSetTimeSource(nullptr);
        QssFxAdaptorAom::clearSlowBlock();
        qssForceWaveBackend(QssWaveBackend::Automatic);
    }
};

TEST_F(PackagePlayer, PlaysItsCompositionOnItsOwnSamplesThroughTheOutputMixer) {
    const std::string loud = package(12000);
    const Played played = play(loud, 800);
    EXPECT_GT(played.notes, 0) << "the composition's notes reach the synth";
    EXPECT_GT(played.energy, 0) << "and sound at the output";
    // The same piece on silent samples is silent: every note played on the package's own bank.
    const std::string quiet = package(0);
    const Played silent = play(quiet, 800);
    EXPECT_GT(silent.notes, 0);
    EXPECT_EQ(silent.energy, 0);
}

class PackageObject : public PackagePlayer {
protected:
    QssMomMidifileMetaUzm* load(const std::string& bytes) {
        auto* meta = new QssMomMidifileMetaUzm(&base);
        analysis.soundContext = &sound;
        if (!meta->load(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), &renderer,
                        &analysis)) {
            if (meta->getRefCount() > 0)
                meta->release();
            else
                delete meta;
            return nullptr;
        }
        return meta;
    }
    void SetUp() override {
        PackagePlayer::SetUp();
        renderer.init();
    }
    playerfix::RecordingRenderer renderer;
    QSSMOMMETA_ANALYSE analysis;
};

TEST_F(PackageObject, ServesTheModelAndTheTexts) {
    const std::string bytes = package(12000);
    QssMomMidifileMetaUzm* meta = load(bytes);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->kind(), 1);
    EXPECT_NE(analysis.rendererDriven, nullptr);
    ASSERT_NE(meta->compositionUnit(), nullptr);
    ASSERT_NE(meta->sampleSynthModel(), nullptr);
    EXPECT_EQ(meta->sampleSynthModel()->instrumentSetCount(), 1);
    QvString text;
    ASSERT_TRUE(meta->getPieceText(text));
    EXPECT_EQ(std::string(text.c_str()), compositionBytes(8));
    ASSERT_TRUE(meta->getEffectsText(text));
    EXPECT_STREQ(text.c_str(), "<effects a=\"1\"></effects>");
    EXPECT_FALSE(meta->setPieceText(""));
    EXPECT_TRUE(meta->setPieceText(compositionBytes(4).c_str()));

    const int before = renderer.count(16);
    EXPECT_TRUE(meta->applyEffectsText("<effects a=\"1\"><fxline line=\"3\"><fxm></fxm></fxline></effects>"));
    EXPECT_EQ(renderer.count(16), before + 1);
    EXPECT_TRUE(meta->setFxmsText(""));
    EXPECT_EQ(renderer.count(17), 16);
    meta->sampleSynthModel()->setRenderer(nullptr);
    meta->release();
}

TEST_F(PackageObject, ExportLeavesOutFilesTheModelNoLongerUses) {
    const std::string bytes = package(12000);
    QssMomMidifileMetaUzm* meta = load(bytes);
    ASSERT_NE(meta, nullptr);
    QvStream_ReadWrite_Memory* s = newMemoryStream(0);
    ASSERT_TRUE(meta->exportPackage(s));
    int size = 0;
    unsigned char* written = s->contents(&size);
    const std::string url(reinterpret_cast<char*>(written), static_cast<size_t>(size));
    qvFree(written);
    s->close();
    EXPECT_EQ(url.rfind(wembricUrlPrefix(), 0), 0u);

    QssMomFileNodeCollection back(&base, true);
    ASSERT_EQ(readWembricPackage(&back, url.data(), static_cast<int32_t>(url.size()), &base), 0);
    std::vector<std::string> names;
    for (int32_t i = 0; i < back.count(); ++i) names.push_back(back.node(i)->name().c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.xml", "piece.ombrile", "a.wav", "used.dls"}));
    // The piece goes out in its share-URL form, the settings as the model holds them.
    const QssMomFileNode* piece = back.node(1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(piece->data()), static_cast<size_t>(piece->size())),
              compositionBytes(8));
    const std::string settings(reinterpret_cast<const char*>(back.node(0)->data()),
                               static_cast<size_t>(back.node(0)->size()));
    EXPECT_NE(settings.find("<dlswavetable file=\"used.dls\"><loadbank tobank=\"5\"/></dlswavetable>"),
              std::string::npos);
    meta->sampleSynthModel()->setRenderer(nullptr);
    meta->release();
}

TEST_F(PackageObject, AnExportThatCannotBeWrittenReportsFailure) {
    const std::string bytes = package(12000);
    QssMomMidifileMetaUzm* meta = load(bytes);
    ASSERT_NE(meta, nullptr);
    // A stream with room for less than the package, and one that takes nothing.
    QvStream_ReadWrite_Memory* small = newMemoryStream(64);
    ASSERT_NE(small, nullptr);
    EXPECT_FALSE(meta->exportPackage(small));
    EXPECT_EQ(small->size(), 64) << "the writer did try";
    small->close();
    const char bytesOnly[] = "read only";
    QvStream_ReadOnly_MemoryBlock* readOnly = createMemoryBlockStream(bytesOnly, 9);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_FALSE(meta->exportPackage(readOnly));
    readOnly->close();
    meta->sampleSynthModel()->setRenderer(nullptr);
    meta->release();
}

TEST_F(PackageObject, PackagesWithoutACompositionDoNotLoad) {
    QssMomFileNodeCollection c(&base, true);
    auto* text = new QssMomFileNode(&base);
    text->setName("settings.xml");
    text->setType(kFileNodeText);
    text->setDataText("<wem></wem>");
    c.add(text);
    auto* midi = new QssMomFileNode(&base);
    midi->setName("tune.ombrile");
    midi->setType(kFileNodePiece);
    midi->setDataText("MThd\1\1\1\1");
    c.add(midi);
    QvStream_ReadWrite_Memory* s = newMemoryStream(0);
    QvString error;
    ASSERT_TRUE(writeRawWembricPackage(s, &c, error));
    int size = 0;
    unsigned char* b = s->contents(&size);
    const std::string bytes(reinterpret_cast<char*>(b), static_cast<size_t>(size));
    qvFree(b);
    s->close();
    EXPECT_EQ(load(bytes), nullptr);
    EXPECT_EQ(load("WEM2"), nullptr);
}

}  // namespace
