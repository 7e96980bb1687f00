#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/QvBase64.h"
#include "base/QvContext.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"
#include "piece/LegacyImport.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"
#include "piece/PieceLoader.h"
#include "tests/StreamBytes.h"
#include "tests/piece/PieceJsonText.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> instanceNames(Ombrile_File& document, int type) {
    std::vector<std::string> names;
    TQvElementListWalker<Ombrile_File_ObjectInstance> walker(document.objectByType(type)->getInstances());
    while (Ombrile_File_ObjectInstance* instance = walker.next()) names.push_back(instance->getName());
    return names;
}

std::vector<std::string> valuesOf(Ombrile_File_ObjectInstance* instance, int id) {
    std::vector<std::string> values;
    Ombrile_File_Parameter* parameter = instance->parameterById(id);
    for (int i = 0; i < parameter->valueCount(); ++i) values.push_back(parameter->valueAt(i)->formatValue());
    return values;
}

std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<const char*> names;
    std::vector<std::unique_ptr<QvMemoryBuffer>> buffers;
    std::vector<const QvMemoryBuffer*> pointers;
    for (const auto& e : entries) {
        names.push_back(e.first.c_str());
        auto b = std::make_unique<QvMemoryBuffer>();
        b->copyFrom(reinterpret_cast<const unsigned char*>(e.second.data()), static_cast<int>(e.second.size()));
        pointers.push_back(b.get());
        buffers.push_back(std::move(b));
    }
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    EXPECT_TRUE(writeZipArchive(stream, "test.zip", static_cast<int>(names.size()), names.data(), pointers.data()));
    std::string zip = streamBytes(stream);
    stream->close();
    return zip;
}

std::string urlOf(const std::string& bytes) {
    std::string url = pieceShareUrlPrefix();
    encodeBase64Url(url, bytes.data(), bytes.size(), false, false);
    return url;
}

class PieceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ravelox_loader_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setenv("RAVELOX_DOCUMENTS", root.c_str(), 1);
        context = std::make_unique<QvContext>("Ravelox");
    }
    void TearDown() override {
        setLegacyEngineHooks(LegacyEngineHooks{});
        context.reset();
        fs::remove_all(root);
    }
    int load(const std::string& data, std::string* written = nullptr) {
        Ombrile_File document(context.get(), data.data(), static_cast<int>(data.size()));
        if (written) *written = json(document);
        return document.getLoadResult();
    }

    std::string root;
    std::unique_ptr<QvContext> context;
};

}  // namespace

TEST_F(PieceLoaderTest, FormsAreDetectedInOrder) {
    const std::string edited = "{\"n\":[{\"p\":[10,120]}]}";
    const std::string editedOut =
        "{\"n\":[{\"F\":[]},{\"f\":[6,292]},{\"h\":[5,293]},{\"r\":[8,294]},{\"s\":[7,295]},{\"p\":[10,120]},{\"v\":[]}"
        "]}";
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0');
    struct Case {
        const char* what;
        std::string data;
        int result;
        std::string json;  // what the document writes afterwards
    };
    const Case cases[] = {
        {"three bytes", "{\"n", 0, kDefaultJson},
        {"leading NUL", std::string("\0{\"n\":[]}", 9), 0, kDefaultJson},
        {"JSON", edited, 0, editedOut},
        {"zip", zipOf({{"n.ombrile", edited}}), 0, editedOut},
        {"zip, picture first", zipOf({{"cover.png", png}, {"song.OMBRILE", edited}}), 0, editedOut},
        {"zip without a piece", zipOf({{"cover.png", png}}), -1, kDefaultJson},
        {"zip holding XML", zipOf({{"x.ombrile", "<?xml?>"}}), -1, kDefaultJson},
        {"damaged zip", "PK\x03\x04 not really a zip", -1, kDefaultJson},
        {"URL of JSON", urlOf(edited), 0, editedOut},
        {"URL of a zip", urlOf(zipOf({{"n.ombrile", edited}})), 0, editedOut},
        {"URL of three bytes", urlOf("abc"), -1, kDefaultJson},
        {"URL of nothing", pieceShareUrlPrefix(), -1, kDefaultJson},
        {"tab text", "File\n\t1\tFile\nPiece\n\t1\tPiece\n\t\t\t10\tTempo\t77", 0,
         "{\"n\":[{\"F\":[]},{\"f\":[6,292]},{\"h\":[5,293]},{\"r\":[8,294]},{\"s\":[7,295]},{\"p\":[10,77]},{\"v\":[]}"
         "]}"},
        {"tab text without File", "Piece\t1", -1, kDefaultJson},
        {"plain text", "hello world", -1, kDefaultJson},
    };
    for (const Case& c : cases) {
        std::string written;
        EXPECT_EQ(load(c.data, &written), c.result) << c.what;
        EXPECT_EQ(written, c.json) << c.what;
    }
    Ombrile_File none(context.get(), nullptr, 0);
    EXPECT_TRUE(none.isOk());
}

TEST_F(PieceLoaderTest, OversizedEntriesAndUrlsAreRefused) {
    // Padding after the JSON makes the entry larger than a piece may be; it deflates to a few kilobytes.
    std::string big = "{\"n\":[{\"p\":[10,120]}]}" + std::string(static_cast<size_t>(kPieceLoaderMaxDataBytes), ' ');
    EXPECT_EQ(load(zipOf({{"n.ombrile", big}})), -1);
    // A link too long to decode to an acceptable size is refused before it is decoded.
    EXPECT_EQ(load(pieceShareUrlPrefix() + std::string(static_cast<size_t>(kPieceLoaderMaxDataBytes) / 3 * 4 * 2, 'A')),
              -1);
}

TEST_F(PieceLoaderTest, LoadsThatOutgrowAnyPieceFailAndKeepWhatFits) {
    // Nine bytes of JSON make a voice of some 140 values: a zipped link of kilobytes must not make gigabytes.
    std::string voices = "{\"n\":[";
    for (int i = 0; i <= kPieceLoadMaxInstancesPerObject; ++i) voices += "{\"vV\":[]},";
    voices += "{\"h\":[]},{\"v\":[]}]}";
    {
        Ombrile_File document(context.get(), voices.data(), static_cast<int>(voices.size()));
        EXPECT_EQ(document.getLoadResult(), -1);
        EXPECT_EQ(document.objectByType(kPieceTypeVoice)->instanceCount(), kPieceLoadMaxInstancesPerObject);
        // Other objects still read, and what was kept writes a piece that loads again.
        EXPECT_EQ(instanceNames(document, kPieceTypeHarmonyRule), std::vector<std::string>{"Default"});
        std::string kept = json(document);
        std::string again;
        EXPECT_EQ(load(kept, &again), 0);
        EXPECT_EQ(again, kept);
    }
    // Alternatives count against the same bound; folding them stays linear in their number.
    std::string tempos = "{\"n\":[{\"p\":[";
    for (int i = 0; i < kPieceLoadMaxValues; ++i) tempos += "10,5,";
    tempos += "10,6]}]}";
    Ombrile_File document(context.get(), tempos.data(), static_cast<int>(tempos.size()));
    EXPECT_EQ(document.getLoadResult(), -1);
    Ombrile_File_ObjectInstance* piece = document.objectByType(kPieceTypePiece)->instanceAt(1);
    EXPECT_EQ(valuesOf(piece, 10), std::vector<std::string>{"5"});
    // A piece within the bounds reads as before: two values are two alternatives.
    const std::string two = "{\"n\":[{\"p\":[10,5,10,6]}]}";
    Ombrile_File fine(context.get(), two.data(), static_cast<int>(two.size()));
    EXPECT_TRUE(fine.isOk());
    EXPECT_NE(std::strstr(fine.objectByType(kPieceTypePiece)->instanceAt(1)->parameterInstanceById(312)->getText(),
                          "\"Tempo\", \"6\""),
              nullptr);
}

TEST_F(PieceLoaderTest, DetailsTextAddsInstancesAndAlternatives) {
    const std::string text =
        "Object Type\tObject Number\tObject Name\tParameter Number\tParameter Name\tValues\r\n"
        "File\r\n\t1\tFile\r\n\t\t\t3\tTitle\tMy Song\r\n"
        "Nonsense Rule\r\n\t1\tIgnored\r\n\t\t\t6\tValue\t1 1 1\r\n"
        "harmony rule\n\t1\tJazz\n\n"
        "Voice\n\t1\tLead\n"
        "\t\t\t43\tPITCH\t60\t72\n"                                // two values: alternatives
        "\t\t\t44\tWrong Name\t30\n"                               // the name must match the id
        "\t\t\t65\tVelocity\tlabel\t0-100%=64\tlabel\t0-100%=5\n"  // envelope: label, value pairs
        "\t\t\t59\tPan (10)\tlabel\n"                              // a label without its value adds nothing
        "\t\t\t62\tHarmony Rules\tJazz\t\tignored\n"               // an empty field ends the line
        "\t\tNoNumber\n"
        "\t2\tBass\n"
        "\t\t\t43\tPitch\t40";  // the last line has no line end
    Ombrile_File document(context.get(), text.data(), static_cast<int>(text.size()));
    ASSERT_TRUE(document.isOk());
    EXPECT_EQ(instanceNames(document, kPieceTypeFile), (std::vector<std::string>{"File"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeHarmonyRule), (std::vector<std::string>{"Jazz"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeFrequencyJumpRule), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeVoice), (std::vector<std::string>{"Lead", "Bass"}));
    Ombrile_File_ObjectInstance* file = document.objectByType(kPieceTypeFile)->instanceAt(1);
    Ombrile_File_ObjectInstance* lead = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    Ombrile_File_ObjectInstance* bass = document.objectByType(kPieceTypeVoice)->instanceAt(2);
    EXPECT_EQ(valuesOf(file, 3), (std::vector<std::string>{"My Song"}));
    // Completion keeps the first alternative and turns both into start-script lines.
    EXPECT_EQ(valuesOf(lead, 43), (std::vector<std::string>{"60"}));
    std::string script = valuesOf(lead, 313)[0];
    EXPECT_NE(script.find("ombrile_Trigger_Parameter_Set(\"Pitch\", \"60\")"), std::string::npos) << script;
    EXPECT_NE(script.find("ombrile_Trigger_Parameter_Set(\"Pitch\", \"72\")"), std::string::npos) << script;
    EXPECT_EQ(valuesOf(lead, 44), (std::vector<std::string>{"24"}));
    EXPECT_EQ(valuesOf(lead, 65), (std::vector<std::string>{"0-100%=64"}));
    EXPECT_EQ(valuesOf(lead, 59), (std::vector<std::string>{"0-100%=64"}));
    EXPECT_EQ(valuesOf(lead, 62), (std::vector<std::string>{"Jazz"}));
    EXPECT_EQ(valuesOf(bass, 43), (std::vector<std::string>{"40"}));
}

namespace {

// A legacy engine of the older engine's shape, holding a model given by the test.
struct FakeValue : ILegacyParameterValue {
    FakeValue(const char* t, bool e = false) : text(t), envelope(e) {}
    const char* text;
    bool envelope;
    const char* valueText(int) const override { return text; }
    bool hasEnvelope() const override { return envelope; }
    void envelopeString(QvString& out) const override { out = "0-49%=10 50-100%=127 "; }
};
struct FakeParameter : ILegacyParameter {
    FakeParameter(int i, int k, std::vector<FakeValue> v) : id(i), kind(k), values(std::move(v)) {}
    int id, kind;
    std::vector<FakeValue> values;
    int parameterId() const override { return id; }
    int kindCode() const override { return kind; }
    int valueCount() const override { return static_cast<int>(values.size()); }
    const ILegacyParameterValue* valueAt(int i) const override { return &values[static_cast<size_t>(i)]; }
};
struct FakeInstance : ILegacyInstance {
    FakeInstance(const char* n, std::vector<FakeParameter> p) : instanceName(n), parameters(std::move(p)) {}
    const char* instanceName;
    std::vector<FakeParameter> parameters;
    const char* name() const override { return instanceName; }
    int parameterCount() const override { return static_cast<int>(parameters.size()); }
    const ILegacyParameter* parameterAt(int i) const override { return &parameters[static_cast<size_t>(i)]; }
};
struct FakeObject : ILegacyObject {
    FakeObject(const char* n, std::vector<FakeInstance> i) : objectName(n), instances(std::move(i)) {}
    const char* objectName;
    std::vector<FakeInstance> instances;
    const char* name() const override { return objectName; }
    int instanceCount() const override { return static_cast<int>(instances.size()); }
    const ILegacyInstance* instanceAt(int i) const override { return &instances[static_cast<size_t>(i)]; }
};
struct FakeFile : ILegacyPieceFile {
    std::vector<FakeObject> objects;
    int objectCount() const override { return static_cast<int>(objects.size()); }
    const ILegacyObject* objectAt(int i) const override { return &objects[static_cast<size_t>(i)]; }
    void pieceDetailsText(QvString& out) const override { out = "Object Type\tObject Number\n..."; }
};

int enginesAlive = 0;
int filesAlive = 0;

void fillModel(FakeFile& f) {
    f.objects = {
        FakeObject("File", {FakeInstance("File", {FakeParameter(3, 7, {FakeValue("Old Title")})})}),
        FakeObject("Frequency Jump Rule", {FakeInstance("Steps", {FakeParameter(6, 7, {FakeValue("1 1 1")})})}),
        FakeObject("Next Note Rule", {FakeInstance("Skipped", {})}),
        FakeObject("Soundscape", {FakeInstance("Skipped too", {})}),
        FakeObject("VOICE",
                   {FakeInstance("Lead",
                                 {
                                     FakeParameter(69, 7, {FakeValue("REPEATBAR")}),
                                     // walked last to first; a value without text is left out
                                     FakeParameter(43, 7, {FakeValue("60"), FakeValue(nullptr), FakeValue("72")}),
                                     FakeParameter(44, 3, {FakeValue("99")}),  // kind 3: not imported
                                     FakeParameter(65, 7, {FakeValue("ignored", true)}),
                                     FakeParameter(9999, 7, {FakeValue("1")}),  // no such parameter
                                 })}),
    };
}

struct FakeEngine : ILegacyEngine {
    bool loads;
    explicit FakeEngine(bool l) : loads(l) { ++enginesAlive; }
    ~FakeEngine() override { --enginesAlive; }
    ILegacyPieceFile* newFile() override {
        ++filesAlive;
        return new FakeFile;
    }
    int loadFile(ILegacyPieceFile* file, int flags, int length, const void* data) override {
        EXPECT_EQ(flags, 3);
        if (!loads || length < 4 || std::memcmp(data, "UZD!", 4) != 0) return 0;
        fillModel(*static_cast<FakeFile*>(file));
        return 1;
    }
    void deleteFile(ILegacyPieceFile* file) override {
        --filesAlive;
        delete file;
    }
};

bool fakeIsLegacy(const void* data, int length) {
    return length >= 4 && std::memcmp(data, "UZD", 3) == 0;
}
ILegacyEngine* fakeEngine(int) {
    return new FakeEngine(true);
}

}  // namespace

TEST_F(PieceLoaderTest, LegacyImportCopiesTheOlderModelAndWritesOneLogPerImport) {
    const std::string data = "UZD!legacy bytes";
    // Without an engine the data is no piece at all.
    EXPECT_EQ(load(data), -1);

    setLegacyEngineHooks(LegacyEngineHooks{&fakeIsLegacy, &fakeEngine});
    Ombrile_File document(context.get(), data.data(), static_cast<int>(data.size()));
    EXPECT_TRUE(document.isOk());
    EXPECT_EQ(enginesAlive, 0);
    EXPECT_EQ(filesAlive, 0);
    // File instances are not copied; "Next Note Rule" and unknown objects map to nothing.
    Ombrile_File_ObjectInstance* file = document.objectByType(kPieceTypeFile)->instanceAt(1);
    EXPECT_EQ(valuesOf(file, 3), (std::vector<std::string>{"?"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeFrequencyJumpRule), (std::vector<std::string>{"Steps"}));
    EXPECT_EQ(instanceNames(document, kPieceTypeVoice), (std::vector<std::string>{"Lead"}));
    Ombrile_File_ObjectInstance* lead = document.objectByType(kPieceTypeVoice)->instanceAt(1);
    EXPECT_EQ(valuesOf(lead, 69), (std::vector<std::string>{"Repeat Bar"}));
    EXPECT_EQ(valuesOf(lead, 43), (std::vector<std::string>{"72"}));
    EXPECT_NE(valuesOf(lead, 313)[0].find("\"Pitch\", \"60\""), std::string::npos);
    EXPECT_EQ(valuesOf(lead, 44), (std::vector<std::string>{"24"}));
    char buffer[1000];
    EXPECT_STREQ(lead->parameterInstanceById(65)->formatValue(buffer), "0-49%=10 50-100%=127");

    // A second import within the same second keeps its own log.
    Ombrile_File again(context.get(), data.data(), static_cast<int>(data.size()));
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(root + "/Zell UZD Import Logs")) {
        logs.push_back(entry.path().filename().string());
        std::string content;
        std::FILE* f = std::fopen(entry.path().c_str(), "rb");
        char chunk[256];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
        std::fclose(f);
        EXPECT_EQ(content, "Object Type\tObject Number\n...");
    }
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string& name : logs) EXPECT_EQ(name.rfind("UZD Import ", 0), 0u) << name;

    // Data the older engine cannot read gives the default piece.
    const std::string unreadable = "UZDx";
    Ombrile_File empty(context.get(), unreadable.data(), static_cast<int>(unreadable.size()));
    EXPECT_TRUE(empty.isOk());
    EXPECT_EQ(instanceNames(empty, kPieceTypeVoice), (std::vector<std::string>{"Default"}));
}

TEST_F(PieceLoaderTest, LogNamesUseTheCLocaleAndNeverCollide) {
    struct tm t = {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_STREQ(legacyImportLogName(t).c_str(), "UZD Import 05-Mar-2024 09-07-03.txt");
    QvString folder(root.c_str());
    EXPECT_EQ(std::string(reserveLegacyImportLog(folder, t).c_str()), root + "/UZD Import 05-Mar-2024 09-07-03.txt");
    EXPECT_EQ(std::string(reserveLegacyImportLog(folder, t).c_str()), root + "/UZD Import 05-Mar-2024 09-07-03 2.txt");
    EXPECT_EQ(std::string(reserveLegacyImportLog(folder, t).c_str()), root + "/UZD Import 05-Mar-2024 09-07-03 3.txt");
    EXPECT_TRUE(reserveLegacyImportLog(QvString((root + "/missing").c_str()), t).isEmpty());

    struct Kind {
        int code;
        bool importable;
    };
    const Kind kinds[] = {{0, true},   {1, false}, {6, false},  {7, true},   {12, false}, {17, true},
                          {22, false}, {23, true}, {28, false}, {30, true},  {35, false}, {36, true},
                          {42, false}, {43, true}, {88, false}, {89, false}, {90, true},  {118, false}};
    for (const Kind& k : kinds) EXPECT_EQ(isImportableLegacyParameter(k.code), k.importable) << k.code;
}
