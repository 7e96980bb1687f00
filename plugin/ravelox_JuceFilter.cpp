#include "plugin/ravelox_JuceFilter.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>

#include "app/RaveloxWindow.h"
#include "app/SharingServer.h"
#include "app/UpdateCheck.h"
#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvThread.h"
#include "midi/QvMidiEventList.h"
#include "mixer/QssAppRavelox.h"
#include "plugin/QvDeviceAudio_Juce.h"
#include "plugin/QvDeviceAudio_Juce_Plugin.h"
#include "plugin/QvPluginAudioFormat.h"
#include "plugin/ravelox_EditorComponent.h"
#include "sound/QssContext.h"
#include "sound/QvDeviceAudio.h"

namespace {

// The one parameter a host sees: no name, always 0, and nothing follows a change. The formats name parameters
// by an identifier of their own, so it has one.
class SilentParameter : public juce::AudioProcessorParameterWithID {
public:
    SilentParameter() : juce::AudioProcessorParameterWithID(juce::ParameterID{"p0", 1}, juce::String()) {}
    float getValue() const override { return 0.0f; }
    void setValue(float) override {}
    float getDefaultValue() const override { return 0.0f; }
    float getValueForText(const juce::String&) const override { return 0.0f; }
    juce::String getText(float, int) const override { return {}; }
};

// A rate from outside (a chunk, the preferences) as the host-driven device takes rates; none below 8000.
bool takeRate(double value, double& rate) {
    if (!(value >= QvDeviceAudio_Juce_Plugin::kMinRate)) return false;
    rate = std::min(value, static_cast<double>(QvDeviceAudio_Juce_Plugin::kMaxRate));
    return true;
}

// The sharing service is one per process; it stays while any instance's core does.
std::mutex gCoresLock;
int gCores = 0;
void coreStarted() {
    std::lock_guard<std::mutex> hold(gCoresLock);
    if (gCores++ == 0) raveloxInstallSharingService();
}
void coreEnded() {
    std::lock_guard<std::mutex> hold(gCoresLock);
    if (--gCores == 0) raveloxRemoveSharingService();
}

constexpr int kChangePollMs = 40;

constexpr char kChunkClosing[] = "</ravelox_plugin>";

// Whether a chunk holds the mixer's state. A fresh instance's chunk is the bare element: a host restores it
// into new instances as their default (LV2 does so at every start), and those must start as a first start
// does, with the starter mix, rather than as a restored mix of nothing.
bool carriesAppState(const QvString& chunk) {
    const char* text = chunk.c_str();
    const int length = chunk.length();
    if (length <= 0) return false;
    static constexpr char kOpening[] = "<ravelox_plugin ";
    if (length < static_cast<int>(sizeof kOpening - 1) || std::memcmp(text, kOpening, sizeof kOpening - 1) != 0)
        return true;
    const void* end = std::memchr(text, '>', static_cast<size_t>(length));
    if (!end) return true;
    const int body = static_cast<int>(static_cast<const char*>(end) - text) + 1;
    const int rest = length - body;
    const int closing = static_cast<int>(sizeof kChunkClosing - 1);
    // The closing tag, with or without the zero byte after it.
    const bool bare = (rest == closing || (rest == closing + 1 && text[length - 1] == '\0')) &&
                      std::memcmp(text + body, kChunkClosing, static_cast<size_t>(closing)) == 0;
    return !bare;
}

// The core's windows and timers belong to the toolkit's message thread. A host may call from another thread
// (an LV2 host restores state from its own, while the plug-in's messages run on a thread of the library's):
// the work then runs there and the call waits for it. A thread that holds the message thread's lock (as a
// VST3 wrapper's calls may) does the work itself: the message thread is waiting for it.
void onMessageThread(const std::function<void()>& work) {
    juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (!messages || messages->currentThreadHasLockedMessageManager()) {
        work();
        return;
    }
    messages->callFunctionOnMessageThread(
        [](void* w) -> void* {
            (*static_cast<const std::function<void()>*>(w))();
            return nullptr;
        },
        const_cast<std::function<void()>*>(&work));
}

}  // namespace

// The core's pools (MIDI events, composed notes) grow and are never given back, and owners the library cannot
// order return blocks to them; a host that unloads the library would lose them each time. So the library,
// once loaded, stays loaded until the process ends.
static void pinLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&pinLibrary), &self) && self.dli_fname)
            dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}

ravelox_JuceFilter::ravelox_JuceFilter()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      lastPosition(stoppedPosition()),
      hostMidi(std::make_unique<QvMidiEventList>()) {
    // The core's own format queries reach the plug-in's format, and a device the sound system makes
    // itself (none while the host-driven one is installed) plays through the toolkit.
    pinLibrary();
    static std::once_flag factory;
    std::call_once(factory, [] { setAudioDeviceFactory(&createJuceAudioDevice, &getPluginAudioFormat); });
    addParameter(new SilentParameter);
    readPreferences();
    startTimer(kChangePollMs);
}

ravelox_JuceFilter::~ravelox_JuceFilter() {
    stopTimer();
    writePreferences();
    {
        // No block may still be on its way through the core that goes now.
        const juce::ScopedLock hold(processorLock);
        publishedCore.store(nullptr, std::memory_order_release);
    }
    onMessageThread([this] {
        // The library stays loaded (pinLibrary), so the check's thread may end after the instance.
        RaveloxUpdateCheck::abandon(std::move(updateCheck));
        window.reset();
        if (sound) {
            sound->release();
            sound = nullptr;
            coreEnded();
        }
        base.reset();
    });
    hostMidi.reset();
}

juce::AudioPlayHead::PositionInfo ravelox_JuceFilter::stoppedPosition() {
    juce::AudioPlayHead::PositionInfo p;
    p.setBpm(120.0);
    p.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
    return p;
}

juce::AudioPlayHead::PositionInfo ravelox_JuceFilter::getLastPosition() const {
    const juce::ScopedLock hold(processorLock);
    return lastPosition;
}

QvDeviceAudio_Juce_Plugin* ravelox_JuceFilter::getDevice() const {
    const Core* c = publishedCore.load(std::memory_order_acquire);
    return c ? c->device : nullptr;
}

bool ravelox_JuceFilter::isBusesLayoutSupported(const BusesLayout& layouts) const {
    const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
    const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::stereo() && out != juce::AudioChannelSet::mono()) return false;
    return in.isDisabled() || in == juce::AudioChannelSet::stereo() || in == juce::AudioChannelSet::mono();
}

// ---------------------------------------------------------------- the core

void ravelox_JuceFilter::startApplication() {
    if (!base) {
        base = std::make_unique<QvContext>("Ravelox", 0);
        sound = new (std::nothrow) QssContext;
        if (!sound || !sound->init(base.get())) {
            if (sound) sound->release();
            sound = nullptr;
            base.reset();
            return;
        }
        coreStarted();
        const int rate = static_cast<int>(sampleRate.load());
        sound->setSampleRate(rate);
        if (!sound->audioDeviceIfAny()) {
            QvDeviceAudio_Juce_Plugin* device = createPluginAudioDevice(base.get(), rate);
            if (device) {
                sound->setAudioDevice(device);
                // A host that told its rate before the core came keeps it: the engine converts to it.
                if (const int host = hostRate.load(); host > 0) device->setHostRate(host);
                core.device = device;
            }
        }
        core.sound = sound;
        // Only a core with its device reaches the audio thread.
        if (core.device) publishedCore.store(&core, std::memory_order_release);
    }
    createWindow();
}

void ravelox_JuceFilter::createWindow() {
    if (window || !sound) return;
    window = std::make_unique<ravelox_Window>(sound);
    // Hidden until an editor adopts it; it takes the focus once it shows.
    window->setVisible(false);
    window->restoreAppState(carriesAppState(pendingState) ? pendingState : QvString());
    updateCheck = checkForUpdateAtStart(*window);
    sendChangeMessage();
}

void ravelox_JuceFilter::showApplicationWindow() {
    if (!window) startApplication();
    if (!window) return;
    window->setVisible(true);
    window->setAlwaysOnTop(true);
    // Only a component on the screen can take the focus; a host shows its editor later.
    if (window->isShowing()) window->grabKeyboardFocus();
    window->setWantsKeyboardFocus(true);
}

juce::AudioProcessorEditor* ravelox_JuceFilter::createEditor() {
    if (!window) startApplication();
    if (!window) return nullptr;
    return new (std::nothrow) ravelox_EditorComponent(*this);
}

// ---------------------------------------------------------------- host rate and blocks

// The converters change here without the processor lock, which only blocks take: hosts prepare only while
// they do not process (an LV2 host's activate never runs beside run, a VST3 host's setActive never beside
// process), so no block can be reading the converters meanwhile.
void ravelox_JuceFilter::prepareToPlay(double rate, int) {
    if (!(rate > 0.0)) return;
    if (inBlock.load(std::memory_order_acquire)) preparesDuringBlocks.fetch_add(1);
    const double clamped = std::clamp(rate, static_cast<double>(QvDeviceAudio_Juce_Plugin::kMinRate),
                                      static_cast<double>(QvDeviceAudio_Juce_Plugin::kMaxRate));
    const int host = static_cast<int>(clamped);
    hostRate.store(host);
    // Against the device's own host rate, not the stored one: a chunk may have changed that since.
    QvDeviceAudio_Juce_Plugin* device = getDevice();
    if (device && device->hostRate() != host) device->setHostRate(host);
    sampleRate.store(clamped);
}

void ravelox_JuceFilter::releaseResources() {
    const juce::ScopedLock hold(processorLock);
    stopEngine(publishedCore.load(std::memory_order_acquire));
    playing = false;
}

// The mixer hears of an edge from the message thread (timerCallback): the audio thread reads neither the
// window, which the message thread makes, nor anything of the mixer's.
void ravelox_JuceFilter::startEngine(const Core* c) {
    starts.fetch_add(1);
    hostMidi->clear();
    if (!c) return;
    c->device->start();
    transportWanted.store(1, std::memory_order_release);
}

void ravelox_JuceFilter::stopEngine(const Core* c) {
    stops.fetch_add(1);
    if (c) {
        transportWanted.store(0, std::memory_order_release);
        c->device->stop();
    }
    hostMidi->clear();
}

void queueHostMidi(QvMidiEventList& list, const juce::MidiBuffer& midi) {
    for (const juce::MidiMessageMetadata event : midi) {
        if (event.numBytes <= 0 || !event.data) continue;
        const uint8_t status = event.data[0];
        const uint8_t d1 = event.numBytes > 1 ? event.data[1] : 0;
        const uint8_t d2 = event.numBytes > 2 ? event.data[2] : 0;
        int length = 0;
        uint8_t first = 0, second = 0;
        if (status < 0x80 || status == 0xF0 || status == 0xF7 || status == 0xFF) continue;
        if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2) {
            length = 3;
            first = d1;
            second = d2;
        } else if (status < 0xE0 || status == 0xF1 || status == 0xF3) {
            length = 2;
            first = d1;
        } else {
            length = 1;
        }
        list.addMessage(event.samplePosition, status, first, second, length);
    }
}

void ravelox_JuceFilter::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) {
    const QvAudioThreadScope audioThread;
    const juce::ScopedLock hold(processorLock);
    const InBlock inside(inBlock);
    juce::AudioPlayHead::PositionInfo position = stoppedPosition();
    if (juce::AudioPlayHead* head = getPlayHead()) {
        // A block without a position keeps the last one: an LV2 host sends the position only when the
        // transport changes, and the toolkit's wrapper has none in every other block.
        if (const auto p = head->getPosition())
            position = *p;
        else
            position = lastPosition;
        if (position != lastPosition) {
            lastPosition = position;
            positionChanged.store(true, std::memory_order_release);
        }
    } else {
        lastPosition = position;
    }
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    const int frames = buffer.getNumSamples();
    for (int c = inputs; c < outputs && c < buffer.getNumChannels(); ++c) buffer.clear(c, 0, frames);

    const Core* c = publishedCore.load(std::memory_order_acquire);
    if (!position.getIsPlaying()) {
        if (playing) {
            playing = false;
            stopEngine(c);
        }
        return;
    }
    if (!playing) {
        playing = true;
        startEngine(c);
    }
    if (!c) return;
    queueHostMidi(*hostMidi, midi);
    qv_midi_event* taken = hostMidi->takeUntil(-1);
    int count = 0;
    for (const qv_midi_event* e = taken; e; e = e->next) ++count;
    midiTaken.store(count, std::memory_order_relaxed);
    c->device->processHostBlock(buffer.getArrayOfWritePointers(), frames, std::min(inputs, buffer.getNumChannels()),
                                std::min(outputs, buffer.getNumChannels()));
    QvMidiEventList::deleteEvents(taken);
}

void ravelox_JuceFilter::timerCallback() {
    if (positionChanged.exchange(false, std::memory_order_acq_rel)) sendChangeMessage();
    const int wanted = transportWanted.exchange(-1, std::memory_order_acq_rel);
    if (wanted < 0 || !sound) return;
    // The host plays the mix: the core's own MIDI input stays off while a window is there to show it.
    if (wanted == 1 && window) {
        base->setMidiInputEnabled(false);
        sound->midiInput = false;
    }
    sound->setAppPlaying(wanted == 1);
}

// ---------------------------------------------------------------- state chunk

void ravelox_JuceFilter::getStateInformation(juce::MemoryBlock& destData) {
    QvString text("<ravelox_plugin version=\"1\" ");
    text.appendFormat(" SampleRate=\"%d\"", static_cast<int>(sampleRate.load()));
    text.append(">");
    // The mixer belongs to the message thread; a host may ask from its own.
    onMessageThread([this, &text] {
        if (window && window->getApp()) text.append(window->getApp()->saveAppState());
    });
    text.append(kChunkClosing);
    destData.setSize(static_cast<size_t>(text.length()) + 1, true);
    std::memcpy(destData.getData(), text.c_str(), static_cast<size_t>(text.length()));
}

void ravelox_JuceFilter::setStateInformation(const void* data, int sizeInBytes) {
    // The chunk goes to the message thread by value: only that thread reads or writes the pending state, so
    // a host restoring from its own thread never meets an editor opening on the message thread.
    QvString chunk;
    if (data && sizeInBytes > 0) {
        const auto* bytes = static_cast<const char*>(data);
        chunk = QvString(bytes, sizeInBytes);
        static constexpr char kRate[] = "SampleRate=\"";
        int valueLength = 0;
        double rate = 0.0;
        if (const char* value = findAttributeValue(bytes, sizeInBytes, kRate, sizeof kRate - 1, &valueLength);
            value && takeRate(qvAtolRange(value, value + valueLength), rate))
            sampleRate.store(rate);
    }
    onMessageThread([this, chunk] {
        pendingState = chunk;
        if (!window) {
            startApplication();
        } else if (!editorAdopted && carriesAppState(pendingState)) {
            // A core that no editor has shown yet (a host restoring a default state first, as LV2 hosts do,
            // starts it) still takes the state the host restores afterwards; once the user has seen the
            // mix, a chunk only replaces what is kept.
            window->restoreAppState(pendingState);
        }
    });
}

// ---------------------------------------------------------------- preferences

juce::File ravelox_JuceFilter::preferencesLocation() {
    return juce::File(juce::String::fromUTF8(qvAppDataFolderPath().c_str()))
        .getChildFile("raveloxplugin")
        .getChildFile("raveloxplugin.dat");
}

void ravelox_JuceFilter::readPreferences() {
    preferencesFile = preferencesLocation();
    if (!preferencesFile.existsAsFile()) return;
    const std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(preferencesFile);
    if (!root) return;
    for (const juce::XmlElement* e : root->getChildIterator()) {
        if (!e->hasTagName("default")) continue;
        double rate = 0.0;
        if (takeRate(static_cast<float>(e->getDoubleAttribute("LastUsedSampleRate", 0.0)), rate)) sampleRate.store(rate);
    }
}

void ravelox_JuceFilter::writePreferences() {
    juce::XmlElement root("raveloxplugin");
    root.createNewChildElement("default")->setAttribute("LastUsedSampleRate", sampleRate.load());
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    const juce::String text = root.toString(format);
    const juce::File folder = preferencesFile.getParentDirectory();
    if (!folder.isDirectory()) folder.createDirectory();
    // Every instance of every host writes this file; each replaces it whole.
    qvReplaceFile(preferencesFile.getFullPathName().toRawUTF8(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::AudioProcessor* createPluginFilter() { return new (std::nothrow) ravelox_JuceFilter; }
