#pragma once
// The host's editor is only a frame: it adopts the processor's main window (made hidden with the core) as its
// child, strips the title bar and shows it. The window, and the mixer in it with every dialog it has open,
// outlives each editor and is adopted again by the next one.

#include <juce_audio_processors/juce_audio_processors.h>

class ravelox_JuceFilter;

class ravelox_EditorComponent : public juce::AudioProcessorEditor, public juce::ChangeListener {
public:
    static constexpr int kWidth = 320, kHeight = 460;
    static constexpr juce::uint32 kBackground = 0x77777777;

    // The processor's window must exist (createEditor starts the core first).
    explicit ravelox_EditorComponent(ravelox_JuceFilter& processor);
    // Hands the window back to the processor, still alive.
    ~ravelox_EditorComponent() override;

    void setVisible(bool shouldBeVisible) override;
    void paint(juce::Graphics& g) override;
    // Any change message (the window made, the host's position moved) puts the size back.
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

private:
    ravelox_JuceFilter& filter;
};
