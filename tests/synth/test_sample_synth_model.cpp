// The sample-synth model: reading a package into its files, banks and settings; editing lists; the bank
// arrays; refreshing files from disk.

#include <gtest/gtest.h>

#include <filesystem>

#include "ModelPackage.h"
#include "midi/QssMomMidifileMeta.h"
#include "synth/QssMomDls.h"

namespace {

using modelfix::Alert;
using modelfix::AlertRecorder;

const std::string kSettings =
    "<?xml version=\"1.0\"?>\n<wem>\n<midi file=\"tune.mid\"/>"
    "<effects a=\"1\"><fxline line=\"2\"><fxm></fxm></fxline></effects>"
    "<samplewavetable>\n<inst patch=\"3\"><rgn pitch=\"60\" file=\"a.wav\"></rgn></inst>\n</samplewavetable>\n"
    "<dlswavetable file=\"b.dls\"><loadbank tobank=\"5\"/></dlswavetable>\n</wem>";

class SampleSynthModel : public ModelPackage {
protected:
    int32_t load(const std::vector<std::pair<std::string, std::string>>& entries) {
        package = rawPackage(files(entries).get());
        analysis.soundContext = sound;
        return model->loadPackage(reinterpret_cast<const unsigned char*>(package.data()),
                                  static_cast<int32_t>(package.size()), &analysis, &unit, &meta);
    }
    std::string package;
    QSSMOMMETA_ANALYSE analysis;
    QssFxP* unit = nullptr;
    QssMomMidifileMeta* meta = nullptr;
};

TEST_F(SampleSynthModel, PackageWithMidiFileHandsItOver) {
    const std::string midi = "MThd\0\0\0\6\0\0\0\1\0\x60"
                             "MTrk\0\0\0\4\0\xFF\x2F\0";
    ASSERT_EQ(load({{"settings.xml", kSettings}, {"tune.ombrile", midi}, {"a.wav", squareWav()}, {"b.dls", dlsBank()}}), 0);
    ASSERT_NE(analysis.convertedData, nullptr);
    EXPECT_EQ(analysis.convertedSize, static_cast<int32_t>(midi.size()));
    EXPECT_EQ(std::memcmp(analysis.convertedData, "MThd", 4), 0);
    EXPECT_EQ(analysis.rendererDriven, nullptr);
    EXPECT_EQ(unit, nullptr);
    // The settings were read: FX sent, the set's bank and the DLS entry mapped.
    EXPECT_STREQ(model->getMidiElement().c_str(), "<midi file=\"tune.mid\"/>");
    EXPECT_EQ(model->instrumentSetCount(), 1);
    ASSERT_EQ(model->dlsEntryCount(), 1);
    EXPECT_TRUE(model->samples().hasDlsBank(0));
    EXPECT_EQ(model->samples().customBankCount(), 1);
    ASSERT_EQ(renderer.entries.size(), 2u);
    EXPECT_EQ(renderer.entries[0].flags, 5);
    EXPECT_EQ(renderer.entries[0].bank, model->samples().customBankAt(0));
    EXPECT_EQ(renderer.entries[1].flags, 9);
    EXPECT_EQ(renderer.entries[1].sourceBank, 5);
    EXPECT_EQ(renderer.entries[1].bank, model->samples().dlsBankAt(0));
    EXPECT_EQ(renderer.textsOf(16).size(), 1u);
}

TEST_F(SampleSynthModel, PieceOfUnknownKindReadsNoSettings) {
    EXPECT_EQ(load({{"settings.xml", kSettings}, {"tune.ombrile", "not a piece"}, {"b.dls", dlsBank()}}), -996);
    EXPECT_EQ(model->instrumentSetCount(), 0);
    EXPECT_EQ(model->dlsEntryCount(), 0);
    EXPECT_FALSE(model->samples().hasDlsBank(0));
    EXPECT_TRUE(renderer.entries.empty());
    EXPECT_TRUE(renderer.texts.empty());
    EXPECT_EQ(analysis.rendererDriven, nullptr);
}

TEST_F(SampleSynthModel, UnreadablePackageGivesTheReadersStatus) {
    analysis.soundContext = sound;
    const char junk[] = "WEM2 but nothing after";
    EXPECT_EQ(model->loadPackage(reinterpret_cast<const unsigned char*>(junk), sizeof junk, &analysis, &unit, &meta),
              -999);
}

TEST_F(SampleSynthModel, TwoTextNodesLastIsReadFirstIsWritten) {
    const std::string set = "<samplewavetable>\n<inst patch=\"1\"><rgn pitch=\"60\" file=\"a.wav\"></rgn></inst>\n"
                            "</samplewavetable>\n";
    ASSERT_EQ(load({{"one.xml", "<wem>" + set + set + "</wem>"}, {"two.txt", "<wem>" + set + "</wem>"},
                    {"a.wav", squareWav()}}),
              0);
    // Three sets counted over both nodes, one read from the last.
    EXPECT_EQ(model->samples().customBankCount(), 3);
    EXPECT_EQ(model->instrumentSetCount(), 1);
    QssMomFileNodeCollection* c = model->files();
    const std::string first(reinterpret_cast<const char*>(c->node(0)->data()), static_cast<size_t>(c->node(0)->size()));
    EXPECT_EQ(first.rfind("<?xml", 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c->node(1)->data()), static_cast<size_t>(c->node(1)->size())),
              "<wem>" + set + "</wem>");
}

TEST_F(SampleSynthModel, ListPositionsAndBankSlots) {
    QvSampleModel& s = model->samples();
    InstrumentSet* a = s.addInstrumentSet(5);   // empty list: appended
    InstrumentSet* b = s.addInstrumentSet(-1);  // front
    InstrumentSet* c = s.addInstrumentSet(0);   // after index 0
    EXPECT_EQ(s.instrumentSetAt(0), b);
    EXPECT_EQ(s.instrumentSetAt(1), c);
    EXPECT_EQ(s.instrumentSetAt(2), a);
    EXPECT_EQ(s.instrumentSetAt(3), nullptr);
    s.removeInstrumentSet(3);
    EXPECT_EQ(s.instrumentSetCount(), 3);
    s.removeInstrumentSet(1);
    EXPECT_EQ(s.instrumentSetAt(1), a);

    SampleRegionNode* r = s.addRegion(s.addInstrument(a, 0, nullptr), 0, nullptr);
    EXPECT_EQ(r->desc.pitch, 60);
    EXPECT_EQ(r->desc.start, -1);
    EXPECT_EQ(r->desc.articulation.eg1Hold, 1000);
    EXPECT_EQ(r->desc.articulation.vibratoRate, kArticulationUnset);

    QssMomDls* bank = createMomDls(nullptr, 0, nullptr);
    EXPECT_FALSE(s.setDlsBank(1, bank));
    EXPECT_TRUE(s.setDlsBank(0, nullptr));
    EXPECT_TRUE(s.setDlsBank(0, bank));
    EXPECT_FALSE(s.setDlsBank(0, bank));
    s.keepBank(bank);
    // An entry without a bank maps nothing.
    EXPECT_TRUE(s.setDlsBank(1, nullptr));
    EXPECT_EQ(s.requestLoadBank(1, 0, 0), -1);
    EXPECT_TRUE(renderer.entries.empty());
}

TEST_F(SampleSynthModel, BanksLeaveTheRenderersMapBeforeRelease) {
    ASSERT_EQ(load({{"settings.xml", kSettings}, {"tune.ombrile", "MThd"}, {"a.wav", squareWav()}, {"b.dls", dlsBank()}}),
              0);
    const QssMomDls* dls = model->samples().dlsBankAt(0);
    const QssMomDls* custom = model->samples().customBankAt(0);
    renderer.entries.clear();
    model.reset();
    std::vector<const QssMomDls*> removed;
    for (const BankMapEntry& e : renderer.entries) {
        EXPECT_EQ(e.flags, 6);
        removed.push_back(e.bank);
    }
    EXPECT_NE(std::find(removed.begin(), removed.end(), dls), removed.end());
    EXPECT_NE(std::find(removed.begin(), removed.end(), custom), removed.end());
}

class Refresh : public SampleSynthModel {
protected:
    std::string bytesOf(const QssMomFileNode* n) {
        return std::string(reinterpret_cast<const char*>(n->data()), static_cast<size_t>(n->size()));
    }
};

TEST_F(Refresh, TwoOfThreeFound) {
    AlertRecorder alerts;
    ASSERT_EQ(load({{"settings.xml", kSettings}, {"tune.ombrile", "MThd"}, {"samples/a.wav", "old-a"},
                    {"gone.wav", "old-gone"}, {"b.dls", "old-b"}}),
              0);
    const std::string folder = root + "/edited";
    writeFile(folder + "/a.wav", "new-a");
    writeFile(folder + "/b.dls", "new-b");
    writeFile(folder + "/gone.wav", "x");  // one byte: not a file to reload
    int calls = 0, reason = -1;
    struct Seen {
        int* calls;
        int* reason;
    } seen{&calls, &reason};
    int parentStandIn = 0;
    auto* parent = reinterpret_cast<QvWidget*>(&parentStandIn);
    ASSERT_TRUE(model->refreshFiles(
        folder.c_str(),
        [](void* user, QvWidget*, const char*, int32_t r) {
            ++*static_cast<Seen*>(user)->calls;
            *static_cast<Seen*>(user)->reason = r;
        },
        &seen, parent));
    EXPECT_EQ(alerts.alerts, (std::vector<Alert>{{"Not all files refreshed", "Refreshed 2 out of 3 files"}}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reason, 1);
    EXPECT_EQ(bytesOf(model->fileAt(2)), "new-a");
    EXPECT_EQ(bytesOf(model->fileAt(3)), "old-gone");
    EXPECT_EQ(bytesOf(model->fileAt(4)), "new-b");
}

TEST_F(Refresh, OneFileWithItsMessages) {
    AlertRecorder alerts;
    ASSERT_EQ(load({{"settings.xml", "<wem></wem>"}, {"tune.ombrile", "MThd"}, {"samples/a.wav", "old-a"}}), 0);
    int parentStandIn = 0;
    auto* parent = reinterpret_cast<QvWidget*>(&parentStandIn);
    QssMomFileNode* node = model->fileAt(2);
    EXPECT_EQ(model->refreshFile(node, (root + "/nowhere").c_str(), parent), 0);
    EXPECT_EQ(alerts.alerts,
              (std::vector<Alert>{{"Cannot find file!", "Your file could not be located for reloading\n"}}));
    EXPECT_EQ(bytesOf(node), "old-a");

    const std::string folder = root + "/edited";
    writeFile(folder + "/a.wav", "");  // empty counts as found
    alerts.alerts.clear();
    EXPECT_EQ(model->refreshFile(node, folder.c_str(), parent), 1);
    EXPECT_EQ(alerts.alerts, (std::vector<Alert>{{"Found file!", folder + "/a.wav"}}));
    EXPECT_EQ(node->size(), 0);
    // Without a parent nothing is shown.
    alerts.alerts.clear();
    writeFile(folder + "/a.wav", "again");
    EXPECT_EQ(model->refreshFile(node, folder.c_str(), nullptr), 1);
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_EQ(bytesOf(node), "again");
}

TEST_F(Refresh, NothingToDo) {
    AlertRecorder alerts;
    ASSERT_EQ(load({{"settings.xml", "<wem></wem>"}, {"tune.ombrile", "MThd"}}), 0);
    int calls = 0;
    EXPECT_FALSE(model->refreshFiles(
        root.c_str(), [](void* user, QvWidget*, const char*, int32_t) { ++*static_cast<int*>(user); }, &calls,
        nullptr));
    EXPECT_EQ(alerts.alerts, (std::vector<Alert>{{"Nothing to do", "No files to refresh"}}));
    EXPECT_EQ(calls, 0);
}

}  // namespace
