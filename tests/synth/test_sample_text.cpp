// The sample text: written from the model's instrument sets and DLS entries, read back by the forgiving
// scanner with its repairs, and the settings document around it.

#include <gtest/gtest.h>

#include "ModelPackage.h"
#include "synth/DlsArticulation.h"
#include "synth/DlsCollection.h"
#include "synth/QssMomDls.h"

namespace {

using modelfix::Alert;
using modelfix::AlertRecorder;

class SampleText : public ModelPackage {};

TEST_F(SampleText, RoundTripWritesNoEmptyArticulation) {
    addNode("a.wav", squareWav());
    const std::string text =
        "<samplewavetable>\n"
        "  <inst patch=\"5\" bank=\"2\">\n"
        "    <rgn pitch=\"62\" file=\"a.wav\" kmin=\"10\" start=\"5\">\n"
        "      <loop type=\"1\" start=\"100\" length=\"50\"/>\n"
        "</rgn>\n"
        "    <rgn pitch=\"60\" file=\"a.wav\">\n"
        "      <loop start=\"100\"/>\n"
        "    <art vlpit=\"300\"/>\n"
        "</rgn>\n"
        "  </inst>\n"
        "</samplewavetable>\n";
    ASSERT_EQ(readText(text), 0);
    ASSERT_EQ(model->instrumentSetCount(), 1);
    const SampleInstrumentNode* inst = model->instrumentSetAt(0)->instrumentAt(0);
    EXPECT_EQ(inst->desc.patch, 5);
    EXPECT_EQ(inst->desc.bank, 2);
    EXPECT_EQ(inst->desc.articulationCount, 0);
    EXPECT_EQ(inst->desc.articulation.eg1Attack, kArticulationUnset);
    ASSERT_EQ(inst->regionCount(), 2);
    const SampleRegionDesc& r0 = inst->regionAt(0)->desc;
    const SampleRegionDesc& r1 = inst->regionAt(1)->desc;
    EXPECT_EQ(r0.start, 5);
    EXPECT_EQ(r0.loopStart, 100);
    EXPECT_EQ(r0.loopType, 1);
    EXPECT_EQ(r0.keyMin, 10);
    EXPECT_EQ(r0.keyMax, 127);
    EXPECT_EQ(r0.articulationCount, 0);
    EXPECT_EQ(r0.articulation.eg1Release, kArticulationUnset);
    EXPECT_EQ(r1.start, -1);
    EXPECT_EQ(r1.loopStart, 100);
    EXPECT_EQ(r1.articulationCount, 1);
    EXPECT_EQ(r1.articulation.vibratoToPitch, 300);

    const std::string out = written();
    EXPECT_EQ(out,
              "<samplewavetable>\n"
              "  <inst patch=\"5\" bank=\"2\">\n"
              "    <rgn pitch=\"62\" file=\"a.wav\" kmin=\"10\" start=\"5\">\n"
              "      <loop type=\"1\" start=\"100\" length=\"50\"/>\n"
              "</rgn>\n"
              "    <rgn pitch=\"60\" file=\"a.wav\">\n"
              "      <loop start=\"100\"/>\n"
              "    <art vlpit=\"300\"/>\n"
              "</rgn>\n"
              "  </inst>\n"
              "</samplewavetable>\n");
    EXPECT_EQ(out.find("iart"), std::string::npos);
    // The set's bank was built from the audio file and mapped for every request.
    ASSERT_EQ(renderer.entries.size(), 1u);
    EXPECT_EQ(renderer.entries[0].flags, 5);
    EXPECT_NE(renderer.entries[0].bank, nullptr);
}

TEST_F(SampleText, ArticulationWithOneValue) {
    InstrumentSet* set = model->addInstrumentSet(-1);
    SampleInstrumentNode* inst = model->addInstrument(set, 0, nullptr);
    inst->desc.articulation.vibratoToPitch = 250;
    SampleRegionNode* region = model->addRegion(inst, 0, nullptr);
    region->setFile("x.wav");
    const std::string out = written();
    EXPECT_NE(out.find("    <iart vlpit=\"250\"/>\n"), std::string::npos) << out;
    // A default region carries the default envelope.
    EXPECT_NE(out.find("<art aedel=\"0\" aeatt=\"200\" aehol=\"1000\" aedec=\"100\" aerel=\"100\" aesus=\"0\"/>"),
              std::string::npos)
        << out;
    EXPECT_EQ(inst->desc.articulationCount, 1);

    QvSampleSynthModel again(base.get());
    ASSERT_EQ(again.readSettingsText(out.c_str(), static_cast<int32_t>(out.size())), 0);
    ASSERT_EQ(again.instrumentSetCount(), 1);
    const SampleInstrumentNode* back = again.instrumentSetAt(0)->instrumentAt(0);
    EXPECT_EQ(back->desc.articulationCount, 1);
    EXPECT_EQ(back->desc.articulation.vibratoToPitch, 250);
    EXPECT_EQ(back->desc.articulation.lfoRate, kArticulationUnset);
    EXPECT_EQ(back->regionAt(0)->desc.articulationCount, 6);
}

// Values a text may carry that no connection block can hold: each is held to its block's range before it
// becomes a number of the bank, so a bank is still built, with the nearest value the block can take.
TEST_F(SampleText, OutOfRangeArticulationIsClampedIntoTheBank) {
    using namespace dls;
    constexpr int32_t kMostCents = 2147483582;  // 32767.999 cents in 16.16
    const struct {
        const char* attribute;
        const char* text;
        uint16_t source, destination;
        int32_t scale;
    } cases[] = {
        {"vlpit", "11111111111111111111111111111114", kSrcVibrato, kDstPitch, kMostCents},
        {"vlpit", "-99999999999", kSrcVibrato, kDstPitch, -kMostCents},
        {"mlpcc", "2147483647", kSrcLfo, kDstPitch, kMostCents},
        {"mlpit", "nan", kSrcLfo, kDstPitch, 0},
        {"vlpit", "0", kSrcVibrato, kDstPitch, 0},
        {"aesus", "99999999999", kSrcNone, kDstEg1Sustain, 100 * 655360},
        {"aesus", "-40", kSrcNone, kDstEg1Sustain, 0},
        {"aesus", "0", kSrcNone, kDstEg1Sustain, 0},
        {"aeatt", "99999999999", kSrcNone, kDstEg1Attack, timeCentsFromSeconds(2147483.647)},
        {"aerel", "-20", kSrcNone, kDstEg1Release, kZeroTime},
        {"aedec", "inf", kSrcNone, kDstEg1Decay, kZeroTime},
        {"vlfre", "99999999999", kSrcNone, kDstVibratoFrequency, pitchCentsFromHz(2147483.647)},
        {"mlfre", "-5", kSrcNone, kDstLfoFrequency, pitchCentsFromHz(0.001)},
        {"mlfre", "0", kSrcNone, kDstLfoFrequency, pitchCentsFromHz(0.001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + "=" + c.text);
        // A fresh model for each text, so that the one bank it maps is that text's.
        model = std::make_unique<QvSampleSynthModel>(base.get());
        model->setRenderer(&renderer);
        model->setSoundContext(sound);
        addNode("a.wav", squareWav());
        renderer.entries.clear();
        const std::string text =
            std::string("<samplewavetable>\n  <inst patch=\"1\">\n    <rgn pitch=\"60\" file=\"a.wav\">\n    <art ") +
            c.attribute + "=\"" + c.text + "\"/>\n</rgn>\n  </inst>\n</samplewavetable>\n";
        ASSERT_EQ(readText(text), 0);
        ASSERT_EQ(renderer.entries.size(), 1u);
        const DlsRegion& region = renderer.entries[0].bank->getCollection()->instruments[0].regions[0];
        ASSERT_TRUE(region.articulator);
        ASSERT_EQ(region.articulator->connectionCount, 1u);
        const DlsConnection& block = region.articulator->connections[0];
        EXPECT_EQ(block.source, c.source);
        EXPECT_EQ(block.destination, c.destination);
        EXPECT_EQ(block.scale, c.scale);
    }
}

TEST_F(SampleText, RepairsOfOlderTexts) {
    const std::string text =
        "<samplewavetable>\n"
        "<inst patch=\"1\"/>\n"
        "<rgn pitch=\"60\" file=\"a.wav\"><art aeatt=\"7\"//></rgn>\n"
        "</inst>\n"
        "</samplewavetable>\n";
    ASSERT_EQ(readText(text), 0);
    ASSERT_EQ(model->instrumentSetCount(), 1);
    const SampleInstrumentNode* inst = model->instrumentSetAt(0)->instrumentAt(0);
    EXPECT_EQ(inst->desc.patch, 1);
    ASSERT_EQ(inst->regionCount(), 1);
    EXPECT_EQ(inst->regionAt(0)->desc.articulation.eg1Attack, 7);
    // The repaired text is what the model keeps.
    const std::string kept = model->getSampleText().c_str();
    EXPECT_NE(kept.find("<inst patch=\"1\" >"), std::string::npos) << kept;
    EXPECT_NE(kept.find("aeatt=\"7\" />"), std::string::npos) << kept;
}

TEST_F(SampleText, SampleSetTagsThatAreNotRecognised) {
    for (const char* tag : {"<samplewavetable a=\"1\">\n", "<samplewavetable><inst"}) {
        QvSampleSynthModel m(base.get());
        const std::string text = std::string(tag) + "<inst patch=\"1\"><rgn pitch=\"60\" file=\"a.wav\"></rgn></inst>" +
                                 "</samplewavetable>";
        EXPECT_EQ(m.readSettingsText(text.c_str(), static_cast<int32_t>(text.size())), 0) << tag;
        EXPECT_EQ(m.instrumentSetCount(), 0) << tag;
    }
}

TEST_F(SampleText, StopsKeepWhatWasRead) {
    const std::string good = "<samplewavetable>\n<inst patch=\"1\"><rgn pitch=\"60\" file=\"a.wav\"></rgn></inst>\n"
                             "</samplewavetable>\n";
    struct Case {
        const char* what;
        std::string tail;
    };
    const Case cases[] = {
        {"dls file not in the package", "<dlswavetable file=\"none.dls\"><loadall/></dlswavetable>"},
        {"instrument without regions", "<samplewavetable>\n<inst patch=\"2\"></inst>\n</samplewavetable>"},
        {"instrument without patch", "<samplewavetable>\n<inst><rgn pitch=\"1\" file=\"a\"></rgn></inst>\n</samplewavetable>"},
        {"region without pitch", "<samplewavetable>\n<inst patch=\"2\"><rgn file=\"a\"></rgn></inst>\n</samplewavetable>"},
        {"unclosed articulation", "<samplewavetable>\n<inst patch=\"2\"><iart aeatt=\"1\"><rgn pitch=\"1\" file=\"a\"></rgn></inst>\n</samplewavetable>"},
        {"unclosed comment", "<!-- never closed >"},
        {"fxms without blank", "<fxms>x</fxms>"},
        {"midi without file", "<midi x=\"1\"/>"},
        {"a < without >", "<"},
    };
    for (const Case& c : cases) {
        QvSampleSynthModel m(base.get());
        const std::string text = good + c.tail;
        EXPECT_EQ(m.readSettingsText(text.c_str(), static_cast<int32_t>(text.size())), -999) << c.what;
        EXPECT_EQ(m.instrumentSetCount(), 1) << c.what;
    }
}

TEST_F(SampleText, WriterRefusesInstrumentsWithoutRegions) {
    AlertRecorder alerts;
    InstrumentSet* set = model->addInstrumentSet(0);
    model->addInstrument(set, 0, nullptr);
    DlsEntry* entry = model->addDlsEntry(0);
    entry->file = "b.dls";
    model->addLoadItem(entry, 0);
    int32_t result = 0;
    std::string out = written(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "<samplewavetable>\n  <inst patch=\"0\">\n  </inst>\n</samplewavetable>\n");
    // Without an alert parent nothing is shown.
    EXPECT_TRUE(alerts.alerts.empty());

    int parentStandIn = 0;
    model->samples().setAlertParent(reinterpret_cast<QvWidget*>(&parentStandIn));
    written(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(alerts.alerts,
              (std::vector<Alert>{{"Cannot apply!", "You *must* have a region for every instrument."}}));

    model->removeInstrumentSet(0);
    model->addDlsEntry(5);  // an entry without items
    alerts.alerts.clear();
    out = written(&result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out, "<dlswavetable file=\"b.dls\"><loadall/></dlswavetable>\n<dlswavetable file=\"\"></dlswavetable>\n");
    EXPECT_EQ(alerts.alerts,
              (std::vector<Alert>{{"Cannot apply!", "You *must* have a Dls Item for every Dls Wavetable"}}));
}

TEST_F(SampleText, DlsLoadItemsMapTheirBank) {
    addNode("sounds/Bank.dls", dlsBank());
    const std::string text = "<dlswavetable file=\"sounds/bank.DLS\"><loadall/><loadbank tobank=\"128\" frbank=\"256\"/>"
                             "<loadpatch tobank=\"1\" frbank=\"2\" topatch=\"3\" frpatch=\"4\"/>"
                             "<loadpatch topatch=\"7\" frpatch=\"9\"/><other/></dlswavetable>\n";
    ASSERT_EQ(readText(text), 0);
    ASSERT_EQ(model->dlsEntryCount(), 1);
    const DlsEntry* e = model->dlsEntryAt(0);
    ASSERT_EQ(e->count(), 5);
    EXPECT_EQ(e->itemAt(1)->kind, 8);
    EXPECT_EQ(e->itemAt(1)->sourceBank, 128);
    EXPECT_EQ(e->itemAt(1)->targetBank, 256);
    EXPECT_EQ(e->itemAt(2)->sourceProgram, 3);
    EXPECT_EQ(e->itemAt(2)->targetProgram, 4);
    EXPECT_EQ(e->itemAt(3)->sourceBank, 0);
    EXPECT_EQ(e->itemAt(3)->sourceProgram, 7);
    EXPECT_EQ(e->itemAt(3)->targetProgram, 9);
    EXPECT_EQ(e->itemAt(4)->kind, 4);
    ASSERT_EQ(renderer.entries.size(), 4u);
    EXPECT_EQ(renderer.entries[0].flags, 5);
    EXPECT_EQ(renderer.entries[1].flags, 9);
    EXPECT_EQ(renderer.entries[2].flags, 23);
    EXPECT_EQ(renderer.entries[2].targetProgram, 4);
    EXPECT_EQ(renderer.entries[2].sourceProgram, 3);
    EXPECT_NE(renderer.entries[0].bank, nullptr);
    EXPECT_EQ(std::string(model->getSampleText().c_str()), text.substr(0, text.size() - 1));

    // The written form: the entry's name as read, the unknown item as a load-all.
    EXPECT_EQ(written(), "<dlswavetable file=\"sounds/bank.DLS\"><loadall/><loadbank tobank=\"128\" frbank=\"256\"/>"
                         "<loadpatch tobank=\"1\" frbank=\"2\" topatch=\"3\" frpatch=\"4\"/>"
                         "<loadpatch topatch=\"7\" frpatch=\"9\"/><loadall/></dlswavetable>\n");

}

TEST_F(SampleText, RefusedLoadBankEndsTheRead) {
    addNode("b.dls", dlsBank());
    renderer.refuseMaps = true;
    EXPECT_EQ(readText("<dlswavetable file=\"b.dls\"><loadall/><loadbank tobank=\"1\"/><loadall/></dlswavetable>"), -1);
    EXPECT_EQ(renderer.entries.size(), 2u);
}

TEST_F(SampleText, SettingsDocumentParts) {
    addNode("settings.xml", "old");
    const std::string text =
        "<?xml version=\"1.0\"?>\n<wem>\n<!-- a comment -->"
        "<midi file=\"a.mid\"/><MIDI file=\"b.mid\" tempo=\"1\"></midi>"
        "<effects a=\"1\"><fxm><unit c=\"com/nerova_group/reverb\"/></fxm></effects>"
        "<fxms l=\"1\" p=\"3\"><fxm><unit c=\"com/nerova_group/chorus\"/></fxm></fxms>"
        "</wem>";
    ASSERT_EQ(readText(text), 0);
    EXPECT_STREQ(model->getMidiElement().c_str(), "<MIDI file=\"b.mid\" tempo=\"1\"></midi>");
    EXPECT_STREQ(model->synth().masterEffectsText().c_str(), "<fxm><unit c=\"reverb\"/></fxm>");
    EXPECT_STREQ(model->synth().lineNetworkSetAt(1).c_str(), "<fxm><unit c=\"chorus\"/></fxm>");
    EXPECT_EQ(model->synth().linePolyphonyAt(1), 3);
    const auto effects = renderer.textsOf(16);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0], "<effects a=\"1\"><fxm><unit c=\"reverb\"/></fxm></effects>");

    QvString doc;
    ASSERT_TRUE(model->buildSettingsText("<samplewavetable>\n</samplewavetable>\n", doc));
    EXPECT_STREQ(doc.c_str(),
                 "<?xml version=\"1.0\"?>\n<wem>\n<MIDI file=\"b.mid\" tempo=\"1\"></midi>"
                 "<effects a=\"1\"><fxm><unit c=\"reverb\"/></fxm></effects>"
                 "<fxms l=\"1\" p=\"3\"><fxm><unit c=\"chorus\"/></fxm></fxms>"
                 "<samplewavetable>\n</samplewavetable>\n</wem>");
    const QssMomFileNode* node = model->fileAt(0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->data()), static_cast<size_t>(node->size())),
              doc.c_str());

    QvSampleSynthModel bare(base.get());
    EXPECT_FALSE(bare.buildSettingsText(nullptr, doc));
    EXPECT_NE(std::string(doc.c_str()).find("<wem>"), std::string::npos);
}

TEST_F(SampleText, CommitStoresTheTextAndCallsBack) {
    InstrumentSet* set = model->addInstrumentSet(0);
    model->addRegion(model->addInstrument(set, 0, nullptr), 0, nullptr)->setFile("w.wav");
    struct Seen {
        std::string text;
        int reason = -1;
    } seen;
    ASSERT_TRUE(model->commitXml(
        3,
        [](void* user, QvWidget*, const char* text, int32_t reason) {
            static_cast<Seen*>(user)->text = text;
            static_cast<Seen*>(user)->reason = reason;
        },
        &seen, nullptr));
    EXPECT_EQ(seen.reason, 3);
    EXPECT_EQ(seen.text, model->getSampleText().c_str());
    EXPECT_NE(seen.text.find("file=\"w.wav\""), std::string::npos);
    model->removeInstrumentSet(0);
    ASSERT_TRUE(model->commitXml(0, nullptr, nullptr, nullptr));
    EXPECT_STREQ(model->getSampleText().c_str(), "");
}

TEST_F(SampleText, LongFileNamesAreKeptWhole) {
    const std::string longName = std::string(300, 'n') + ".wav";
    const std::string text = "<samplewavetable>\n<inst patch=\"1\"><rgn pitch=\"60\" file=\"" + longName +
                             "\"></rgn></inst>\n</samplewavetable>\n";
    ASSERT_EQ(readText(text), 0);
    const SampleRegionNode* r = model->instrumentSetAt(0)->instrumentAt(0)->regionAt(0);
    EXPECT_EQ(std::string(r->file.c_str()), longName);
    // Never a cut name that could name another file.
    EXPECT_EQ(r->desc.file[0], '\0');
    EXPECT_NE(written().find(longName), std::string::npos);
}

}  // namespace
