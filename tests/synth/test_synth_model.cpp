// The FX-line texts of a synth model: combined texts split into lines and built back, and what the renderer
// receives for each change.

#include <gtest/gtest.h>

#include "ModelFixture.h"
#include "synth/QvSampleSynthModel.h"

namespace {

using modelfix::TextRecorder;

constexpr const char* kNet = "<fxm><unit c=\"qss/fx/e/delay\"/></fxm>";

class SynthModelTest : public ::testing::Test {
protected:
    SynthModelTest() {
        renderer.init();
        model.setRenderer(&renderer);
    }
    ~SynthModelTest() override { model.setRenderer(nullptr); }
    TextRecorder renderer;
    QvSampleSynthModel model{nullptr};
};

TEST_F(SynthModelTest, NetworkSetsTextSendsEveryLineInOrder) {
    const std::string element = std::string("<fxms l=\"3\" p=\"4\">") + kNet + "</fxms>";
    ASSERT_TRUE(model.setNetworkSetsText(("junk" + element + "<fxms l=\"16\" p=\"2\"></fxms>").c_str()));
    const auto sent = renderer.textsOf(17);
    ASSERT_EQ(sent.size(), 16u);
    for (int line = 0; line < 16; ++line) {
        if (line == 3)
            EXPECT_EQ(sent[3], element);
        else
            EXPECT_EQ(sent[line], "<fxms l=\"" + std::to_string(line) + "\" p=\"0\"> </fxms>");
    }
    EXPECT_EQ(model.synth().linePolyphonyAt(3), 4);
    EXPECT_TRUE(renderer.otherFieldsZero);
    // The parsed network is kept, so the text built afterwards still lists what plays.
    EXPECT_EQ(std::string(model.networkSetsText().c_str()), element);
}

TEST_F(SynthModelTest, PolyphonyRightBehindTheLineQuoteIsRead) {
    model.setNetworkSetsText((std::string("<fxms l=\"2\"p=\"4\">") + kNet + "</fxms>").c_str());
    EXPECT_EQ(model.synth().linePolyphonyAt(2), 4);
}

TEST_F(SynthModelTest, LineNetworkSetWithoutNetworkSendsTheShapeButKeepsTheLineEmpty) {
    ASSERT_TRUE(model.setLineNetworkSet(2, 50, ""));
    ASSERT_EQ(renderer.textsOf(17), std::vector<std::string>{"<fxms l=\"2\" p=\"50\"></fxms>"});
    EXPECT_TRUE(model.synth().lineNetworkSetAt(2).isEmpty());
    EXPECT_EQ(model.synth().linePolyphonyAt(2), 0);
    EXPECT_STREQ(model.networkSetsText().c_str(), "");

    ASSERT_TRUE(model.setLineNetworkSet(5, 8, kNet));
    EXPECT_EQ(std::string(model.networkSetsText().c_str()), std::string("<fxms l=\"5\" p=\"8\">") + kNet + "</fxms>");
    EXPECT_FALSE(model.setLineNetworkSet(16, 1, kNet));
}

TEST_F(SynthModelTest, NetworkSetElementsOutOfRangeChangeNothing) {
    QvSynthModel& s = model.synth();
    for (const std::string& e : {std::string("<fxms l=\"1\" p=\"101\">") + kNet + "</fxms>",
                                std::string("<fxms l=\"-1\" p=\"1\">") + kNet + "</fxms>",
                                std::string("<fxms p=\"1\">") + kNet + "</fxms>",
                                std::string("<fxms l=\"1\">") + kNet + "</fxms>"})
        s.applyNetworkSetText(e.c_str(), static_cast<int>(e.size()));
    EXPECT_TRUE(renderer.texts.empty());
    // A polyphony without a network is stored as 0; the element goes out as it came.
    const std::string bare = "<fxms l=\"1\" p=\"7\"></fxms>";
    s.applyNetworkSetText(bare.c_str(), static_cast<int>(bare.size()));
    EXPECT_EQ(s.linePolyphonyAt(1), 0);
    EXPECT_EQ(renderer.textsOf(17), std::vector<std::string>{bare});
}

TEST_F(SynthModelTest, EmptyModelTexts) {
    EXPECT_STREQ(model.effectsText().c_str(), "<effects a=\"1\"></effects>");
    EXPECT_STREQ(model.networkSetsText().c_str(), "");
}

TEST_F(SynthModelTest, EffectsTextSplitsIntoMasterAndLines) {
    const std::string master = "<fxm><unit c=\"qss/fx/e/reverb\"/></fxm>";
    const std::string text = "<effects a=\"1\">" + master + "<fxline line=\"5\">" + kNet + "</fxline></effects>";
    ASSERT_TRUE(model.synth().setEffectsText(text.c_str()));
    EXPECT_EQ(std::string(model.synth().masterEffectsText().c_str()), master);
    EXPECT_EQ(std::string(model.synth().lineEffectsAt(5).c_str()), kNet);
    EXPECT_EQ(renderer.textsOf(16), std::vector<std::string>{text});
    EXPECT_EQ(std::string(model.effectsText().c_str()), text);
}

TEST_F(SynthModelTest, EffectsTextEdgeCases) {
    QvSynthModel& s = model.synth();
    // A line alone: no master.
    ASSERT_TRUE(s.setEffectsText((std::string("<EFFECTS><fxline line=\"5\">") + kNet + "</fxline></effects>").c_str()));
    EXPECT_EQ(std::string(s.lineEffectsAt(5).c_str()), kNet);
    EXPECT_TRUE(s.masterEffectsText().isEmpty());
    // A master behind the entries is not recognised: the first network belongs to an entry.
    ASSERT_TRUE(s.setEffectsText(
        (std::string("<effects><fxline line=\"1\">") + kNet + "</fxline><fxm></fxm></effects>").c_str()));
    EXPECT_TRUE(s.masterEffectsText().isEmpty());
    renderer.texts.clear();
    for (const std::string& bad : {std::string("<fxm></fxm>"), std::string("<effects><fxm></fxm>"),
                                  std::string("<effects><fxline line=\"16\">") + kNet + "</fxline></effects>",
                                  std::string("<effects><fxline line=\"1\">") + kNet + "</effects>",
                                  std::string("<effects><fxline>") + kNet + "</fxline></effects>"})
        EXPECT_FALSE(s.setEffectsText(bad.c_str())) << bad;
    EXPECT_TRUE(renderer.texts.empty());
}

TEST_F(SynthModelTest, LineAndMasterEditsSendTheirShapes) {
    EXPECT_FALSE(model.setLineEffects(16, kNet));
    EXPECT_TRUE(renderer.texts.empty());
    ASSERT_TRUE(model.setLineEffects(4, kNet));
    ASSERT_TRUE(model.setMasterEffects("<fxm></fxm>"));
    ASSERT_TRUE(model.sendEffectsText("<effects a=\"1\">untouched</effects>"));
    EXPECT_EQ(renderer.textsOf(16),
              (std::vector<std::string>{std::string("<effects><fxline line=\"4\">") + kNet + "</fxline></effects>",
                                        "<effects><fxm></fxm></effects>", "<effects a=\"1\">untouched</effects>"}));
    EXPECT_EQ(std::string(model.effectsText().c_str()),
              std::string("<effects a=\"1\"><fxm></fxm><fxline line=\"4\">") + kNet + "</fxline></effects>");
}

}  // namespace
