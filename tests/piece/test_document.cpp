#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/QvContext.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceParameterTable.h"
#include "piece/PieceXml.h"

namespace {

Ombrile_File_ObjectInstance* firstInstance(Ombrile_File& doc, int type) {
    return doc.objectByType(type)->instanceAt(1);
}

Ombrile_File_ParameterInstance* valueOf(Ombrile_File& doc, int type, int id) {
    return firstInstance(doc, type)->parameterInstanceById(id);
}

std::string formatted(const Ombrile_File_ParameterInstance* v) {
    char buffer[1000];
    return v->formatValue(buffer, sizeof(buffer));
}

std::string names(Ombrile_File_Object* object) {
    std::string out;
    for (auto* n = object->getInstances().firstNode(); n; n = n->next) {
        if (!out.empty()) out += ",";
        out += n->element->getName();
    }
    return out;
}

std::string alternativeBlock(const std::string& call) {
    return "  if (ombrile_GetRandomFromTo(0,100) > 50)\n  then\n    " + call + "\n  end\n";
}

TEST(PieceDocument, DefaultPieceHasOneInstancePerTypeWithDefaults) {
    for (int size : {0, 3}) {  // no data, and data too short to be a piece
        Ombrile_File doc(nullptr, size ? "abc" : nullptr, size);
        EXPECT_TRUE(doc.isOk());
        EXPECT_EQ(doc.getTimeBase(), 960);
        const char* expected[] = {"File", "Default", "Default", "Default", "Default", "Piece", "Default"};
        int rows = 0;
        for (int type = 1; type <= 7; ++type) {
            Ombrile_File_Object* object = doc.objectByType(type);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(object->instanceCount(), 1);
            Ombrile_File_ObjectInstance* instance = object->instanceAt(1);
            EXPECT_STREQ(instance->getName(), expected[type - 1]);
            for (int i = 0; i < instance->parameterCount(); ++i, ++rows) {
                Ombrile_File_Parameter* p = instance->parameterAt(i);
                ASSERT_EQ(p->valueCount(), 1);
                // Defaults are shared, never copied.
                EXPECT_EQ(p->firstValue()->getText(), p->getDefinition()->defaultText) << p->getId();
                EXPECT_FALSE(p->firstValue()->hasOwnCopy());
            }
        }
        EXPECT_EQ(rows, kPieceParameterCount);
        EXPECT_TRUE(valueOf(doc, 6, 312)->getText()[0] == '\0');  // no start script generated
    }
}

// A file may name an instance like the hidden override rules, which the file forms never write: the type still
// gets its "Default", so that the document reads back as it was written (a reference to "Default" included).
TEST(PieceDocument, ATypeWithOnlyHiddenInstancesStillGetsItsDefault) {
    auto jsonOf = [](Ombrile_File& document) {
        int length = 0;
        char* text = makePieceJsonText(&document, &length);
        std::string s(text ? text : "", static_cast<size_t>(length));
        qvFree(text);
        return s;
    };
    const std::string json = "{\"n\":[{\"hFR\\u0001\":[]},{\"vLead\":[62,\"Default\"]}]}";
    Ombrile_File doc(nullptr, json.data(), static_cast<int>(json.size()));
    Ombrile_File_Object* harmony = doc.objectByType(kPieceTypeHarmonyRule);
    ASSERT_EQ(harmony->instanceCount(), 2);
    EXPECT_STREQ(harmony->instanceAt(1)->getName(), kOmbrileOverrideRuleName);
    EXPECT_STREQ(harmony->instanceAt(2)->getName(), "Default");
    std::string written = jsonOf(doc);
    Ombrile_File back(nullptr, written.data(), static_cast<int>(written.size()));
    EXPECT_TRUE(back.isOk());
    EXPECT_EQ(jsonOf(back), written);
}

TEST(PieceDocument, IdsAreUniqueAcrossThreads) {
    Ombrile_File a(nullptr, nullptr, 0);
    Ombrile_File b(nullptr, nullptr, 0);
    EXPECT_GT(b.getId(), a.getId());

    std::vector<std::vector<int>> taken(4);
    std::vector<std::thread> threads;
    for (auto& ids : taken) {
        threads.emplace_back([&ids] {
            for (int i = 0; i < 2000; ++i) ids.push_back(nextDocumentId());
        });
    }
    for (auto& t : threads) t.join();
    std::set<int> all;
    for (auto& ids : taken) all.insert(ids.begin(), ids.end());
    EXPECT_EQ(all.size(), 8000u);
}

TEST(PieceDocument, LookupsOfObjectsAndInstances) {
    Ombrile_File doc(nullptr, nullptr, 0);
    EXPECT_EQ(doc.findObject("Next Note Rule"), doc.objectByType(2));
    EXPECT_EQ(doc.findObject("Frequency Jump Rule"), doc.objectByType(2));
    EXPECT_EQ(doc.findObject("voice"), nullptr);
    EXPECT_EQ(doc.objectByType(8), nullptr);

    Ombrile_File_Object* voices = doc.objectByType(7);
    voices->addInstance("Bass", false, true, nullptr);
    EXPECT_EQ(voices->instanceByName("BASS"), voices->instanceAt(2));
    EXPECT_EQ(voices->indexOfInstance("BASS"), -1);
    EXPECT_EQ(doc.indexOfInstance(7, "Bass"), 1);
    EXPECT_EQ(doc.indexOfInstance(9, "Bass"), -1);
    EXPECT_EQ(voices->instanceAt(0), nullptr);
    EXPECT_EQ(voices->instanceAt(3), nullptr);
    EXPECT_EQ(doc.findOrAddInstance(7, "bass", false), nullptr);  // exact here
    Ombrile_File_ObjectInstance* lead = doc.findOrAddInstance(7, "Lead", true);
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(doc.findOrAddInstance(7, "Lead", true), lead);
    EXPECT_EQ(lead->parameterInstanceById(43)->getText(), std::string("33"));  // completed on creation
    EXPECT_EQ(lead->parameterByName("pitch RANGE")->getId(), 44);
    EXPECT_EQ(lead->parameterById(10), nullptr);  // a Piece parameter
}

TEST(PieceDocument, AddInstanceMakesNamesUniqueAndInsertsAfter) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_Object* voices = doc.objectByType(7);
    voices->getInstances().clear();
    Ombrile_File_ObjectInstance* v1 = voices->addInstance("Voice", false, false, nullptr);
    EXPECT_STREQ(v1->getName(), "Voice");
    EXPECT_STREQ(voices->addInstance("Voice", false, false, nullptr)->getName(), "Voice 2");
    EXPECT_STREQ(voices->addInstance("Voice", false, false, nullptr)->getName(), "Voice 3");
    voices->addInstance("Drums", false, false, v1);
    EXPECT_EQ(names(voices), "Voice,Drums,Voice 2,Voice 3");

    Ombrile_File_Object* scales = doc.objectByType(5);
    EXPECT_STREQ(scales->addInstance("Voice", true, false, nullptr)->getName(), "Voice 1");
    // A name longer than any old fixed buffer is kept whole.
    std::string longName(600, 'x');
    EXPECT_EQ(scales->addInstance(longName.c_str(), false, false, nullptr)->getName(), longName);
    // File and Piece instances keep their fixed names.
    EXPECT_STREQ(doc.objectByType(6)->addInstance("Other", false, false, nullptr)->getName(), "Piece");
}

TEST(PieceDocument, SetValueSharesTheDefaultIgnoringCase) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ParameterInstance* usePatch = valueOf(doc, 7, 296);
    usePatch->setValue("yes");
    EXPECT_STREQ(usePatch->formatValue(), "Yes");
    EXPECT_FALSE(usePatch->hasOwnCopy());
    usePatch->setValue("No");
    EXPECT_STREQ(usePatch->getText(), "No");
    EXPECT_TRUE(usePatch->hasOwnCopy());
    usePatch->setValue(usePatch->getText());  // set to its own text
    EXPECT_STREQ(usePatch->getText(), "No");
    usePatch->setValue(nullptr);
    EXPECT_STREQ(usePatch->getText(), "");
    EXPECT_STREQ(usePatch->getName(), "Use Patch?");
    EXPECT_STREQ(valueOf(doc, 6, 11)->getName(), "Range");  // short name
    EXPECT_EQ(usePatch->getDocument(), &doc);
}

TEST(PieceDocument, RuleWeightsParseAndFormat) {
    Ombrile_File doc(nullptr, nullptr, 0);
    // The default texts (largest weight .127) are scaled to a largest weight of 1 and equal the preset texts.
    const struct {
        int type, id, count, presetId;
    } rules[] = {{2, 6, 12, 292}, {3, 5, 12, 293}, {4, 8, 9, 294}, {5, 7, 12, 295}};
    for (const auto& r : rules) {
        Ombrile_File_ParameterInstance* v = valueOf(doc, r.type, r.id);
        EXPECT_EQ(v->getNumberCount(), r.count);
        EXPECT_EQ(formatted(v), lookupOptionText(r.presetId)) << r.id;
    }
    Ombrile_File_ParameterInstance* scale = valueOf(doc, 5, 7);
    EXPECT_EQ(scale->getNumbers()[0], 0x1000000);

    const struct {
        double weight;
        const char* text;
    } numbers[] = {{0.5, ".5"}, {1.0, "1"}, {0.0, "0"}, {0.29843, ".2984"}, {0.125, ".125"}};
    for (const auto& c : numbers) {
        Ombrile_File_ParameterInstance* v = valueOf(doc, 4, 8);
        v->setValue("0 0 0 0 0 0 0 0 0");
        v->setNumberAt(0, c.weight);
        EXPECT_EQ(formatted(v), std::string(c.text) + " 0 0 0 0 0 0 0 0") << c.weight;
    }
    Ombrile_File_ParameterInstance* rhythm = valueOf(doc, 4, 8);
    rhythm->setValue("0 127 64 -3");
    EXPECT_DOUBLE_EQ(rhythm->numberAt(1), 1.0);
    EXPECT_NEAR(rhythm->numberAt(2), 64.0 / 127.0, 1e-6);
    EXPECT_EQ(rhythm->numberAt(3), 0.0);
    EXPECT_EQ(rhythm->numberAt(9), 0.0);
    rhythm->setValue(".5 .25 1e300");  // a huge weight must not overflow the fixed-point conversion
    EXPECT_DOUBLE_EQ(rhythm->numberAt(2), 1.0);
    // A non-rule value has no numbers and formats as its text.
    Ombrile_File_ParameterInstance* tempo = valueOf(doc, 6, 10);
    EXPECT_EQ(tempo->getNumberCount(), 0);
    EXPECT_EQ(formatted(tempo), "40");
}

TEST(PieceDocument, EnvelopesParseClipAndFormat) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ParameterInstance* volume = valueOf(doc, 7, 70);
    ASSERT_TRUE(volume->hasEnvelope());
    EXPECT_FALSE(valueOf(doc, 7, 43)->hasEnvelope());

    const struct {
        const char* text;
        std::vector<std::pair<int, double>> points;  // index, expected value
        const char* format;
    } cases[] = {
        {"0-100%=64", {{0, 64}, {50, 64}, {100, 64}}, "0-100%=64"},
        {"0-49%=10 50-100%=127", {{49, 10}, {50, 127}}, "0-49%=10 50-100%=127"},
        {"20%=300", {{19, 0}, {20, 127}, {21, 0}}, "0-19%=0 20%=127 21-100%=0"},
        {"0-99%=1 100%=2", {{99, 1}, {100, 2}}, "0-99%=1 100%=2"},
        // The minus of the later entry makes no range of the earlier one.
        {"10%=5 20-30%=7", {{10, 5}, {11, 0}, {20, 7}, {30, 7}}, "0-9%=0 10%=5 11-19%=0 20-30%=7 31-100%=0"},
        {"30-10%=9", {{30, 9}, {29, 0}, {31, 0}}, "0-29%=0 30%=9 31-100%=0"},
        // Indexes outside 0..100 are clipped to the stored points.
        {"-5-3%=9", {{0, 9}, {3, 9}, {4, 0}}, "0-3%=9 4-100%=0"},
        {"95-150%=8", {{94, 0}, {95, 8}, {100, 8}}, "0-94%=0 95-100%=8"},
        {"150%=9", {{100, 0}}, "0-100%=0"},
        {"0-100%=-4", {{0, 0}}, "0-100%=0"},
        {"0-100%=12.5", {{0, 12.5}}, "0-100%=12"},
        {"garbage", {{0, 0}}, "0-100%=0"},
    };
    for (const auto& c : cases) {
        volume->setValue(c.text);
        for (auto [index, value] : c.points) EXPECT_DOUBLE_EQ(volume->envelopeValueAt(index), value) << c.text;
        EXPECT_EQ(formatted(volume), c.format) << c.text;
        EXPECT_STREQ(volume->formatValue(), c.text);
    }

    volume->setValue("0-100%=64");
    volume->setEnvelopeValueAt(50, 10.75);
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(50), 10.75);
    EXPECT_EQ(formatted(volume), "0-49%=64 50%=10 51-100%=64");
    EXPECT_STREQ(volume->getText(), "0-100%=64");  // points change, the text does not
    for (int outside : {-1, 101}) {
        volume->setEnvelopeValueAt(outside, 5);
        EXPECT_EQ(volume->envelopeValueAt(outside), 0.0);
    }
    EXPECT_EQ(valueOf(doc, 7, 43)->envelopeValueAt(0), 0.0);
}

// The writers skip formatting numbers and envelopes still at their defaults; an edit of the points alone (the
// text stays the default's) must still be written.
TEST(PieceDocument, WrittenNumbersAndEnvelopesFollowEditsOfThePoints) {
    Ombrile_File doc(nullptr, nullptr, 0);
    int checked = 0;
    for (int type = kPieceTypeFile; type <= kPieceTypeVoice; ++type) {
        Ombrile_File_ObjectInstance* instance = doc.objectByType(type)->instanceAt(1);
        for (int i = 0; i < instance->parameterCount(); ++i) {
            Ombrile_File_ParameterInstance* value = instance->parameterAt(i)->firstValue();
            int kind = value->getDefinition()->kind;
            if (kind != kPieceKindRuleWeights && kind != kPieceKindEnvelope) continue;
            EXPECT_EQ(std::string(pieceValueTextForWriting(value).c_str()), formatted(value)) << value->getName();
            ++checked;
        }
    }
    EXPECT_GT(checked, 4);

    Ombrile_File_ParameterInstance* volume = valueOf(doc, 7, 70);
    volume->setEnvelopeValueAt(50, 10);
    EXPECT_STREQ(pieceValueTextForWriting(volume).c_str(), "0-49%=127 50%=10 51-100%=127");
    // An edit of one value's points is that value's alone: another document's default keeps the row's points,
    // and setting the edited value to the default text gives them back.
    Ombrile_File other(nullptr, nullptr, 0);
    EXPECT_EQ(valueOf(other, 7, 70)->envelopeValueAt(50), 127.0);
    EXPECT_STREQ(pieceValueTextForWriting(valueOf(other, 7, 70)).c_str(), "0-100%=127");
    volume->setValue(valueOf(other, 7, 70)->getText());
    EXPECT_EQ(volume->envelopeValueAt(50), 127.0);
    Ombrile_File_ParameterInstance* weights = valueOf(doc, 3, 5);
    std::string before = formatted(weights);
    weights->setNumberAt(0, 0.5);
    EXPECT_NE(std::string(pieceValueTextForWriting(weights).c_str()), before);
    EXPECT_EQ(std::string(pieceValueTextForWriting(weights).c_str()), formatted(weights));
}

TEST(PieceDocument, TempoAlternativesFoldIntoThePieceStartScript) {
    const char text[] = "File\nPiece\n\t1\tPiece\n\t\t\t10\tTempo\t40\t120\n";
    Ombrile_File doc(nullptr, text, static_cast<int>(std::strlen(text)));
    ASSERT_TRUE(doc.isOk());
    Ombrile_File_Parameter* tempo = firstInstance(doc, 6)->parameterById(10);
    ASSERT_EQ(tempo->valueCount(), 1);
    EXPECT_STREQ(tempo->firstValue()->getText(), "40");
    EXPECT_EQ(std::string(valueOf(doc, 6, 312)->getText()),
              "function ob_trigger_start()\n" + alternativeBlock("ombrile_Trigger_Parameter_Set(\"Tempo\", \"40\")") +
                  alternativeBlock("ombrile_Trigger_Parameter_Set(\"Tempo\", \"120\")") + "end\n");
    EXPECT_TRUE(doc.pieceStartScript.isEmpty());
    EXPECT_FALSE(doc.scriptsGenerated);
}

TEST(PieceDocument, RuleAndVoiceAlternativesAndRoots) {
    const char text[] =
        "File\n"
        "Harmony Rule\n\t1\tH1\n\t2\tH2\n\t\t\t5\tValue\t1 0 0\t0 1 0\n"
        "Piece\n\t1\tPiece\n\t\t\t19\tPiece Roots\tC\tD  \n"
        "Voice\n\t1\tBass\n\t\t\t48\tPatch\t001-Acoustic Grand Piano\t002-Bright Acoustic Piano\n";
    Ombrile_File doc(nullptr, text, static_cast<int>(std::strlen(text)));
    ASSERT_TRUE(doc.isOk());
    Ombrile_File_ObjectInstance* h2 = doc.objectByType(3)->instanceAt(2);
    ASSERT_NE(h2, nullptr);
    EXPECT_STREQ(h2->parameterInstanceById(5)->getText(), "1 0 0");
    EXPECT_STREQ(valueOf(doc, 6, 19)->getText(), "C D");  // roots join, no script
    EXPECT_EQ(std::string(valueOf(doc, 6, 312)->getText()),
              "function ob_trigger_start()\n" +
                  alternativeBlock("ombrile_Trigger_Object_Parameter_Set(\"Harmony Rule\", 2, \"Value\", \"1 0 0\")") +
                  alternativeBlock("ombrile_Trigger_Object_Parameter_Set(\"Harmony Rule\", 2, \"Value\", \"0 1 0\")") +
                  "end\n");
    Ombrile_File_ObjectInstance* bass = doc.objectByType(7)->instanceByName("Bass");
    ASSERT_NE(bass, nullptr);
    EXPECT_STREQ(bass->parameterInstanceById(48)->getText(), "001-Acoustic Grand Piano");
    EXPECT_EQ(std::string(bass->parameterInstanceById(313)->getText()),
              "function ob_trigger_start()\n" +
                  alternativeBlock("ombrile_Trigger_Parameter_Set(\"Patch\", \"001-Acoustic Grand Piano\")") +
                  alternativeBlock("ombrile_Trigger_Parameter_Set(\"Patch\", \"002-Bright Acoustic Piano\")") +
                  "end\n");
}

TEST(PieceDocument, GeneratedScriptEscapesItsStrings) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = doc.objectByType(7)->addInstance("V", false, false, nullptr);
    Ombrile_File_Parameter* notes = voice->parameterById(235);
    notes->addValue("say \"hi\"");
    notes->addValue("a\\b\nend\r");
    voice->completeParameters();
    EXPECT_EQ(notes->valueCount(), 1);
    EXPECT_EQ(std::string(voice->parameterInstanceById(313)->getText()),
              alternativeBlock("ombrile_Trigger_Parameter_Set(\"Notes\", \"say \\\"hi\\\"\")") +
                  alternativeBlock("ombrile_Trigger_Parameter_Set(\"Notes\", \"a\\\\b\\nend\\r\")"));
    EXPECT_TRUE(doc.scriptsGenerated);
}

TEST(PieceDocument, RenameRefusesAndRenamesReferences) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_Object* voices = doc.objectByType(7);
    Ombrile_File_ObjectInstance* lead = voices->addInstance("Lead", false, true, nullptr);
    for (const char* refused : {"", "?", "Default", "Lead"}) {
        EXPECT_FALSE(lead->rename(refused, 1)) << refused;
        EXPECT_FALSE(lead->rename(refused, 2)) << refused;
        EXPECT_STREQ(lead->getName(), "Lead");
    }
    EXPECT_TRUE(lead->rename("Lead", 0));  // the constructor's mode only stores

    Ombrile_File_Object* harmonies = doc.objectByType(3);
    Ombrile_File_ObjectInstance* h = harmonies->addInstance("Warm", false, true, nullptr);
    Ombrile_File_ObjectInstance* bass = voices->instanceAt(1);
    bass->parameterInstanceById(62)->setValue("Warm");
    bass->parameterInstanceById(64)->setValue("Warm");   // names are renamed whatever type they refer to
    bass->parameterInstanceById(138)->setValue("warm");  // exact match only
    valueOf(doc, 6, 26)->setValue("Warm");
    valueOf(doc, 6, 10)->setValue("Warm");  // not a reference
    EXPECT_TRUE(h->rename("Cold", 1));
    EXPECT_STREQ(h->getName(), "Cold");
    EXPECT_STREQ(bass->parameterInstanceById(62)->getText(), "Cold");
    EXPECT_STREQ(bass->parameterInstanceById(64)->getText(), "Cold");
    EXPECT_STREQ(bass->parameterInstanceById(138)->getText(), "warm");
    EXPECT_STREQ(valueOf(doc, 6, 26)->getText(), "Cold");
    EXPECT_STREQ(valueOf(doc, 6, 10)->getText(), "Warm");

    // Mode 2 renames without touching references.
    EXPECT_TRUE(h->rename("Hot", 2));
    EXPECT_STREQ(bass->parameterInstanceById(62)->getText(), "Cold");
}

// ---- Playing hooks: a fake playing side that records what the document asks of it ----

struct PlayLog {
    std::vector<std::string> calls;
    int lockDepth = 0;
    int maxDepth = 0;
};
PlayLog* playLog = nullptr;
int fakePlayingFile = 0;
int fakeRuntime = 0;

void record(const std::string& call) {
    playLog->calls.push_back(call + "@" + std::to_string(playLog->lockDepth));
}

class PlayingDocument : public ::testing::Test {
protected:
    void SetUp() override {
        playLog = &log;
        OmbrilePlayingHooks hooks;
        hooks.startPlayingFile = [](Ombrile_File*) {
            record("start");
            return reinterpret_cast<PlayingFile*>(&fakePlayingFile);
        };
        hooks.stopPlayingFile = [](PlayingFile*) { record("stop"); };
        hooks.addRuntimeObject = [](PlayingFile*, Ombrile_File_ObjectInstance* instance) {
            record(std::string("add ") + instance->getName());
            instance->setRuntimeObject(reinterpret_cast<ObRuntimeClass*>(&fakeRuntime));
        };
        hooks.removeRuntimeObject = [](PlayingFile*, Ombrile_File_ObjectInstance* instance) {
            record(std::string("remove ") + instance->getName());
        };
        hooks.deleteRuntimeObject = [](ObRuntimeClass*) { record("delete"); };
        hooks.computeLength = [](PlayingFile*) { record("length"); };
        setOmbrilePlayingHooks(hooks);
        setOmbrileSoundLockHooks(
            [](QssContext*) { playLog->maxDepth = std::max(playLog->maxDepth, ++playLog->lockDepth); },
            [](QssContext*) { --playLog->lockDepth; });
        context.setSoundContext(reinterpret_cast<QssContext*>(&fakeSound));
    }
    void TearDown() override {
        setOmbrilePlayingHooks(OmbrilePlayingHooks());
        setOmbrileSoundLockHooks(nullptr, nullptr);
        context.setSoundContext(nullptr);
        playLog = nullptr;
    }
    PlayLog log;
    int fakeSound = 0;
    QvContext context{"Ravelox"};
};

TEST_F(PlayingDocument, RuntimeObjectsAreMadeAndDroppedUnderTheLock) {
    {
        Ombrile_File doc(&context, nullptr, 0);
        doc.redrawPieceLength();  // not playing: nothing
        doc.startPlaying();
        EXPECT_TRUE(doc.isPlaying());
        doc.redrawPieceLength();
        Ombrile_File_ObjectInstance* lead = doc.objectByType(7)->addInstance("Lead", false, true, nullptr);
        EXPECT_NE(lead->getRuntimeObject(), nullptr);
        doc.objectByType(7)->addInstance("Quiet", false, false, nullptr);  // not completed: not bound
        doc.deleteInstance(lead);
        doc.stopPlaying();
        EXPECT_FALSE(doc.isPlaying());
        doc.stopPlaying();
        doc.startPlaying();
    }
    EXPECT_EQ(log.calls, (std::vector<std::string>{"start@1", "length@0", "add Lead@1", "remove Lead@1", "delete@1",
                                                   "stop@1", "start@1", "stop@0"}));
    EXPECT_EQ(log.lockDepth, 0);
}

TEST_F(PlayingDocument, SetValueAppliesToTheBoundRuntimeObject) {
    static std::vector<int> applied;
    applied.clear();
    PieceApplyHandlers saved = pieceApplyHandlers();
    PieceApplyHandlers handlers;
    handlers.voice = [](ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
        EXPECT_EQ(runtime, reinterpret_cast<ObRuntimeClass*>(&fakeRuntime));
        applied.push_back(value->getParameter()->getId());
    };
    setPieceApplyHandlers(handlers);
    {
        Ombrile_File doc(&context, nullptr, 0);
        Ombrile_File_ObjectInstance* voice = firstInstance(doc, 7);
        voice->parameterInstanceById(43)->setValue("60");  // unbound: nothing applied
        voice->setRuntimeObject(reinterpret_cast<ObRuntimeClass*>(&fakeRuntime));
        voice->parameterInstanceById(43)->setValue("61");
        voice->parameterInstanceById(44)->setValue("12");
    }
    setPieceApplyHandlers(saved);
    EXPECT_EQ(applied, (std::vector<int>{43, 44}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"delete@0"}));  // the instance deletes what it owns
}

}  // namespace
