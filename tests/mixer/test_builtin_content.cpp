// The content built into the program, read as the program reads it: a row per pack whose description parses,
// whose files are named as the mixer classifies content, open through their players and, rendered offline for
// four bars, sound (a rest stays silent); the FX library's networks build, the piece templates list and load,
// the default synth list's paths exist and play, and no archive entry reaches outside its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/QvBuiltinArchives.h"
#include "base/QvFileSystem.h"
#include "base/QvZipFile.h"
#include "base/QvStream.h"
#include "content/ContentNames.h"
#include "fx/FxNetwork.h"
#include "fx/FxRegistry.h"
#include "midi/QssMom.h"
#include "mixer/RaveloxKits.h"
#include "mixer/RaveloxPak.h"
#include "piece/OmbrileFile.h"
#include "players/QssAppLibMidistream.h"
#include "players/QssMomMidifileMetaUzm.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssStreamUnit.h"
#include "tests/players/PlayerFixture.h"
#include "tests/ui/ToolkitPictures.h"

namespace {

constexpr int kRate = 22050;
constexpr int kFrames = 512;
constexpr const char* kPaks = "quorvane/ravelox/paks/";

// The packs the program carries, as isStandardPak names them.
const char* const kPackNames[] = {
    "QV_Ombrile_Seed",    "ZZZ_Rests",       "QV_BellsMetalsArps", "QV_DroneMaker1",  "QV_OB_GenDrums1",
    "QV_GenDrums1_OWt",   "QV_OB_GenDrums2", "QV_GenDrums2_OWt",   "QV_OB_GenElements1",
    "QV_GenElements1_Synth", "QV_GenMix1_DMaj", "QV_GenMix2_DMaj", "QV_GenMix3_DMaj", "QV_GenMix4_DMaj",
    "QV_GenMix5_DMaj",    "QV_GenMix6",      "QV_GenMix7",         "QV_LoopBeats1",   "QV_LoopBeats2",
    "User_Content",
};

bool endsWithNoCase(const std::string& text, const char* end) {
    const size_t n = std::strlen(end);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

// What rendering a content file gave.
struct Rendered {
    bool opened = false;
    bool composition = false;  // a composition unit plays it
    int64_t frames = 0;
    int64_t firstSound = -1;  // the first frame not silent
};

class BuiltinContent : public playerfix::PlayerTest {
protected:
    std::vector<std::string> list(const std::string& folder, bool folders) {
        std::vector<std::string> names;
        QV_DIR* dir = base.getFileSystem()->openDir(folder.c_str());
        if (!dir) return names;
        while (const QV_DIR_Entry* e = dir->next()) {
            const std::string name = e->name.c_str();
            if (name == "." || name == ".." || (e->isDirectory != 0) != folders) continue;
            names.push_back(name);
        }
        dir->release();
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string read(const std::string& path) {
        int size = 0;
        unsigned char* bytes = base.getFileSystem()->loadFile(path.c_str(), &size);
        if (!bytes || qvIsErrorResult(bytes)) return std::string();
        std::string out(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
        qvFree(bytes);
        return out;
    }

    // Plays the file's bytes through the generic stream, as a cell does, for the frames given.
    Rendered render(const std::string& path, const std::string& bytes, int64_t frames) {
        Rendered r;
        const QssBlockFormat format{24, kRate, 2, kFrames, kFrames * 2, kFrames * 8};
        const QssAudioFormat target{32, kRate, 2, 0};
        QssFxPOpenRecord fx;
        fx.userData = &sound;
        StreamOpenRecord player = record();
        player.format.sampleRate = kRate;
        player.format.blockFrames = kFrames;
        QssGenericstreamOpenRecord open;
        open.memory = bytes.data();
        open.memorySize = static_cast<int32_t>(bytes.size());
        open.path = path.c_str();
        open.midiPlayerRecord = &player;
        open.fxOpen = &fx;
        open.blockFormat = &format;
        open.context = &sound;
        open.targetFormat = &target;
        QssAppLibGenericstream* unit = createGenericstream(&open);
        if (!unit) return r;
        r.opened = true;
        r.composition = unit->midiCompositionUnit() != nullptr;
        std::vector<int32_t> block(static_cast<size_t>(format.samples));
        if (unit->play(0) == 0) {
            for (; r.frames < frames; r.frames += kFrames) {
                std::fill(block.begin(), block.end(), 0);
                MomBlockInfo info{};
                info.size = sizeof(info);
                unit->process(block.data(), &info);
                for (size_t i = 0; i < block.size() && r.firstSound < 0; ++i)
                    if (block[i] != 0) r.firstSound = r.frames + static_cast<int64_t>(i / 2);
            }
        }
        unit->stop();
        unit->release();
        return r;
    }

    static int64_t barsOf(int bars, int tempo) { return int64_t{bars} * 4 * 60 * kRate / tempo; }

    // The DLS banks a synth-layer package names, against those its model loaded: a bank that is not found
    // would leave the piece on the General MIDI bank without a word.
    void expectOwnBanks(const std::string& path, const std::string& bytes) {
        auto* meta = new QssMomMidifileMetaUzm(&base);
        playerfix::RecordingRenderer renderer;
        renderer.init();
        QSSMOMMETA_ANALYSE analysis;
        analysis.soundContext = &sound;
        ASSERT_TRUE(meta->load(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                               &renderer, &analysis))
            << path;
        QvSampleSynthModel* model = meta->sampleSynthModel();
        ASSERT_NE(model, nullptr);
        const std::string settings = model->getSampleText().c_str();
        size_t named = 0;
        for (size_t at = settings.find("<dlswavetable"); at != std::string::npos; at = settings.find("<dlswavetable", at + 1))
            ++named;
        EXPECT_GT(named, 0u) << path << " plays on a layer of its own";
        EXPECT_EQ(static_cast<size_t>(model->dlsEntryCount()), named) << path;
        for (int i = 0; i < model->dlsEntryCount(); ++i)
            EXPECT_GT(model->dlsEntryAt(i)->count(), 0) << path << " maps its bank";
        if (meta->getRefCount() > 0)
            meta->release();
        else
            delete meta;
    }
};

TEST_F(BuiltinContent, EveryPackOfTheProgramIsBuiltIn) {
    std::vector<std::string> expected(std::begin(kPackNames), std::end(kPackNames));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list("quorvane/ravelox/paks", true), expected);
    for (const char* name : kPackNames) EXPECT_TRUE(isStandardPak(name)) << name;
}

class PackRow : public BuiltinContent, public ::testing::WithParamInterface<const char*> {};

TEST_P(PackRow, DescriptionNamesAndSoundOfEveryFile) {
    const std::string folder = std::string(kPaks) + GetParam();
    RaveloxPak pak;
    pak.folderName = GetParam();
    pak.path = folder.c_str();
    const std::string description = read(folder + "/pak.xml");
    ASSERT_FALSE(description.empty()) << "pak.xml";
    ASSERT_EQ(readPakDescription(description.data(), static_cast<int>(description.size()), pak), 0);
    const bool rests = pak.folderName.compare("ZZZ_Rests") == 0;
    const bool user = pak.folderName.compare("User_Content") == 0;

    int played = 0, silent = 0, other = 0;
    for (const std::string& name : list(folder, false)) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        if (name == "pak.xml") continue;
        if (endsWithNoCase(name, ".ravelox")) {
            ++other;
            continue;
        }
        if (endsWithNoCase(name, ".png")) {
            const std::string bytes = read(path);
            const juce::Image image = uitest::decodeWithToolkit(bytes.data(), bytes.size());
            EXPECT_TRUE(image.isValid()) << "the picture decodes";
            EXPECT_GT(image.getWidth(), 0);
            ++other;
            continue;
        }
        // The name reads as content of a kind the mixer plays, and a composition or synth-layer piece as such.
        const char* extension = std::strrchr(path.c_str(), '.');
        ASSERT_NE(extension, nullptr);
        bool isContent = false;
        int count = 0;
        const int kind = contentFlagsFromName(nullptr, path.c_str(), extension, &isContent, &count);
        EXPECT_TRUE(isContent);
        int length = 0, characters = 0;
        EXPECT_NE(contentDisplayName(name.c_str(), &length, &characters, 0), nullptr) << "a name to show";
        // Compositions and synth-layer pieces carry the bit of value 4 whatever their flag letters; audio is 0.
        const bool generative = endsWithNoCase(name, ".ombrile") || endsWithNoCase(name, ".wembric");
        EXPECT_EQ(generative ? (kind & 4) : kind, generative ? 4 : 0) << "kind " << kind;

        const std::string bytes = read(path);
        ASSERT_FALSE(bytes.empty());
        ASSERT_GT(pak.tempo, 0) << "a pack of content has a tempo to render its bars at";
        const Rendered r = render(path, bytes, barsOf(4, pak.tempo));
        ASSERT_TRUE(r.opened) << "opens through its player";
        EXPECT_EQ(r.composition, generative);
        if (endsWithNoCase(name, ".wembric")) expectOwnBanks(path, bytes);
        if (rests) {
            EXPECT_LT(r.firstSound, 0) << "a rest is silent";
            ++silent;
        } else {
            EXPECT_GE(r.firstSound, 0) << "sounds within four bars";
            ++played;
        }
    }
    if (rests) {
        EXPECT_GE(silent, 3);
    } else if (user) {
        EXPECT_EQ(other, 1) << "the splash image";
    } else {
        EXPECT_GE(played, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Packs, PackRow, ::testing::ValuesIn(kPackNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Loops and rests last whole bars of their pack's tempo, so that the mixer fits them without stretching.
TEST_F(BuiltinContent, LoopsAndRestsHoldWholeBarsAtTheirPackTempo) {
    int checked = 0;
    for (const char* pakName : {"QV_LoopBeats1", "QV_LoopBeats2", "ZZZ_Rests"}) {
        const std::string folder = std::string(kPaks) + pakName;
        RaveloxPak pak;
        pak.folderName = pakName;
        const std::string description = read(folder + "/pak.xml");
        ASSERT_EQ(readPakDescription(description.data(), static_cast<int>(description.size()), pak), 0);
        ASSERT_GT(pak.tempo, 0);
        std::set<int64_t> restBars;
        for (const std::string& name : list(folder, false)) {
            if (!endsWithNoCase(name, ".wav")) continue;
            const std::string bytes = read(folder + "/" + name);
            // A canonical 16-bit PCM file: the data chunk's length right before the samples.
            ASSERT_GE(bytes.size(), 44u);
            ASSERT_EQ(bytes.compare(36, 4, "data"), 0) << name;
            const uint32_t dataBytes = static_cast<uint8_t>(bytes[40]) | static_cast<uint8_t>(bytes[41]) << 8 |
                                       static_cast<uint8_t>(bytes[42]) << 16 |
                                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[43])) << 24;
            const int channels = static_cast<uint8_t>(bytes[22]);
            const int64_t frames = dataBytes / (2 * std::max(channels, 1));
            const int64_t bar = barsOf(1, pak.tempo);
            EXPECT_EQ(frames % bar, 0) << name << " has " << frames << " frames, bars of " << bar;
            if (pak.folderName.compare("ZZZ_Rests") == 0) restBars.insert(frames / bar);
            ++checked;
        }
        if (pak.folderName.compare("ZZZ_Rests") == 0) EXPECT_EQ(restBars, (std::set<int64_t>{1, 2, 4}));
    }
    EXPECT_GE(checked, 9);
}

TEST_F(BuiltinContent, EveryNetworkOfTheFxLibraryBuilds) {
    const std::string folder = "quorvane/ravelox/fx";
    int networks = 0;
    std::set<std::string> kinds;
    for (const std::string& name : list(folder, false)) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(endsWithNoCase(name, ".fxm"));
        const std::string text = read(folder + "/" + name);
        QssFxPOpenRecord r;
        r.data = text.c_str();
        r.dataLength = static_cast<int32_t>(text.size());
        r.userData = &sound;
        const intptr_t made = createFxUnit("qss/fx/m/class", &r);
        ASSERT_FALSE(qvIsErrorResult(made) || !made) << "the network reads";
        auto* network = dynamic_cast<QssFxM*>(reinterpret_cast<QssFxP*>(made));
        ASSERT_NE(network, nullptr);
        // Every unit the text names exists: node 0 is the input.
        int units = 0;
        for (size_t at = text.find("<unit "); at != std::string::npos; at = text.find("<unit ", at + 1)) ++units;
        EXPECT_EQ(network->nodeCount(), units + 1);
        for (int n = 1; n < network->nodeCount(); ++n) EXPECT_NE(network->node(n)->unit, nullptr) << "node " << n;
        network->release();
        kinds.insert(name.substr(0, name.find('-')));
        ++networks;
    }
    EXPECT_GE(networks, 9) << "eight networks or more beside the light ambience";
    EXPECT_EQ(kinds, (std::set<std::string>{"Chorus", "Compressor", "Delay", "Filter", "Reverb"}));
}

TEST_F(BuiltinContent, TheTemplatesListAndLoad) {
    // As "New from Template" lists them: the seed pack's ombrile files, named without the extension.
    const std::string folder = std::string(kPaks) + "QV_Ombrile_Seed";
    std::set<std::string> templates;
    for (const std::string& name : list(folder, false)) {
        if (!endsWithNoCase(name, ".ombrile")) continue;
        const std::string bytes = read(folder + "/" + name);
        Ombrile_File piece(&base, bytes.data(), static_cast<int>(bytes.size()));
        EXPECT_TRUE(piece.isOk()) << name;
        EXPECT_GE(piece.objectByType(kPieceTypeVoice)->instanceCount(), 1) << name;
        templates.insert(name.substr(0, name.size() - 8));
    }
    for (const char* wanted : {"Empty", "Drums", "Bass and chords", "Melody"}) EXPECT_EQ(templates.count(wanted), 1u) << wanted;
}

TEST_F(BuiltinContent, TheDefaultSynthListExistsAndPlays) {
    std::vector<QvString> paths;
    addDefaultSynthContent(paths);
    ASSERT_EQ(paths.size(), 18u);
    for (const QvString& p : paths) {
        const std::string path = p.c_str();
        SCOPED_TRACE(path);
        QvFileInfo info;
        ASSERT_EQ(base.getFileSystem()->getFileInfo(path.c_str(), &info), 0);
        const Rendered r = render(path, read(path), barsOf(2, 100));
        EXPECT_TRUE(r.composition);
        EXPECT_GE(r.firstSound, 0);
    }
}

TEST_F(BuiltinContent, NoEntryNameReachesOutsideItsFolder) {
    int entries = 0;
    for (int i = 0; i < qvBuiltinArchiveCount(); ++i) {
        const QvBuiltinArchive* archive = qvBuiltinArchiveAt(i);
        SCOPED_TRACE(archive->label);
        QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(archive->data, archive->size);
        ASSERT_NE(stream, nullptr);
        QvZipFile* zip = QvZipFile::create(&base, stream);
        ASSERT_NE(zip, nullptr);
        EXPECT_GT(zip->entryCount(), 0);
        TQvElementListWalker<QvZipItem> walker(zip->entries());
        while (QvZipItem* item = walker.next()) {
            const std::string name = item->name.c_str();
            EXPECT_EQ(name.find(".."), std::string::npos) << name;
            EXPECT_EQ(name.find('\\'), std::string::npos) << name;
            EXPECT_NE(name[0], '/') << name;
            EXPECT_EQ(name.rfind("quorvane/", 0), 0u) << name;
            ++entries;
        }
        delete zip;
        stream->close();
    }
    EXPECT_GT(entries, 100);
}

}  // namespace
