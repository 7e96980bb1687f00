#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "piece/OmbrileFile.h"
#include "piece/PieceEdit.h"
#include "piece/PieceParameterTable.h"

namespace {

class Listener : public IOmbrileUndoManagerChangeListener {
public:
    void changed(Ombrile_File_ParameterInstance* value) override { heard.push_back(value); }
    std::vector<Ombrile_File_ParameterInstance*> heard;
};

Ombrile_File_ParameterInstance* valueOf(Ombrile_File& doc, int type, int id) {
    return doc.objectByType(type)->instanceAt(1)->parameterInstanceById(id);
}

std::string formatted(const Ombrile_File_ParameterInstance* v) {
    char buffer[1000];
    return v->formatValue(buffer, sizeof(buffer));
}

TEST(PieceEdits, UndoAndRedoNotifyButTheFirstPerformDoesNot) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Listener listener;
    doc.setUndoListener(&listener);
    Ombrile_File_ParameterInstance* tempo = valueOf(doc, 6, 10);

    EXPECT_TRUE(doc.setValueUndoable(tempo, "90", 0));
    EXPECT_STREQ(tempo->getText(), "90");
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_STREQ(doc.getUndoManager().descriptionAt(0), "Set Tempo");
    EXPECT_TRUE(doc.canUndo());
    EXPECT_FALSE(doc.canRedo());

    EXPECT_TRUE(doc.undo());
    EXPECT_STREQ(tempo->getText(), "40");
    EXPECT_EQ(listener.heard, std::vector<Ombrile_File_ParameterInstance*>{tempo});
    EXPECT_TRUE(doc.redo());
    EXPECT_STREQ(tempo->getText(), "90");
    EXPECT_EQ(listener.heard.size(), 2u);

    // Without a listener nothing is called.
    doc.setUndoListener(nullptr);
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(listener.heard.size(), 2u);
}

TEST(PieceEdits, ModeTwoSetsDirectlyWithoutHistory) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ParameterInstance* tempo = valueOf(doc, 6, 10);
    EXPECT_TRUE(doc.setValueUndoable(tempo, "77", 2));
    EXPECT_STREQ(tempo->getText(), "77");
    EXPECT_FALSE(doc.canUndo());
    EXPECT_FALSE(doc.setValueUndoable(nullptr, "1", 0));
}

TEST(PieceEdits, UndoRestoresFormattedWeightsAndUsesTheShortName) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ParameterInstance* weights = valueOf(doc, 3, 5);
    std::string before = formatted(weights);
    EXPECT_TRUE(doc.setValueUndoable(weights, "1 1 1", 0));
    EXPECT_EQ(formatted(weights), "1 1 1 0 0 0 0 0 0 0 0 0");
    EXPECT_TRUE(doc.undo());
    EXPECT_EQ(formatted(weights), before);
    EXPECT_STREQ(weights->getText(), lookupOptionText(293));  // the old text is the value as it was formatted

    EXPECT_TRUE(doc.setValueUndoable(valueOf(doc, 6, 11), "3", 0));
    EXPECT_STREQ(doc.getUndoManager().descriptionAt(0), "Set Range");
}

TEST(PieceEdits, EnvelopePointUndoRestoresThePointNotTheText) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Listener listener;
    doc.setUndoListener(&listener);
    Ombrile_File_ParameterInstance* volume = valueOf(doc, 7, 70);
    EXPECT_TRUE(doc.setEnvelopeValueUndoable(volume, 50, 10.0));
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(50), 10.0);
    EXPECT_EQ(formatted(volume), "0-49%=127 50%=10 51-100%=127");
    EXPECT_STREQ(doc.getUndoManager().descriptionAt(0), "Set Envelope");
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(doc.undo());
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(50), 127.0);
    EXPECT_EQ(formatted(volume), "0-100%=127");
    EXPECT_STREQ(volume->getText(), "0-100%=127");
    EXPECT_TRUE(doc.redo());
    EXPECT_DOUBLE_EQ(volume->envelopeValueAt(50), 10.0);
    EXPECT_EQ(listener.heard.size(), 2u);
}

TEST(PieceEdits, StructuralEditsEmptyTheHistory) {
    const std::vector<std::pair<const char*, std::function<void(Ombrile_File&)>>> edits = {
        {"add",
         [](Ombrile_File& d) {
             EXPECT_STREQ(d.addNewInstance(d.objectByType(7), "Voice", nullptr)->getName(), "Voice 1");
         }},
        {"rename", [](Ombrile_File& d) { EXPECT_TRUE(d.renameInstance(d.objectByType(7)->instanceAt(1), "Bass")); }},
        {"refused rename",
         [](Ombrile_File& d) { EXPECT_FALSE(d.renameInstance(d.objectByType(7)->instanceAt(1), "?")); }},
        {"remove", [](Ombrile_File& d) { d.removeInstance(d.objectByType(7)->instanceAt(1)); }},
    };
    for (const auto& [name, edit] : edits) {
        Ombrile_File doc(nullptr, nullptr, 0);
        doc.setValueUndoable(valueOf(doc, 6, 10), "50", 0);
        doc.setValueUndoable(valueOf(doc, 6, 10), "60", 0);
        doc.undo();
        edit(doc);
        EXPECT_FALSE(doc.canUndo()) << name;
        EXPECT_FALSE(doc.canRedo()) << name;
    }
    Ombrile_File doc(nullptr, nullptr, 0);
    doc.removeInstance(doc.objectByType(7)->instanceAt(1));
    EXPECT_EQ(doc.objectByType(7)->instanceCount(), 0);
}

// ---- Rule overrides: voices count the re-applications of their rule references ----

std::vector<int> reapplied;
int fakeRuntime = 0;

class Overrides : public ::testing::Test {
protected:
    void SetUp() override {
        reapplied.clear();
        saved = pieceApplyHandlers();
        PieceApplyHandlers handlers;
        handlers.voice = [](ObRuntimeClass*, Ombrile_File_ParameterInstance* value) {
            reapplied.push_back(value->getParameter()->getId());
        };
        setPieceApplyHandlers(handlers);
        OmbrilePlayingHooks hooks;
        hooks.deleteRuntimeObject = [](ObRuntimeClass*) {};
        setOmbrilePlayingHooks(hooks);
        Ombrile_File_Object* voices = doc.objectByType(7);
        voices->addInstance("Second", false, true, nullptr);
        for (auto* n = voices->getInstances().firstNode(); n; n = n->next)
            n->element->setRuntimeObject(reinterpret_cast<ObRuntimeClass*>(&fakeRuntime));
        voices->instanceAt(1)->parameterInstanceById(62)->setValue("Default");
        voices->instanceAt(1)->parameterInstanceById(64)->setValue("Default");
        reapplied.clear();
    }
    void TearDown() override {
        setPieceApplyHandlers(saved);
        setOmbrilePlayingHooks(OmbrilePlayingHooks());
    }
    Ombrile_File_ParameterInstance* hidden(int type, int id) {
        Ombrile_File_ObjectInstance* rule = doc.findOrAddInstance(type, kOmbrileOverrideRuleName, false);
        return rule ? rule->parameterInstanceById(id) : nullptr;
    }
    Ombrile_File doc{nullptr, nullptr, 0};
    PieceApplyHandlers saved;
};

TEST_F(Overrides, HarmonyOverrideReappliesVoicesOnlyWhenTheSwitchChanges) {
    doc.setHarmonyRuleOverride(true, "1 0 1");
    ASSERT_NE(hidden(3, 5), nullptr);
    EXPECT_EQ(doc.indexOfInstance(3, "FR\x01"), 1);
    EXPECT_TRUE(doc.harmonyOverride);
    EXPECT_EQ(formatted(hidden(3, 5)), "1 0 1 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(reapplied, (std::vector<int>{62, 62}));
    EXPECT_STREQ(doc.objectByType(7)->instanceAt(1)->parameterInstanceById(62)->getText(), "Default");

    doc.setHarmonyRuleOverride(true, "0 1");
    EXPECT_EQ(formatted(hidden(3, 5)), "0 1 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(reapplied.size(), 2u);
    EXPECT_EQ(doc.objectByType(3)->instanceCount(), 2);  // one hidden rule, made once

    doc.setHarmonyRuleOverride(false, nullptr);
    EXPECT_FALSE(doc.harmonyOverride);
    EXPECT_EQ(reapplied.size(), 4u);
    EXPECT_EQ(formatted(hidden(3, 5)), "0 1 0 0 0 0 0 0 0 0 0 0");  // left as it was
}

TEST_F(Overrides, ScaleOverrideIsRefusedWhileLocked) {
    doc.scaleOverrideLock = true;
    doc.setScaleRuleOverride(true, "1 1");
    EXPECT_FALSE(doc.scaleOverride);
    EXPECT_EQ(hidden(5, 7), nullptr);
    EXPECT_TRUE(reapplied.empty());

    doc.scaleOverrideLock = false;
    doc.setScaleRuleOverride(true, "1 1");
    EXPECT_TRUE(doc.scaleOverride);
    EXPECT_EQ(reapplied, (std::vector<int>{64, 64}));
    EXPECT_EQ(formatted(hidden(5, 7)), "1 1 0 0 0 0 0 0 0 0 0 0");

    // Locking while the switch is on turns it off and re-applies the voices.
    doc.scaleOverrideLock = true;
    doc.setScaleRuleOverride(true, "0 0 1");
    EXPECT_FALSE(doc.scaleOverride);
    EXPECT_EQ(reapplied.size(), 4u);
    EXPECT_EQ(formatted(hidden(5, 7)), "1 1 0 0 0 0 0 0 0 0 0 0");
}

}  // namespace
