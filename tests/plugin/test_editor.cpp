// The host's editor adopts the processor's one main window, which outlives it with the mix and its dialogs.
#include <gtest/gtest.h>

#include "app/RaveloxWindow.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "plugin/ravelox_EditorComponent.h"
#include "sound/QssContext.h"
#include "tests/plugin/ProcessorFixture.h"

namespace {

class Editor : public plugintest::ProcessorFixture {
protected:
    // Blocks with the message thread's work between them until the output sounds; how many sounded.
    int playFor(ravelox_JuceFilter& p, int blocks) {
        int sounding = 0;
        for (int i = 0; i < blocks; ++i) {
            block(p);
            if (outputSounds()) ++sounding;
            pump(1);
        }
        return sounding;
    }
};

TEST_F(Editor, AdoptsTheWindowAtTheOriginWithoutTitleBarOnGrey) {
    auto p = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ASSERT_NE(editor, nullptr);
    ravelox_Window* window = p->getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getParentComponent(), editor.get());
    EXPECT_EQ(window->getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(window->getTitleBarHeight(), 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(editor->getWidth(), 320);
    EXPECT_EQ(editor->getHeight(), 460);
    ASSERT_NE(window->getContentComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getWidth(), 320);
    EXPECT_EQ(window->getContentComponent()->getHeight(), 460);

    // A host makes it larger: grey shows where the window does not reach, until the next change message.
    editor->setSize(400, 520);
    const juce::Image shot = editor->createComponentSnapshot(editor->getLocalBounds());
    for (const juce::Point<int> at : {juce::Point<int>(390, 10), juce::Point<int>(10, 510), juce::Point<int>(399, 519)}) {
        const juce::Colour c = shot.getPixelAt(at.x, at.y);
        EXPECT_NEAR(c.getAlpha(), 0x77, 1) << at.toString();
        EXPECT_NEAR(c.getRed(), 0x77, 2) << at.toString();
        EXPECT_NEAR(c.getGreen(), 0x77, 2) << at.toString();
        EXPECT_NEAR(c.getBlue(), 0x77, 2) << at.toString();
    }
    EXPECT_NE(shot.getPixelAt(100, 100), shot.getPixelAt(390, 10));
    // The host's position moving is a change.
    block(*p);
    playHead.bpm = 90.0;
    block(*p);
    pump(200);
    EXPECT_EQ(editor->getWidth(), 320);
    EXPECT_EQ(editor->getHeight(), 460);

    // Made visible, the window shows and wants the keyboard.
    editor->setVisible(false);
    editor->setVisible(true);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isAlwaysOnTop());
    EXPECT_TRUE(window->getWantsKeyboardFocus());
}

TEST_F(Editor, ClosedAndReopenedWhilePlayingKeepsThePlaybackAndTheDialog) {
    auto p = makeProcessor(44100);
    std::unique_ptr<juce::AudioProcessorEditor> editor(p->createEditor());
    ravelox_Window* window = p->getWindow();
    QssAppRavelox* app = window->getApp();
    ASSERT_NE(app, nullptr);
    playHead.playing = true;
    ASSERT_GT(playFor(*p, 300), 0);
    auto* screen = dynamic_cast<RaveloxScreen*>(app->getUi());
    ASSERT_NE(screen, nullptr);
    const int dialogsBefore = p->getSoundContext()->openDialogCount();
    screen->showMainMenu();
    pump(20);
    const int dialogs = p->getSoundContext()->openDialogCount();
    ASSERT_GT(dialogs, dialogsBefore);

    editor.reset();
    EXPECT_EQ(window->getParentComponent(), nullptr);
    EXPECT_EQ(p->getWindow(), window);
    EXPECT_GT(playFor(*p, 100), 90);
    EXPECT_TRUE(app->playing);
    EXPECT_EQ(p->engineStarts(), 1);
    EXPECT_EQ(p->engineStops(), 0);

    editor.reset(p->createEditor());
    EXPECT_EQ(p->getWindow(), window);
    EXPECT_EQ(window->getParentComponent(), editor.get());
    EXPECT_EQ(window->getApp(), app);
    EXPECT_EQ(p->getSoundContext()->openDialogCount(), dialogs);
    EXPECT_GT(playFor(*p, 20), 15);
    editor.reset();
}

}  // namespace
