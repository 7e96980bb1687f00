#pragma once
// The shell's look: the toolkit's own drawing with the mixer's blue on rotary sliders, a red outline on
// focused text editors and around a focused combo box, and no text-editor shadow.

#include <juce_gui_basics/juce_gui_basics.h>

class raveloxLookAndFeel : public juce::LookAndFeel_V4 {
public:
    static constexpr juce::uint32 kRotaryColour = 0xFF1894C8;
    static constexpr juce::uint32 kFocusColour = 0xFFF94542;

    raveloxLookAndFeel();

    // The default box; while the box or a child of it has the keyboard focus and its button is not held, a
    // one-pixel frame in the focus colour around the whole box.
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
};
