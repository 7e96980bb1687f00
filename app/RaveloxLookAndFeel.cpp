#include "app/RaveloxLookAndFeel.h"

raveloxLookAndFeel::raveloxLookAndFeel() {
    setColour(juce::Slider::rotarySliderOutlineColourId, juce::Colour(kRotaryColour));
    setColour(juce::Slider::rotarySliderFillColourId, juce::Colour(kRotaryColour));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(kFocusColour));
    setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00000000));
}

void raveloxLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX,
                                      int buttonY, int buttonW, int buttonH, juce::ComboBox& box) {
    LookAndFeel_V4::drawComboBox(g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
    if (box.hasKeyboardFocus(true) && !isButtonDown) {
        g.setColour(juce::Colour(kFocusColour));
        g.drawRect(0, 0, width, height, 1);
    }
}
