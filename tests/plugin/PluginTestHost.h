#pragma once
// A host on the toolkit's own VST3 and LV2 hosting that loads the bundles this build made (vst3/ravelox.vst3
// and lv2/ravelox.lv2 below RAVELOX_PLUGIN_BUNDLES): instances of
// either format on a fake play head, blocks through them, editors in a window of the host's, and the message
// pump between blocks. The program using it must have the toolkit initialised and count as a stand-alone
// application (the GUI harness sets the application factory for that), or an X error ends the process.

#include <juce_audio_processors/juce_audio_processors.h>

#include "tests/plugin/HostPlayHead.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifndef RAVELOX_PLUGIN_BUNDLES
#error "the test host needs RAVELOX_PLUGIN_BUNDLES, the folder of the built bundles"
#endif
#ifndef RAVELOX_LV2_URI
#error "the test host needs RAVELOX_LV2_URI"
#endif

namespace plugintest {

enum class PluginFormat { Vst3, Lv2 };

// A host's state of an instance wraps the plug-in's own chunk in the format's record: VST3's component
// stream (the chunk, then the wrapper's private data) inside the hosting's XML, LV2's state string inside a
// preset. These read and replace the chunk in such a record; empty when the record holds none.
namespace hoststate {

constexpr char kClosing[] = "</ravelox_plugin>";
constexpr char kLv2Property[] = ":StateString> \"";

inline std::string bytesOf(const juce::MemoryBlock& m) { return std::string(static_cast<const char*>(m.getData()), m.getSize()); }

// The VST3 record's component stream, split after the chunk and its zero byte.
inline bool splitVst3(const std::string& record, std::unique_ptr<juce::XmlElement>& xml, std::string& chunk,
                      std::string& tail) {
    xml = juce::AudioProcessor::getXmlFromBinary(record.data(), static_cast<int>(record.size()));
    juce::XmlElement* component = xml ? xml->getChildByName("IComponent") : nullptr;
    if (!component) return false;
    juce::MemoryBlock stream;
    if (!stream.fromBase64Encoding(component->getAllSubText())) return false;
    const std::string bytes = bytesOf(stream);
    size_t end = bytes.find(kClosing);
    if (end == std::string::npos) return false;
    end = std::min(bytes.size(), end + sizeof kClosing);  // the closing tag and the zero byte
    chunk = bytes.substr(0, end);
    tail = bytes.substr(end);
    return true;
}

inline bool findLv2(const std::string& record, size_t& begin, size_t& end) {
    begin = record.find(kLv2Property);
    if (begin == std::string::npos) return false;
    begin += sizeof kLv2Property - 1;
    end = record.find('"', begin);
    return end != std::string::npos;
}

inline std::string chunkOf(const std::string& record) {
    std::unique_ptr<juce::XmlElement> xml;
    std::string chunk, tail;
    if (splitVst3(record, xml, chunk, tail)) return chunk;
    size_t begin = 0, end = 0;
    if (!findLv2(record, begin, end)) return {};
    juce::MemoryBlock m;
    m.fromBase64Encoding(juce::String(record.substr(begin, end - begin)));
    return bytesOf(m);
}

inline std::string withChunk(const std::string& record, const std::string& chunk) {
    std::unique_ptr<juce::XmlElement> xml;
    std::string old, tail;
    if (splitVst3(record, xml, old, tail)) {
        const std::string stream = chunk + tail;
        juce::XmlElement* component = xml->getChildByName("IComponent");
        component->deleteAllTextElements();
        component->addTextElement(juce::MemoryBlock(stream.data(), stream.size()).toBase64Encoding());
        juce::MemoryBlock out;
        juce::AudioProcessor::copyXmlToBinary(*xml, out);
        return bytesOf(out);
    }
    size_t begin = 0, end = 0;
    if (!findLv2(record, begin, end)) return {};
    const juce::String encoded = juce::MemoryBlock(chunk.data(), chunk.size()).toBase64Encoding();
    return record.substr(0, begin) + encoded.toStdString() + record.substr(end);
}

}  // namespace hoststate

inline const char* formatName(PluginFormat f) { return f == PluginFormat::Vst3 ? "VST3" : "LV2"; }

// One loaded instance with its own transport and a window for its editor.
struct HostedPlugin {
    std::unique_ptr<juce::AudioPluginInstance> instance;
    HostPlayHead playHead;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::unique_ptr<juce::Component> editorWindow;
    juce::AudioProcessorEditor* editor = nullptr;  // the window's child, owned there
    int blockFrames = 0;

    // One host block of silence in; the output stays in buffer. The transport moves while it plays.
    void process() {
        buffer.setSize(std::max(2, instance->getTotalNumOutputChannels()), blockFrames, false, false, true);
        buffer.clear();
        midi.clear();
        instance->processBlock(buffer, midi);
        if (playHead.playing) playHead.samples += blockFrames;
    }
    bool sounds() const {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (buffer.getMagnitude(c, 0, buffer.getNumSamples()) > 0.0f) return true;
        return false;
    }
    // The editor in a window of the host's on the desktop.
    bool openEditor() {
        closeEditor();
        editor = instance->createEditorIfNeeded();
        if (!editor) return false;
        editorWindow = std::make_unique<juce::Component>();
        editorWindow->setSize(editor->getWidth(), editor->getHeight());
        editorWindow->addAndMakeVisible(editor);
        editorWindow->addToDesktop(juce::ComponentPeer::windowIsTemporary);
        editorWindow->setVisible(true);
        return true;
    }
    void closeEditor() {
        if (!editor) return;
        // The toolkit's LV2 editor frame answers window events with calls it queues on itself: they run
        // before it goes, or they would find it gone.
        editorWindow->setVisible(false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        editorWindow->removeChildComponent(editor);
        instance->editorBeingDeleted(editor);
        delete editor;
        editor = nullptr;
        editorWindow.reset();
    }
    // The host's record of the instance's state, and restoring one.
    std::string state() {
        juce::MemoryBlock m;
        instance->getStateInformation(m);
        return hoststate::bytesOf(m);
    }
    void setState(const std::string& record) { instance->setStateInformation(record.data(), static_cast<int>(record.size())); }
    // The plug-in's own chunk inside the host's record, and the record with another chunk restored.
    std::string chunk() { return hoststate::chunkOf(state()); }
    void setChunk(const std::string& chunk) { setState(hoststate::withChunk(state(), chunk)); }
    ~HostedPlugin() {
        closeEditor();
        if (instance) instance->releaseResources();
    }
};

class PluginTestHost {
public:
    PluginTestHost() {
        // LV2 finds its bundles by searching; VST3 is named by its bundle's path.
        lv2.searchPathsForPlugins(juce::FileSearchPath(RAVELOX_PLUGIN_BUNDLES "/lv2"), true, false);
    }

    static juce::String identifier(PluginFormat f) {
        return f == PluginFormat::Vst3 ? juce::String(RAVELOX_PLUGIN_BUNDLES "/vst3/ravelox.vst3") : juce::String(RAVELOX_LV2_URI);
    }
    juce::AudioPluginFormat& format(PluginFormat f) {
        return f == PluginFormat::Vst3 ? static_cast<juce::AudioPluginFormat&>(vst3) : static_cast<juce::AudioPluginFormat&>(lv2);
    }
    // The description the format reads from the built bundle; empty name when there is none.
    juce::PluginDescription describe(PluginFormat f) {
        juce::OwnedArray<juce::PluginDescription> types;
        format(f).findAllTypesForFile(types, identifier(f));
        return types.isEmpty() ? juce::PluginDescription() : *types[0];
    }
    // A prepared instance, stereo out, on its own play head; null with the reason in error.
    std::unique_ptr<HostedPlugin> load(PluginFormat f, double rate, int blockFrames, juce::String& error) {
        const juce::PluginDescription description = describe(f);
        if (description.name.isEmpty()) {
            error = "no plug-in in " + identifier(f);
            return nullptr;
        }
        auto hosted = std::make_unique<HostedPlugin>();
        hosted->instance = format(f).createInstanceFromDescription(description, rate, blockFrames, error);
        if (!hosted->instance) return nullptr;
        hosted->blockFrames = blockFrames;
        hosted->playHead.rate = rate;
        hosted->instance->setPlayHead(&hosted->playHead);
        hosted->instance->enableAllBuses();
        hosted->instance->setRateAndBufferSizeDetails(rate, blockFrames);
        hosted->instance->prepareToPlay(rate, blockFrames);
        return hosted;
    }

    // The message thread's work for a while: the plug-in's own messages come through it.
    static void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

private:
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

}  // namespace plugintest
