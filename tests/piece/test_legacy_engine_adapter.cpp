// The older engine behind the import interfaces: what the import reads of its piece model.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "legacy/ParameterDefinitions.h"
#include "legacy/PieceModel.h"
#include "piece/LegacyEngineAdapter.h"
#include "tests/legacy/LegacyPieceWriter.h"

namespace {

struct Loaded {
    explicit Loaded(const std::string& data) : engine(legacyEngineAdapterHooks().createEngine(0)) {
        file = engine->newFile();
        result = engine->loadFile(file, 3, static_cast<int>(data.size()), data.data());
    }
    ~Loaded() { engine->deleteFile(file); }

    const ILegacyInstance* instance(const char* object, const char* name) const {
        for (int o = 0; o < file->objectCount(); ++o) {
            const ILegacyObject* obj = file->objectAt(o);
            if (std::strcmp(obj->name(), object) != 0) continue;
            for (int i = 0; i < obj->instanceCount(); ++i)
                if (std::strcmp(obj->instanceAt(i)->name(), name) == 0) return obj->instanceAt(i);
        }
        return nullptr;
    }
    static const ILegacyParameter* parameter(const ILegacyInstance* instance, int id) {
        for (int p = 0; p < instance->parameterCount(); ++p)
            if (instance->parameterAt(p)->parameterId() == id) return instance->parameterAt(p);
        return nullptr;
    }

    std::unique_ptr<ILegacyEngine> engine;
    ILegacyPieceFile* file = nullptr;
    int result = 0;
};

TEST(LegacyEngineAdapter, RecognisesOnlyTheOlderHeaders) {
    const LegacyEngineHooks hooks = legacyEngineAdapterHooks();
    EXPECT_TRUE(hooks.isLegacyPieceText("UZDanything", 11));
    EXPECT_TRUE(hooks.isLegacyPieceText("uzp", 3));
    EXPECT_FALSE(hooks.isLegacyPieceText("UzD", 3));
    EXPECT_FALSE(hooks.isLegacyPieceText("<?xml", 5));
}

TEST(LegacyEngineAdapter, ParametersGoByFileNumberAndValuesComeInFileOrderFromTheBack) {
    Loaded piece("uzd^7:V!43;60;61;62!65;64");
    ASSERT_EQ(piece.result, 1);
    ASSERT_EQ(piece.file->objectCount(), 7);
    EXPECT_STREQ(piece.file->objectAt(0)->name(), "File");
    const ILegacyInstance* voice = piece.instance("Voice", "V");
    ASSERT_NE(voice, nullptr);

    const ILegacyParameter* pitch = Loaded::parameter(voice, 43);
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->kindCode(), 158);
    ASSERT_EQ(pitch->valueCount(), 3);
    EXPECT_STREQ(pitch->valueAt(2)->valueText(1), "60");
    EXPECT_STREQ(pitch->valueAt(0)->valueText(1), "62");
    EXPECT_EQ(pitch->valueAt(3), nullptr);
    EXPECT_EQ(pitch->valueAt(-1), nullptr);
    EXPECT_FALSE(pitch->valueAt(0)->hasEnvelope());

    const ILegacyParameter* velocity = Loaded::parameter(voice, 65);
    ASSERT_NE(velocity, nullptr);
    ASSERT_EQ(velocity->valueCount(), 1);
    ASSERT_TRUE(velocity->valueAt(0)->hasEnvelope());
    QvString runs;
    velocity->valueAt(0)->envelopeString(runs);
    EXPECT_STREQ(runs.c_str(), "0-100%=64 ");

    QvString details;
    piece.file->pieceDetailsText(details);
    EXPECT_EQ(std::string(details.c_str()).rfind("Object Type\tObject Number\t", 0), 0u);
    EXPECT_NE(std::string(details.c_str()).find("\n\t\t\t43\tPitch\t60\t61\t62"), std::string::npos);
}

TEST(LegacyEngineAdapter, ARejectedTextFormLoadsAsFailure) {
    // The text reader refuses a piece with an empty line; the body forms never fail the load.
    Loaded piece(legacy_test::writeTextForm(legacy_test::kDevelopment13, {"0Voice Lead", "", "0Voice Bass"}));
    EXPECT_EQ(piece.result, 0);
    Loaded whole(legacy_test::writeTextForm(legacy_test::kDevelopment13, {"0Voice Lead", "0Voice Bass"}));
    EXPECT_EQ(whole.result, 1);
    EXPECT_NE(whole.instance("Voice", "Bass"), nullptr);
}

TEST(LegacyEngineAdapter, TheImportFilterAgreesWithTheEnginesExportFilter) {
    for (int row = 0; row < ssfParameterTableRows - 1; ++row) {
        const int id = ssfParameterTable[row].parameterId;
        EXPECT_EQ(isImportableLegacyParameter(id), isExportedParameter(id) == 1) << id;
    }
}

}  // namespace
