// The plug-in's state chunk as a host hands it back from a project (outside data): arbitrary bytes into one
// instance's setStateInformation. The first input starts the instance's core; later ones reach its mixer,
// which no editor has shown, as a host's restore does. The chunk that comes back is always well formed and
// its rate within the range a host rate is taken to.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "plugin/ravelox_JuceFilter.h"

namespace {

struct PluginWorld {
    PluginWorld() {
        char tmpl[] = "/tmp/ravelox_fuzz_plugin_XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp/ravelox_fuzz_plugin";
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        setenv("RAVELOX_UPDATE_URL", "http://127.0.0.1:9/ravelox_version.txt", 1);
        setenv("RAVELOX_AUDIO", "null", 0);
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        toolkit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        plugin = std::make_unique<ravelox_JuceFilter>();
    }
    ~PluginWorld() {
        plugin.reset();
        toolkit.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> toolkit;
    std::unique_ptr<ravelox_JuceFilter> plugin;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PluginWorld world;
    ravelox_JuceFilter& p = *world.plugin;
    p.setStateInformation(data, static_cast<int>(size));
    juce::MemoryBlock chunk;
    p.getStateInformation(chunk);
    const auto* text = static_cast<const char*>(chunk.getData());
    static constexpr char kOpening[] = "<ravelox_plugin version=\"1\"  SampleRate=\"";
    static constexpr char kClosing[] = "</ravelox_plugin>";
    if (chunk.getSize() < sizeof kOpening + sizeof kClosing || std::memcmp(text, kOpening, sizeof kOpening - 1) != 0 ||
        text[chunk.getSize() - 1] != '\0' ||
        std::memcmp(text + chunk.getSize() - sizeof kClosing, kClosing, sizeof kClosing - 1) != 0)
        std::abort();
    const double rate = p.getStoredSampleRate();
    if (!(rate >= 8000 && rate <= 192000)) std::abort();
    return 0;
}
