// ravelox-plugin-host: renders a built bundle in the test host to a 16-bit stereo WAV file.
//   ravelox-plugin-host --out FILE [--format vst3|lv2] [--rate HZ] [--block FRAMES] [--seconds S]
//                       [--play S] [--stop S] [--chunk-in FILE] [--chunk-out FILE]
// The host's transport plays from --play (default 0) until --stop (default: the end). Without --chunk-in the
// instance starts as a new one does (the starter mix, stopped until the transport plays); --chunk-out keeps
// the plug-in's chunk at the end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/plugin/PluginTestHost.h"

namespace {

void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string wavHeader(int rate, uint32_t frames) {
    const uint32_t data = frames * 4;
    std::string s = "RIFF";
    put(s, 36 + data, 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, 1, 2);
    put(s, 2, 2);
    put(s, static_cast<uint32_t>(rate), 4);
    put(s, static_cast<uint32_t>(rate) * 4, 4);
    put(s, 4, 2);
    put(s, 16, 2);
    s += "data";
    put(s, data, 4);
    return s;
}

int usage() {
    std::fprintf(stderr,
                 "usage: ravelox-plugin-host --out FILE [--format vst3|lv2] [--rate HZ] [--block FRAMES] "
                 "[--seconds S] [--play S] [--stop S] [--chunk-in FILE] [--chunk-out FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, format = "vst3", chunkIn, chunkOut;
    double rate = 44100, seconds = 10, play = 0, stop = -1;
    int block = 512;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (a == "--out") out = v;
        else if (a == "--format") format = v;
        else if (a == "--rate") rate = std::atof(v);
        else if (a == "--block") block = std::atoi(v);
        else if (a == "--seconds") seconds = std::atof(v);
        else if (a == "--play") play = std::atof(v);
        else if (a == "--stop") stop = std::atof(v);
        else if (a == "--chunk-in") chunkIn = v;
        else if (a == "--chunk-out") chunkOut = v;
        else return usage();
    }
    if (out.empty() || (format != "vst3" && format != "lv2") || !(rate >= 8000 && rate <= 192000) || block < 1 ||
        block > 65536 || !(seconds > 0 && seconds <= 3600))
        return usage();

    // A stand-alone application to the toolkit, so that its X error handlers are ours.
    juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
    juce::ScopedJuceInitialiser_GUI toolkit;
    int status = 0;
    {
        plugintest::PluginTestHost host;
        juce::String error;
        auto plugin = host.load(format == "vst3" ? plugintest::PluginFormat::Vst3 : plugintest::PluginFormat::Lv2,
                                rate, block, error);
        if (!plugin) {
            std::fprintf(stderr, "ravelox-plugin-host: %s\n", error.toRawUTF8());
            return 1;
        }
        std::string chunk = "<ravelox_plugin version=\"1\"  SampleRate=\"44100\"></ravelox_plugin>";
        chunk.push_back('\0');
        if (!chunkIn.empty()) {
            std::ifstream in(chunkIn, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "ravelox-plugin-host: cannot read %s\n", chunkIn.c_str());
                return 1;
            }
            chunk.assign(std::istreambuf_iterator<char>(in), {});
        }
        plugin->setChunk(chunk);
        plugintest::PluginTestHost::pump(200);

        const auto total = static_cast<int64_t>(std::llround(seconds * rate));
        std::vector<int16_t> pcm;
        pcm.reserve(static_cast<size_t>(total) * 2);
        for (int64_t done = 0; done < total; done += block) {
            const double t = static_cast<double>(done) / rate;
            plugin->playHead.playing = t >= play && (stop < 0 || t < stop);
            plugin->process();
            const int frames = static_cast<int>(std::min<int64_t>(block, total - done));
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < 2; ++c) {
                    const float s = plugin->buffer.getSample(std::min(c, plugin->buffer.getNumChannels() - 1), f);
                    pcm.push_back(static_cast<int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f)));
                }
            plugintest::PluginTestHost::pump(1);
        }
        std::ofstream wav(out, std::ios::binary);
        wav << wavHeader(static_cast<int>(rate), static_cast<uint32_t>(pcm.size() / 2));
        wav.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
        if (!wav) status = 1;
        if (!chunkOut.empty()) {
            std::ofstream keep(chunkOut, std::ios::binary);
            keep << plugin->chunk();
            if (!keep) status = 1;
        }
    }
    return status;
}
