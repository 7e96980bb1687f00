#include "plugin/ravelox_EditorComponent.h"

#include "app/RaveloxWindow.h"
#include "base/QvPlatform.h"
#include "plugin/ravelox_JuceFilter.h"

ravelox_EditorComponent::ravelox_EditorComponent(ravelox_JuceFilter& processor)
    : juce::AudioProcessorEditor(processor), filter(processor) {
    qvInstallJuceClipboard();  // the host's display, for copies and pastes that reach other programs
    if (ravelox_Window* window = filter.getWindow()) {
        addChildComponent(window);
        window->setTopLeftPosition(0, 0);
        window->setTitleBarHeight(0);
        window->setVisible(true);
        filter.noteEditorAdopted();
    }
    setSize(kWidth, kHeight);
    filter.addChangeListener(this);
}

ravelox_EditorComponent::~ravelox_EditorComponent() {
    if (ravelox_Window* window = filter.getWindow()) removeChildComponent(window);
    filter.removeChangeListener(this);
}

void ravelox_EditorComponent::setVisible(bool shouldBeVisible) {
    juce::AudioProcessorEditor::setVisible(shouldBeVisible);
    if (shouldBeVisible) filter.showApplicationWindow();
}

void ravelox_EditorComponent::paint(juce::Graphics& g) {
    g.fillAll(juce::Colour(kBackground));
}

void ravelox_EditorComponent::changeListenerCallback(juce::ChangeBroadcaster*) {
    setSize(kWidth, kHeight);
}
