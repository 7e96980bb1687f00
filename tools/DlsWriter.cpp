#include "tools/DlsWriter.h"

#include <cstring>

namespace dlswriter {

namespace {

class Out {
public:
    std::vector<uint8_t> bytes;

    void u16(uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void fourCc(const char* id) { bytes.insert(bytes.end(), id, id + 4); }
    void raw(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    size_t size() const { return bytes.size(); }

    // Opens a chunk (or a list with its form type); close() patches its size and pads it to even.
    void open(const char* id, const char* form = nullptr) {
        starts.push_back(bytes.size());
        fourCc(id);
        u32(0);
        if (form) fourCc(form);
    }
    void close() {
        const size_t start = starts.back();
        starts.pop_back();
        const uint32_t size = static_cast<uint32_t>(bytes.size() - start - 8);
        for (int i = 0; i < 4; ++i) bytes[start + 4 + i] = static_cast<uint8_t>(size >> (8 * i));
        if (size & 1) bytes.push_back(0);
    }

private:
    std::vector<size_t> starts;
};

void writeSettings(Out& o, const SampleSettings& s) {
    o.open("wsmp");
    o.u32(20);
    o.u16(s.unityNote);
    o.u16(static_cast<uint16_t>(s.fineTune));
    o.u32(static_cast<uint32_t>(s.gain));
    o.u32(s.options);
    o.u32(s.looped ? 1 : 0);
    if (s.looped) {
        o.u32(16);
        o.u32(s.loopType);
        o.u32(s.loopStart);
        o.u32(s.loopLength);
    }
    o.close();
}

void writeArticulation(Out& o, const Articulation& a) {
    if (!a.present) return;
    o.open("LIST", a.level2 ? "lar2" : "lart");
    o.open(a.level2 ? "art2" : "art1");
    o.u32(8);
    o.u32(static_cast<uint32_t>(a.connections.size()));
    for (const Connection& c : a.connections) {
        o.u16(c.source);
        o.u16(c.control);
        o.u16(c.destination);
        o.u16(c.transform);
        o.u32(static_cast<uint32_t>(c.scale));
    }
    o.close();
    o.close();
}

void writeName(Out& o, const std::string& name) {
    if (name.empty()) return;
    o.open("LIST", "INFO");
    o.open("INAM");
    o.raw(name.c_str(), name.size() + 1);
    o.close();
    o.close();
}

}  // namespace

std::vector<uint8_t> writeDls(const Bank& bank) {
    // The wave pool goes first into a buffer of its own, so the cue offsets are known before "ptbl".
    Out pool;
    std::vector<uint32_t> offsets;
    for (const Wave& w : bank.waves) {
        offsets.push_back(static_cast<uint32_t>(pool.size()));
        pool.open("LIST", "wave");
        pool.open("fmt ");
        const uint16_t align = static_cast<uint16_t>(w.channels * (w.bitsPerSample / 8 ? w.bitsPerSample / 8 : 1));
        pool.u16(w.formatTag);
        pool.u16(w.channels);
        pool.u32(w.sampleRate);
        pool.u32(w.sampleRate * align);
        pool.u16(align);
        pool.u16(w.bitsPerSample);
        pool.close();
        if (w.hasSettings) writeSettings(pool, w.settings);
        pool.open("data");
        pool.raw(w.data.data(), w.data.size());
        pool.close();
        writeName(pool, w.name);
        pool.close();
    }
    std::vector<uint32_t> cues = bank.cues;
    if (cues.empty())
        for (uint32_t i = 0; i < bank.waves.size(); ++i) cues.push_back(i);

    Out o;
    o.open("RIFF", "DLS ");
    o.open("colh");
    o.u32(static_cast<uint32_t>(bank.instruments.size()));
    o.close();
    o.open("vers");
    o.u32(0x00010000);
    o.u32(0);
    o.close();
    o.open("LIST", "lins");
    for (const Instrument& in : bank.instruments) {
        o.open("LIST", "ins ");
        o.open("insh");
        o.u32(static_cast<uint32_t>(in.regions.size()));
        o.u32(in.bank);
        o.u32(in.program);
        o.close();
        o.open("LIST", "lrgn");
        for (const Region& r : in.regions) {
            o.open("LIST", "rgn ");
            o.open("rgnh");
            o.u16(r.keyLow);
            o.u16(r.keyHigh);
            o.u16(r.velocityLow);
            o.u16(r.velocityHigh);
            o.u16(r.options);
            o.u16(r.keyGroup);
            o.close();
            if (r.hasSettings) writeSettings(o, r.settings);
            o.open("wlnk");
            o.u16(0);
            o.u16(0);
            o.u32(1);
            o.u32(r.tableIndex);
            o.close();
            writeArticulation(o, r.articulation);
            o.close();
        }
        o.close();
        writeArticulation(o, in.articulation);
        writeName(o, in.name);
        o.close();
    }
    o.close();
    o.open("ptbl");
    o.u32(8);
    o.u32(static_cast<uint32_t>(cues.size()));
    for (uint32_t c : cues) o.u32(c < offsets.size() ? offsets[c] : 0xFFFFFFFFu);
    o.close();
    o.open("LIST", "wvpl");
    o.raw(pool.bytes.data(), pool.bytes.size());
    o.close();
    writeName(o, bank.name);
    o.close();
    return o.bytes;
}

std::vector<uint8_t> pcm16Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) {
        out.push_back(static_cast<uint8_t>(s));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
    return out;
}

}  // namespace dlswriter
