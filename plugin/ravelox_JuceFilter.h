#pragma once
// The instrument a host drives: one processor per instance, owning that instance's whole core (the
// process-wide and sound-system contexts, the host-driven device and the hidden main window with the mixer).
// The core starts lazily: on the first editor, the first restored state or the editor becoming visible. The
// host's transport starts and stops the mix; its tempo and position are only followed and broadcast, and its
// MIDI is taken and dropped each block (the mixer keeps its own tempo and plays no host notes).

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

#include "base/QvString.h"

class QvContext;
class QssContext;
class QvDeviceAudio_Juce_Plugin;
class QvMidiEventList;
class ravelox_Window;
class RaveloxUpdateCheck;

class ravelox_JuceFilter : public juce::AudioProcessor, public juce::ChangeBroadcaster, private juce::Timer {
public:
    ravelox_JuceFilter();
    ~ravelox_JuceFilter() override;

    const juce::String getName() const override { return "ravelox"; }
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    const juce::String getInputChannelName(int index) const override { return juce::String(index); }
    const juce::String getOutputChannelName(int index) const override { return juce::String(index); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // The state chunk: <ravelox_plugin version="1"  SampleRate="%d">, the mixer's state once the window
    // exists, </ravelox_plugin>, and one zero byte.
    void getStateInformation(juce::MemoryBlock& destData) override;
    // Keeps the bytes as the pending state and takes their SampleRate (8000 or more, clamped as host rates
    // are); the core starts when there is no window yet. A mixer that an editor has shown is left as it is;
    // one no editor has shown yet takes the state.
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Starts the core when missing, then makes the window.
    void startApplication();
    // The editor became visible: the core when missing, then the window shown, on top and focused.
    void showApplicationWindow();
    // Where the preferences live: $XDG_CONFIG_HOME (else ~/.config)/raveloxplugin/raveloxplugin.dat.
    static juce::File preferencesLocation();
    void readPreferences();
    void writePreferences();

    // The editor has adopted the window: from now on the user's mix is not replaced by a restored chunk.
    void noteEditorAdopted() { editorAdopted = true; }

    // Read-outs for the editor and the tests.
    ravelox_Window* getWindow() const { return window.get(); }
    QssContext* getSoundContext() const { return sound; }
    QvContext* getBaseContext() const { return base.get(); }
    QvDeviceAudio_Juce_Plugin* getDevice() const;
    double getStoredSampleRate() const { return sampleRate.load(); }
    const QvString& getPendingState() const { return pendingState; }
    bool isHostPlaying() const { return playing; }
    int engineStarts() const { return starts.load(); }
    int engineStops() const { return stops.load(); }
    // Host events taken (and dropped) in the last block that rendered.
    int lastBlockMidiEvents() const { return midiTaken.load(); }
    // Calls of prepareToPlay that came while a block ran (hosts make none).
    int preparesWhileProcessing() const { return preparesDuringBlocks.load(); }
    juce::AudioPlayHead::PositionInfo getLastPosition() const;
    const RaveloxUpdateCheck* getUpdateCheck() const { return updateCheck.get(); }

    // The audio thread's view of the core: published once, with its device, after both exist.
    struct Core {
        QssContext* sound = nullptr;
        QvDeviceAudio_Juce_Plugin* device = nullptr;
    };

private:
    void createWindow();
    void startEngine(const Core* core);
    void stopEngine(const Core* core);
    // Change messages the audio thread asked for go out from here, on the message thread.
    void timerCallback() override;

    static juce::AudioPlayHead::PositionInfo stoppedPosition();

    juce::AudioPlayHead::PositionInfo lastPosition;
    bool playing = false;
    bool editorAdopted = false;
    juce::CriticalSection processorLock;
    std::unique_ptr<QvMidiEventList> hostMidi;
    // Written by the host's calls (prepareToPlay, a restored chunk), read by the message thread's core.
    std::atomic<double> sampleRate{44100.0};
    // The host's rate from prepareToPlay (0 before): a core made later converts to it.
    std::atomic<int> hostRate{0};
    std::unique_ptr<QvContext> base;
    QssContext* sound = nullptr;
    std::unique_ptr<ravelox_Window> window;
    // Only the message thread touches it (setStateInformation hands the chunk over by value).
    QvString pendingState;
    juce::File preferencesFile;
    std::unique_ptr<RaveloxUpdateCheck> updateCheck;
    Core core;
    std::atomic<const Core*> publishedCore{nullptr};
    std::atomic<bool> positionChanged{false};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<int> midiTaken{0};
    // The last transport edge for the mixer, until the message thread hands it on: -1 none, 0 stop, 1 play.
    std::atomic<int> transportWanted{-1};
    struct InBlock {
        explicit InBlock(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
        ~InBlock() { flag.store(false, std::memory_order_release); }
        std::atomic<bool>& flag;
    };
    std::atomic<bool> inBlock{false};
    std::atomic<int> preparesDuringBlocks{0};
};

// The host block's events into the list, in buffer order, timed by their sample position: a status byte
// gives the message's length; SysEx, its end, meta events and bytes without a status are skipped.
void queueHostMidi(QvMidiEventList& list, const juce::MidiBuffer& midi);

// The processor of a new instance; null when memory runs out.
juce::AudioProcessor* createPluginFilter();
