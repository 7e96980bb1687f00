// Writes the generated files of the built-in content packs with the program's own writers: WAV loops and rests
// through the WAV encoder, the wave banks of the single-cycle and drum wavetables through the DLS writer, the
// synth-layer pieces through the package writer (from their authored settings and composition texts), and
// the user folder's splash image. Each run writes one file; its bytes depend on the arguments alone.
//
//   make_content rest <out.wav> <bars> <tempo>
//   make_content loop <out.wav> <tempo> <bars> <flavour> <pattern>   (pattern lines joined by '|')
//   make_content waves <out.dls> cycles|drums
//   make_content package <out.wembric> <source folder>
//   make_content splash <out.png> <width> <height>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvStream.h"
#include "sound/QssEncoder.h"
#include "synth/QssMomFileNode.h"
#include "tools/ContentSounds.h"
#include "tools/DlsWriter.h"

// The generator makes the archives, so it carries none.
const QvBuiltinArchive kQvBuiltinArchiveTable[] = {{"", nullptr, 0}};
const int kQvBuiltinArchiveTableSize = 0;

namespace {

using namespace contentsounds;

bool writeBytes(const char* path, const void* data, size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool readFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The stream's bytes to a file; the stream is closed.
bool writeStream(const char* path, QvStream_ReadWrite_Memory* stream) {
    int size = 0;
    unsigned char* bytes = stream->contents(&size);
    const bool ok = bytes && writeBytes(path, bytes, static_cast<size_t>(size));
    qvFree(bytes);
    stream->close();
    return ok;
}

bool writeWav(const char* path, const std::vector<int16_t>& pcm, int channels) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return false;
    QssEncoderDesc d;
    d.target = stream;
    d.type = "wav";
    d.sourceFormat = {16, kRate, channels, 0};
    d.targetFormat = {16, kRate, channels, 0};
    int blockFrames = 0;
    QssEncode* encoder = createEncoder(&blockFrames, &d);
    if (qvIsErrorResult(encoder) || !encoder || blockFrames <= 0) {
        stream->close();
        return false;
    }
    bool ok = true;
    const int frames = static_cast<int>(pcm.size()) / channels;
    for (int done = 0; done < frames && ok; done += blockFrames) {
        const int n = std::min(blockFrames, frames - done);
        ok = encoder->encode(pcm.data() + static_cast<size_t>(done) * channels, n * channels * 2) == 0;
    }
    ok = encoder->finish() == 0 && ok;
    encoder->release();
    return writeStream(path, stream) && ok;
}

int barFrames(int tempo, int bars) { return static_cast<int>(std::lround(4.0 * 60.0 * kRate * bars / tempo)); }

int rest(const char* out, int bars, int tempo) {
    const std::vector<int16_t> silence(static_cast<size_t>(barFrames(tempo, bars)) * 2, 0);
    return writeWav(out, silence, 2) ? 0 : 1;
}

int loop(const char* out, int tempo, int bars, int flavour, const char* patternText) {
    std::vector<std::string> lines;
    std::stringstream s(patternText);
    for (std::string line; std::getline(s, line, '|');) lines.push_back(line);
    return writeWav(out, toPcm16(drumLoop(lines, tempo, bars, flavour)), 2) ? 0 : 1;
}

// DLS articulation: attack, decay to a sustain level and release of the volume envelope (times in seconds).
dlswriter::Articulation envelope(double attack, double decay, double sustain, double release) {
    auto timeCents = [](double seconds) { return static_cast<int32_t>(std::lround(1200.0 * std::log2(seconds) * 65536.0)); };
    dlswriter::Articulation a;
    a.present = true;
    a.connections = {{0, 0, 0x0206, 0, timeCents(attack)},
                     {0, 0, 0x0207, 0, timeCents(decay)},
                     {0, 0, 0x020A, 0, static_cast<int32_t>(sustain * 1000 * 65536)},
                     {0, 0, 0x0209, 0, timeCents(release)}};
    return a;
}

// An instrument of bank 0 at the program of the wave's index, its one region over every key.
void addMelodic(dlswriter::Bank& bank, uint32_t index, const dlswriter::SampleSettings& settings,
                const dlswriter::Articulation& articulation) {
    dlswriter::Instrument inst;
    inst.name = bank.waves[index].name;
    inst.program = index;
    dlswriter::Region r;
    r.tableIndex = index;
    r.settings = settings;
    inst.regions.push_back(r);
    inst.articulation = articulation;
    bank.instruments.push_back(inst);
}

// Single cycles as looped waves, one melodic instrument each (program = index in bank 0). A cycle of 128 frames
// recorded at the rate that makes it middle C.
dlswriter::Bank cycleBank() {
    constexpr int kFrames = 128;
    dlswriter::Bank bank;
    bank.name = "SCWaves";
    uint32_t index = 0;
    for (const CycleInfo& shape : cycles()) {
        dlswriter::Wave w;
        w.name = shape.name;
        w.sampleRate = static_cast<uint32_t>(std::lround(kFrames * 261.6255653));
        w.data = dlswriter::pcm16Bytes(toPcm16(singleCycle(shape, kFrames)));
        w.settings.unityNote = 60;
        // A full-scale cycle sounds far louder than the General MIDI bank's recorded notes: kept level with them.
        w.settings.gain = -16 * 655360;
        w.settings.looped = true;
        w.settings.loopStart = 0;
        w.settings.loopLength = kFrames;
        bank.waves.push_back(w);
        addMelodic(bank, index++, w.settings, envelope(0.01, 1.5, 0.7, 0.4));
    }
    return bank;
}

// The drum hits as one-shot waves: the drum kit (program 0) plays each on its General MIDI key, and the
// melodic bank holds every drum as an instrument of its own (program = index), pitched from middle C.
dlswriter::Bank drumBank() {
    dlswriter::Bank bank;
    bank.name = "GenDrumWtable";
    dlswriter::Instrument kit;
    kit.name = "GenDrumWtable kit";
    kit.bank = 0x80000000u;
    uint32_t index = 0;
    for (const DrumInfo& d : drums()) {
        dlswriter::Wave w;
        w.name = d.name;
        w.data = dlswriter::pcm16Bytes(toPcm16(drumHit(d.drum, 1)));
        w.settings.unityNote = static_cast<uint16_t>(d.key);
        w.settings.gain = -8 * 655360;
        bank.waves.push_back(w);
        dlswriter::Region r;
        r.keyLow = r.keyHigh = static_cast<uint16_t>(d.key);
        r.tableIndex = index;
        r.settings = w.settings;
        kit.regions.push_back(r);
        dlswriter::SampleSettings melodic = w.settings;
        melodic.unityNote = 60;
        addMelodic(bank, index++, melodic, envelope(0.001, 2.0, 1.0, 0.3));
    }
    kit.articulation = envelope(0.001, 2.0, 1.0, 0.3);
    bank.instruments.push_back(kit);
    return bank;
}

int waves(const char* out, const std::string& set) {
    if (set != "cycles" && set != "drums") return 2;
    const std::vector<uint8_t> bytes = dlswriter::writeDls(set == "cycles" ? cycleBank() : drumBank());
    return writeBytes(out, bytes.data(), bytes.size()) ? 0 : 1;
}

// The file names that a settings text loads by name from the program's folders ("quorvane/..."): the package
// lists them without their bytes.
std::vector<std::string> namedFiles(const std::string& settings) {
    std::vector<std::string> names;
    for (size_t at = settings.find("file=\"quorvane/"); at != std::string::npos;
         at = settings.find("file=\"quorvane/", at + 1)) {
        const size_t from = at + 6;
        const size_t to = settings.find('"', from);
        if (to == std::string::npos) break;
        const std::string name = settings.substr(from, to - from);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}

int package(const char* out, const char* folder) {
    QvContext context("Ravelox");
    QssMomFileNodeCollection files(&context, true);
    // The settings text first, then the composition and the package's own files by name.
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        const bool sa = a.filename() == "settings.xml", sb = b.filename() == "settings.xml";
        return sa != sb ? sa : a.filename() < b.filename();
    });
    std::string settings;
    auto add = [&](const std::string& name, const std::string* bytes) {
        auto* node = new QssMomFileNode(&context);
        node->setName(name.c_str());
        node->setType(fileNodeTypeOfName(name.c_str()));
        if (bytes) {
            void* copy = qvMalloc(bytes->size() + 1);
            if (!copy) return false;
            std::memcpy(copy, bytes->data(), bytes->size());
            node->setData(copy, static_cast<int32_t>(bytes->size()), true);
        }
        return files.add(node);
    };
    for (const std::filesystem::path& p : paths) {
        std::string bytes;
        if (!readFile(p, bytes) || !add(p.filename().string(), &bytes)) return 1;
        if (p.filename() == "settings.xml") settings = bytes;
    }
    if (settings.empty()) {
        std::fprintf(stderr, "make_content: %s has no settings.xml\n", folder);
        return 1;
    }
    for (const std::string& name : namedFiles(settings))
        if (!add(name, nullptr)) return 1;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    QvString error;
    if (!stream || !writeWembricPackage(stream, &files, error)) {
        std::fprintf(stderr, "make_content: %s: %s\n", folder, error.c_str());
        if (stream) stream->close();
        return 1;
    }
    return writeStream(out, stream) ? 0 : 1;
}

// The user folder's splash: a dusk gradient with a row of rising bars, drawn without text.
int splash(const char* out, int width, int height) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return 2;
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g(image);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1b1040), 0, 0, juce::Colour(0xffd0603a), 0,
                                               static_cast<float>(height), false));
        g.fillAll();
        const int bars = 16;
        const float w = static_cast<float>(width) / (bars * 2 + 1);
        for (int i = 0; i < bars; ++i) {
            const float h = static_cast<float>(height) * (0.15f + 0.6f * std::fabs(std::sin(i * 0.55f)));
            g.setColour(juce::Colour(0xffffffff).withAlpha(0.25f + 0.03f * static_cast<float>(i)));
            g.fillRoundedRectangle(w * (2 * i + 1), static_cast<float>(height) - h, w, h, w * 0.4f);
        }
    }
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, bytes)) return 1;
    return writeBytes(out, bytes.getData(), bytes.getDataSize()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    if (command == "rest" && argc == 5) {
        status = rest(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    } else if (command == "loop" && argc == 7) {
        status = loop(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6]);
    } else if (command == "waves" && argc == 4) {
        status = waves(argv[2], argv[3]);
    } else if (command == "package" && argc == 4) {
        status = package(argv[2], argv[3]);
    } else if (command == "splash" && argc == 5) {
        status = splash(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (status == 2) std::fprintf(stderr, "make_content: usage: see the head of tools/make_content.cpp\n");
    if (status != 0) std::remove(argc > 2 ? argv[2] : "");
    return status;
}
