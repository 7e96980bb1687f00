// The engine instance with its commands, the legacy piece model and the details text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "legacy/PieceModel.h"
#include "legacy/ZEngine.h"

namespace {

struct EngineFixture : ::testing::Test {
    void SetUp() override { engine = zellEngineNew(); ASSERT_NE(engine, nullptr); }
    void TearDown() override { zellEngineFree(engine); }

    SSFile* newFile() { return reinterpret_cast<SSFile*>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr)); }
    int64_t load(SSFile* file, const std::string& data, int flags = 3) {
        return zellEngineCommand(engine, kZEngineLoadFile, file, flags, static_cast<int>(data.size()), data.data());
    }
    void deleteFile(SSFile* file) { EXPECT_EQ(zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr), 0); }

    ZEngine* engine = nullptr;
};

std::vector<std::string> valuesInFileOrder(SSFParameter* p) {
    std::vector<std::string> out;
    UlvListWalker w;
    w.setListFromTail(&p->values);
    while (SSFParameterInstance* v = previousAs<SSFParameterInstance>(w)) out.push_back(v->valueText(1));
    return out;
}

SSFParameter* parameterOf(SSFile* file, int objectType, const char* instance, int parameterId) {
    SSFObject* object = file->findObject(objectType);
    SSFObjectInstance* i = object ? object->findInstance(instance) : nullptr;
    return i ? i->findParameter(parameterId) : nullptr;
}

TEST_F(EngineFixture, NewFileHasSevenObjectsWithTheirDefinitions) {
    SSFile* file = newFile();
    ASSERT_NE(file, nullptr);
    struct {
        const char* name;
        int type;
        int definitions;
    } expected[] = {{"File", 0, 7},  {"Frequency Jump Rule", 2, 4}, {"Harmony Rule", 1, 4}, {"Rhythm Rule", 3, 4},
                    {"Scale Rule", 4, 5}, {"Piece", 5, 48},          {"Voice", 6, 186}};
    UlvListWalker w(&file->objects);
    for (const auto& e : expected) {
        SSFObject* o = nextAs<SSFObject>(w);
        ASSERT_NE(o, nullptr);
        EXPECT_STREQ(o->name, e.name);
        EXPECT_EQ(o->objectType, e.type);
        EXPECT_EQ(o->definitions.count, e.definitions) << e.name;
        EXPECT_EQ(o->instances.count, 0);
    }
    EXPECT_EQ(w.next(), nullptr);
    EXPECT_EQ(file->findObjectByName("Voice"), file->findObject(6));
    EXPECT_EQ(file->findObjectByName("voice"), nullptr);
    EXPECT_EQ(file->createObjectInstance(nullptr, "x", true, false), nullptr);
    deleteFile(file);
}

TEST_F(EngineFixture, NamesAreFetchedOncePerEngine) {
    SSFile* first = newFile();
    const char* name = findParameterDefinition(engine, 46)->name;
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Tempo,Tem,Te");
    SSFile* second = newFile();
    EXPECT_EQ(findParameterDefinition(engine, 46)->name, name);
    deleteFile(first);
    deleteFile(second);

    ZEngine* other = zellEngineNew();
    EXPECT_EQ(findParameterDefinition(other, 46)->name, nullptr);
    SSFile* third = reinterpret_cast<SSFile*>(zellEngineCommand(other, 0, nullptr, 0, 0, nullptr));
    EXPECT_STREQ(findParameterDefinition(other, 46)->name, "Tempo,Tem,Te");
    zellEngineCommand(other, 1, third, 0, 0, nullptr);
    zellEngineFree(other);
    EXPECT_EQ(ssfParameterTable[0].name, nullptr);  // the static table is never written
}

TEST_F(EngineFixture, DefaultsAndValueForms) {
    SSFile* file = newFile();
    SSFObject* voice = file->findObject(kSSFObjectVoice);
    SSFObjectInstance* lead = file->createObjectInstance(voice, "Lead", true, false);
    EXPECT_EQ(lead->parameters.count, 186);
    EXPECT_EQ(valuesInFileOrder(lead->findParameter(166)), (std::vector<std::string>{"098-FX 2 (soundtrack)"}));
    EXPECT_EQ(valuesInFileOrder(lead->findParameter(270)), (std::vector<std::string>{"64"}));  // Velocity
    EXPECT_EQ(lead->findParameter(270)->values.count, 1);
    EXPECT_TRUE(static_cast<SSFParameterInstance*>(lead->findParameter(270)->values.head->object)->hasEnvelope());
    EXPECT_EQ(lead->findParameter(0), nullptr);

    SSFObject* harmony = file->findObject(kSSFObjectHarmonyRule);
    SSFObjectInstance* rule = file->createObjectInstance(harmony, "H", false, true);
    SSFParameter* value = rule->findParameter(17);
    EXPECT_EQ(value->values.count, 0);  // without defaults
    auto* v = new SSFParameterInstance(engine, value, "1 .5 2");
    value->values.prepend(v);
    EXPECT_STREQ(v->valueText(1), "1 .5 2 0 0 0 0 0 0 0 0 0 0");
    v->setValueText("3");
    EXPECT_STREQ(v->valueText(1), "3 0 0 0 0 0 0 0 0 0 0 0 0");

    // A text longer than the value's buffer grows it and keeps every character.
    SSFParameter* patterns = lead->findParameter(195);
    auto* text = static_cast<SSFParameterInstance*>(patterns->values.head->object);
    std::string longText(1000, 'p');
    text->setValueText(longText.c_str());
    text->appendText("tail");
    EXPECT_EQ(std::string(text->valueText(1)), longText + "tail");
    text->setValueText(nullptr);
    text->appendText(nullptr);
    EXPECT_EQ(std::string(text->storedText()), longText + "tail");

    SSFParameter* volume = lead->findParameter(274);
    auto* env = static_cast<SSFParameterInstance*>(volume->values.head->object);
    env->setValueText("< 0 0 100 100 >");
    EXPECT_EQ(std::string(env->valueText(1)).substr(0, 7), "E000102");

    file->fillDefaults();
    EXPECT_EQ(value->values.count, 1);  // already had a value
    EXPECT_EQ(valuesInFileOrder(rule->findParameter(16)), (std::vector<std::string>{"?"}));
    deleteFile(file);
}

TEST_F(EngineFixture, InstanceNames) {
    SSFile* file = newFile();
    SSFObject* voice = file->findObject(kSSFObjectVoice);
    file->createObjectInstance(voice, "1", true, false);
    file->createObjectInstance(voice, "New 1", true, false);
    char name[SSFObjectInstance::kNameSize];
    voice->uniqueInstanceName(name, "1", "New ");
    EXPECT_STREQ(name, "New 2");
    voice->uniqueInstanceName(name, "Bass", "New ");
    EXPECT_STREQ(name, "Bass");
    voice->uniqueInstanceName(name, nullptr, "V");
    EXPECT_STREQ(name, "V1");

    // Names longer than the model holds are cut, and a second instance of the same long name still
    // gets a name of its own.
    std::string longName(400, 'n');
    voice->uniqueInstanceName(name, longName.c_str(), "New ");
    EXPECT_EQ(std::strlen(name), 259u);
    file->createObjectInstance(voice, name, true, false);
    voice->uniqueInstanceName(name, longName.c_str(), "New ");
    EXPECT_STREQ(name, "New 2");
    std::string longPrefix(400, 'q');
    voice->uniqueInstanceName(name, nullptr, longPrefix.c_str());
    EXPECT_EQ(std::strlen(name), 257u);
    EXPECT_STREQ(name + 256, "1");
    SSFObjectInstance* cut = file->createObjectInstance(voice, longName.c_str(), false, false);
    EXPECT_EQ(std::strlen(cut->name), 259u);
    deleteFile(file);
}

// The look-ups by number answer what a walk of the table or of the lists answers, before the engine's
// first file and after it, also when a list was changed behind the model's back.
TEST_F(EngineFixture, LookUpsAgreeWithWalksOfTheTableAndTheLists) {
    auto walkFileNumber = [this](int n) {
        for (SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row)
            if (row->fileNumber == n) return static_cast<int>(row->parameterId);
        return 0;
    };
    // Two rows share a file number: the first one answers.
    findParameterDefinition(engine, 158)->fileNumber = 48;
    std::vector<int> ids;
    std::vector<SSFParameterDefinition*> rows;
    for (int n = -2; n < 700; ++n) {
        ids.push_back(parameterIdForFileNumber(engine, n));
        rows.push_back(findParameterDefinition(engine, n));
    }
    SSFile* file = newFile();
    for (int n = -2; n < 700; ++n) {
        EXPECT_EQ(parameterIdForFileNumber(engine, n), ids[static_cast<size_t>(n + 2)]) << n;
        EXPECT_EQ(parameterIdForFileNumber(engine, n), walkFileNumber(n)) << n;
        EXPECT_EQ(findParameterDefinition(engine, n), rows[static_cast<size_t>(n + 2)]) << n;
    }

    auto check = [](SSFObjectInstance* instance) {
        for (int id = -1; id < 400; ++id) {
            SSFParameter* walked = nullptr;
            UlvListWalker w(&instance->parameters);
            while (SSFParameter* p = nextAs<SSFParameter>(w)) {
                if (p->parameterId == id) {
                    walked = p;
                    break;
                }
            }
            EXPECT_EQ(instance->findParameter(id), walked) << id;
            SSFParameter* last = nullptr;
            UlvListWalker back;
            back.setListFromTail(&instance->parameters);
            while (SSFParameter* p = previousAs<SSFParameter>(back)) {
                if (p->definition && p->definition->textFormNumber == id) {
                    last = p;
                    break;
                }
            }
            EXPECT_EQ(instance->findTextFormParameter(id), last) << id;
        }
    };
    for (int type = 0; type < kSSFObjectEnd; ++type) {
        SSFObject* object = file->findObject(type);
        ASSERT_NE(object, nullptr);
        check(file->createObjectInstance(object, "a", true, false));
    }
    // A parameter added from outside, then one taken away: the look-ups follow the list.
    SSFObjectInstance* voice = file->findObject(kSSFObjectVoice)->findInstance("a");
    auto* extra = new SSFParameter(engine, findParameterDefinition(engine, 17), voice);
    voice->parameters.prepend(extra);
    EXPECT_EQ(voice->findParameter(17), extra);
    check(voice);
    voice->parameters.remove(voice->findParameter(158), 'N');
    check(voice);
    EXPECT_EQ(file->findObject(kSSFObjectEnd), nullptr);
    EXPECT_EQ(file->findObject(-1), nullptr);
    deleteFile(file);
}

// Parameters of equal file numbers print in the order that sorting the instance's own parameters by
// file number gives them.
TEST_F(EngineFixture, DetailsTextOrderWithEqualFileNumbers) {
    int n = 0;
    for (SSFParameterDefinition* row = engine->parameterTable; row->objectType != kSSFObjectEnd; ++row) {
        if (row->objectType == kSSFObjectVoice) row->fileNumber = static_cast<uint16_t>(300 + (n++ * 7) % 5);
    }
    SSFile* file = newFile();
    SSFObjectInstance* lead = file->createObjectInstance(file->findObject(kSSFObjectVoice), "Lead", true, false);
    std::vector<SSFParameter*> sorted;
    UlvListWalker w(&lead->parameters);
    while (SSFParameter* p = nextAs<SSFParameter>(w)) {
        if (isExportedParameter(p->parameterId)) sorted.push_back(p);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const SSFParameter* a, const SSFParameter* b) { return a->fileNumber() < b->fileNumber(); });
    std::string expected = "\nVoice\n\t1\tLead";
    for (SSFParameter* p : sorted) {
        std::string name = p->definition->name;
        expected += "\n\t\t\t" + std::to_string(p->fileNumber()) + "\t" + name.substr(0, name.find(','));
        UlvListWalker values;
        values.setListFromTail(&p->values);
        while (SSFParameterInstance* v = previousAs<SSFParameterInstance>(values))
            expected += "\t" + std::string(v->hasEnvelope() ? envelopeRunsText(v).c_str() : v->valueText(1));
    }
    std::string details = file->detailsText().c_str();
    ASSERT_GE(details.size(), expected.size());
    EXPECT_EQ(details.substr(details.size() - expected.size()), expected);
    deleteFile(file);
}

// Values made from a default start from the same reading and stay values of their own.
TEST_F(EngineFixture, DefaultValuesAreCopiesOfTheirOwn) {
    SSFile* file = newFile();
    SSFObject* voice = file->findObject(kSSFObjectVoice);
    SSFObjectInstance* a = file->createObjectInstance(voice, "a", true, false);
    SSFObjectInstance* b = file->createObjectInstance(voice, "b", true, false);
    auto first = [](SSFObjectInstance* i, int id) {
        return static_cast<SSFParameterInstance*>(i->findParameter(id)->values.head->object);
    };
    first(a, 270)->setValueText("< 0 0 100 100 >");
    EXPECT_STREQ(envelopeRunsText(first(b, 270)).c_str(), "0-100%=64 ");
    SSFObjectInstance* c = file->createObjectInstance(voice, "c", true, false);
    EXPECT_STREQ(envelopeRunsText(first(c, 270)).c_str(), "0-100%=64 ");
    EXPECT_NE(first(a, 270)->envelope, first(c, 270)->envelope);

    SSFObject* harmony = file->findObject(kSSFObjectHarmonyRule);
    SSFObjectInstance* h1 = file->createObjectInstance(harmony, "h1", true, false);
    SSFObjectInstance* h2 = file->createObjectInstance(harmony, "h2", true, false);
    first(h1, 17)->setValueText("1 2 3");
    EXPECT_STREQ(first(h1, 17)->valueText(1), "1 2 3 0 0 0 0 0 0 0 0 0 0");
    EXPECT_STREQ(first(h2, 17)->valueText(1), ".047 0 0 .079 .11 .127 .079 .079 .079 .015 .012 0 0");

    // Texts around the length a value holds in itself keep every character as they grow.
    SSFParameter* title = file->createObjectInstance(file->findObject(kSSFObjectFile), "f", true, false)->findParameter(7);
    for (size_t length : {30u, 31u, 32u, 33u, 64u}) {
        SSFParameterInstance value(engine, title, std::string(length, 't').c_str());
        EXPECT_EQ(std::string(value.storedText()), std::string(length, 't'));
        value.appendText("xy");
        EXPECT_EQ(std::string(value.storedText()), std::string(length, 't') + "xy");
        value.setValueText("short");
        EXPECT_STREQ(value.valueText(1), "short");
    }
    deleteFile(file);
}

// A thousand records of one voice name: counters 1 to 999 in turn around the names already taken, then
// the last name again; a name freed by a removal is handed out again.
TEST_F(EngineFixture, ManyInstancesOfOneName) {
    SSFile* file = newFile();
    std::string body = "uzd^7:New_3^7:New_40";
    for (int i = 0; i < 1001; ++i) body += "^7";
    ASSERT_EQ(load(file, body), 1);
    SSFObject* voice = file->findObject(kSSFObjectVoice);
    std::vector<std::string> names;
    SSFObjectInstance* firstLast = nullptr;
    UlvListWalker w(&voice->instances);
    while (SSFObjectInstance* i = nextAs<SSFObjectInstance>(w)) {
        names.push_back(i->name);
        if (!firstLast && names.back() == "New 999") firstLast = i;
    }
    std::vector<std::string> expected = {"New 3", "New 40", "1"};
    for (int n = 1; n <= 999; ++n) {
        if (n != 3 && n != 40) expected.push_back("New " + std::to_string(n));
    }
    expected.insert(expected.end(), 3, "New 999");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(voice->findInstance("New 999"), firstLast);

    voice->instances.remove(voice->findInstance("New 500"), 'N');
    EXPECT_EQ(voice->findInstance("New 500"), nullptr);
    char name[SSFObjectInstance::kNameSize];
    voice->uniqueInstanceName(name, "1", "New ");
    EXPECT_STREQ(name, "New 500");
    // Instances put in front take over a name for the look-up, as in the list.
    SSFObjectInstance* front = file->createObjectInstance(voice, "New 7", false, true);
    EXPECT_EQ(voice->findInstance("New 7"), front);
    deleteFile(file);
}

TEST_F(EngineFixture, CommandsWithoutAFileOrWithUnusedFlags) {
    EXPECT_EQ(zellEngineCommand(engine, kZEngineDeleteFile, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(zellEngineCommand(engine, kZEngineLoadFile, nullptr, 3, 3, "uzd"), 0);
    SSFile* file = newFile();
    EXPECT_EQ(load(file, "uzd^7:Lead", 4), 0);
    EXPECT_EQ(file->findObject(kSSFObjectVoice)->instances.count, 0);
    EXPECT_EQ(zellEngineCommand(engine, 9, file, 3, 0, nullptr), 0);
    // A body whose records fail still loads; what came before the failing record stays.
    EXPECT_EQ(load(file, "uzd^7:Lead^8!43;60"), 1);
    EXPECT_EQ(file->findObject(kSSFObjectVoice)->instances.count, 1);
    EXPECT_EQ(file->findObject(kSSFObjectPiece)->instances.count, 0);
    deleteFile(file);
    zellEngineFree(nullptr);
}

TEST_F(EngineFixture, LoadEndToEndAndDetailsText) {
    SSFile* file = newFile();
    ASSERT_EQ(load(file, "uzd ^1:x!3;My_Title ^7:Lead!43;60;61!);Ambient"), 1);
    EXPECT_EQ(valuesInFileOrder(parameterOf(file, kSSFObjectVoice, "Lead", 158)),
              (std::vector<std::string>{"60", "61"}));
    std::string details = file->detailsText().c_str();
    const std::string head =
        "Object Type\tObject Number\tObject Name\tParameter Number\tParameter Name\tValues\n"
        "\nFile"
        "\n\t1\tPiece Details"
        "\n\t\t\t3\tTitle\tMy Title"
        "\n\t\t\t4\tAuthor\t?"
        "\n\t\t\t215\tFile Image\t?"
        "\nFrequency Jump Rule"
        "\n\t1\t1"
        "\n\t\t\t6\tValue\t.038 .127 .127 .088 .038 .025 .012 .012 .012 .012 .006 .003 0"
        "\nHarmony Rule"
        "\n\t1\t1"
        "\n\t\t\t5\tValue\t.047 0 0 .079 .11 .127 .079 .079 .079 .015 .012 0 0"
        "\nRhythm Rule"
        "\n\t1\t1"
        "\n\t\t\t8\tValue\t0 0 .127 .063 .063 .031 .031 0 0"
        "\nScale Rule"
        "\n\t1\t1"
        "\n\t\t\t7\tValue\t.127 0 .063 0 .127 .063 0 .127 0 .063 0 .063"
        "\n\t\t\t78\tAvailability\t0-100%=127 "
        "\nPiece"
        "\n\t1\t1"
        "\n\t\t\t10\tTempo\t40"
        "\n\t\t\t11\tTempo Range\t40"
        "\n\t\t\t12\tDrum Set\t0";
    EXPECT_EQ(details.substr(0, head.size()), head);
    const std::string voice = "\nVoice\n\t1\tLead";
    size_t at = details.find(voice);
    ASSERT_NE(at, std::string::npos);
    std::string voicePart = details.substr(at + voice.size());
    EXPECT_EQ(voicePart.substr(0, 42), "\n\t\t\t33\tAmbient Units\tSeconds (thousands of");
    EXPECT_NE(voicePart.find("\n\t\t\t43\tPitch\t60\t61\n"), std::string::npos);
    EXPECT_NE(voicePart.find("\n\t\t\t48\tPatch\t098-FX 2 (soundtrack)\n"), std::string::npos);
    EXPECT_NE(voicePart.find("\n\t\t\t65\tVelocity\t0-100%=64 \n"), std::string::npos);
    EXPECT_NE(voicePart.find("\n\t\t\t69\tVoice Type\tAmbient\n"), std::string::npos);
    EXPECT_NE(voicePart.find("\n\t\t\t234\tCopyright\t?\n"), std::string::npos);
    EXPECT_EQ(voicePart.find("\t29\t"), std::string::npos);   // "Voice Active Time" is left out
    EXPECT_EQ(details.find("\t9\tPiece Active"), std::string::npos);
    EXPECT_EQ(details.back(), '?');  // no final line end: the last line is the voice's last parameter
    deleteFile(file);
}

TEST(PieceDetails, ExportedParametersAndEnvelopeRuns) {
    for (int id : {3, 4, 5, 6, 14, 15, 16, 20, 21, 22, 26, 27, 28, 33, 34, 35, 39, 40, 41, 42, 118})
        EXPECT_EQ(isExportedParameter(id), 0) << id;
    for (int id : {7, 17, 46, 90, 91, 92, 158, 274}) EXPECT_EQ(isExportedParameter(id), 1) << id;

    ZEngine* engine = zellEngineNew();
    SSFParameterDefinition* velocity = findParameterDefinition(engine, 270);
    SSFParameter parameter(engine, velocity, nullptr);
    std::string step = "E";
    for (int i = 0; i <= 100; ++i) step += i < 50 ? "00" : "7F";
    std::string last = "E";
    for (int i = 0; i <= 100; ++i) last += i < 100 ? "05" : "07";
    SSFParameterInstance raised(engine, &parameter, step.c_str());  // Velocity's levels start at 1
    EXPECT_STREQ(envelopeRunsText(&raised).c_str(), "0-49%=1 50-100%=127 ");

    SSFParameterDefinition* volume = findParameterDefinition(engine, 274);
    SSFParameter loud(engine, volume, nullptr);
    struct Case {
        std::string text;
        const char* runs;
    } cases[] = {{"64", "0-100%=64 "}, {step, "0-49%=0 50-100%=127 "}, {last, "0-99%=5 100%=7 "}};
    for (const auto& c : cases) {
        SSFParameterInstance value(engine, &loud, c.text.c_str());
        EXPECT_STREQ(envelopeRunsText(&value).c_str(), c.runs);
    }
    SSFParameterInstance plain(engine, &loud, nullptr);
    EXPECT_STREQ(plain.valueText(1), "0");
    EXPECT_STREQ(envelopeRunsText(nullptr).c_str(), "");
    zellEngineFree(engine);
}

}  // namespace
