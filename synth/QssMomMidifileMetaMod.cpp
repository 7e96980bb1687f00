#include "synth/QssMomMidifileMetaMod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "midi/QssMom.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "synth/QssMomFileNode.h"

namespace {

struct Signature {
    char text[5];
    int32_t channels;
};
constexpr Signature kSignatures[] = {
    {"M.K.", 4}, {"FLT4", 4},  {"M!K!", 4},  {"OCTA", 8},  {"FLT8", 8},  {"CD81", 8},  {"TDZ1", 1},  {"TDZ2", 2},
    {"TDZ3", 3}, {"2CHN", 2},  {"3CHN", 3},  {"4CHN", 4},  {"5CHN", 5},  {"6CHN", 6},  {"7CHN", 7},  {"8CHN", 8},
    {"9CHN", 9}, {"10CH", 10}, {"11CH", 11}, {"12CH", 12}, {"13CH", 13}, {"14CH", 14}, {"15CH", 15}, {"16CH", 16},
};

constexpr int32_t kPeriods[60] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907, 856, 808, 762,
                                  720,  678,  640,  604,  570,  538,  508,  480,  453,  428,  404, 381, 360, 339, 320,
                                  302,  285,  269,  254,  240,  226,  214,  202,  190,  180,  170, 160, 151, 143, 135,
                                  127,  120,  113,  107,  101,  95,   90,   85,   80,   75,   71,  67,  63,  60,  56};

int32_t word(const unsigned char* p) {
    return p[0] << 8 | p[1];
}

constexpr int kNoteOn = 9, kController = 11, kProgram = 12, kPitchBend = 14;
constexpr int32_t kRows = 64;
constexpr int32_t kTickMs = 20;

}  // namespace

int32_t modChannelsOfSignature(const unsigned char* signature) {
    for (const Signature& s : kSignatures)
        if (std::memcmp(signature, s.text, 4) == 0) return s.channels;
    return 0;
}

int isTrackerModule(int32_t size, const unsigned char* data) {
    return data && size >= QssMomMidifileMetaMod::kHeaderSize && modChannelsOfSignature(data + 1080) > 0 ? 1 : 0;
}

int32_t modNoteOfPeriod(int32_t period) {
    int best = 0;
    for (int i = 1; i < 60; ++i)
        if (std::abs(kPeriods[i] - period) < std::abs(kPeriods[best] - period)) best = i;
    return best + 36;
}

int32_t modSampleRate(int32_t finetune) {
    static const float* factors = [] {
        static float table[16];
        for (int k = -8; k <= 7; ++k) table[k + 8] = std::pow(2.0f, static_cast<float>(k) / 96.0f);
        return table;
    }();
    return static_cast<int32_t>(8287.137f * factors[std::clamp(finetune, -8, 7) + 8]);
}

QssMomMidifileMetaMod::~QssMomMidifileMetaMod() {
    delete files;
    if (bank) {
        if (renderer) {
            BankMapEntry entry{};
            entry.size = 40;
            entry.bank = bank;
            entry.flags = 10;
            renderer->mapBank(&entry);
        }
        bank->release();
    }
}

bool QssMomMidifileMetaMod::load(const unsigned char* data, int32_t count, QssMom* sink, QSSMOMMETA_ANALYSE* analysis) {
    renderer = sink;
    bytes = data;
    size = data ? count : 0;
    if (renderer && analysis && analysis->options) renderer->control(20, analysis->transpose());
    if (!initBase(sink, analysis)) return false;
    if (readModule(analysis ? analysis->soundContext : nullptr) != 0) return false;
    if (titleText[0] && analysis && analysis->owner) {
        MidifileTextRecord record{1, static_cast<int32_t>(std::strlen(titleText)), titleText};
        analysis->owner->control(43, &record);
    }
    return true;
}

int32_t QssMomMidifileMetaMod::readModule(QssContext* soundContext) {
    if (!bytes || size <= kHeaderSize) return QV_ERROR;
    std::memcpy(titleText, bytes, 20);
    channels = modChannelsOfSignature(bytes + 1080);
    if (channels == 0) return QV_ERROR;
    if (renderer) renderer->control(6, channels);

    try {
        samples.assign(kSamples, ModSampleHeader{});
    } catch (const std::bad_alloc&) {
        return QV_NO_MEMORY;
    }
    for (int i = 0; i < kSamples; ++i) {
        const unsigned char* h = bytes + 20 + 30 * i;
        ModSampleHeader& s = samples[static_cast<size_t>(i)];
        s.length = word(h + 22) * 2;
        s.finetune = (h[24] & 0x0F) > 7 ? (h[24] & 0x0F) - 16 : h[24] & 0x0F;
        s.volume = h[25];
        s.loopStart = word(h + 26) * 2;
        s.loopLength = word(h + 28) * 2;
        s.looped = s.loopStart > 0 || s.loopLength > 2;
    }

    length = std::min<int32_t>(bytes[950], 128);
    restart = bytes[951];
    std::memcpy(orders, bytes + 952, 128);
    // Pattern numbers of 128 and up (negative as signed bytes) name no pattern: the song may not play one,
    // and unplayed order slots holding one are left out of the count.
    int32_t highest = 0;
    for (int k = 0; k < 128; ++k) {
        if (orders[k] >= 128) {
            if (k < length) return QV_ERROR;
            continue;
        }
        highest = std::max<int32_t>(highest, orders[k]);
    }
    // A song of one pattern names only pattern 0, and is a module like any other.
    patterns = highest + 1;

    uint64_t position = kHeaderSize + static_cast<uint64_t>(patterns) * kRows * static_cast<uint64_t>(channels) * 4;
    if (position > static_cast<uint64_t>(size)) return QV_ERROR;
    // Samples that run past the end of the data keep what the module holds of them.
    for (ModSampleHeader& s : samples) {
        s.data = bytes + position;
        const uint64_t available = static_cast<uint64_t>(size) - position;
        s.length = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(s.length), available));
        position += static_cast<uint64_t>(s.length);
    }
    return buildBank(soundContext);
}

int32_t QssMomMidifileMetaMod::buildBank(QssContext* soundContext) {
    DlsOpenRecord record;
    record.soundContext = soundContext;
    bank = createMomDls(nullptr, 0, &record);
    if (!bank) return QV_ERROR;

    files = new (std::nothrow) QssMomFileNodeCollection(soundContext ? soundContext->getQvContext() : nullptr, true);
    if (!files || !files->resize(kSamples, true)) return QV_NO_MEMORY;
    try {
        instruments.assign(kSamples, SampleInstrumentDesc{});
        regions.assign(kSamples, SampleRegionDesc{});
    } catch (const std::bad_alloc&) {
        return QV_NO_MEMORY;
    }
    for (int i = 0; i < kSamples; ++i) {
        const ModSampleHeader& s = samples[static_cast<size_t>(i)];
        QssMomFileNode* node = files->node(i);
        const char name[] = {
            's', 'a', 'm', 'p', 'l', 'e', '_', static_cast<char>('a' + i / 10), static_cast<char>('a' + i % 10), 0};
        node->setName(name);
        node->setData(s.data, s.length, false);
        node->setType(kFileNodeSample);
        node->setRawPcm(true);
        const int32_t format[4] = {8, modSampleRate(s.finetune), 1, 1};
        std::memcpy(node->pcmFormat(), format, sizeof format);

        SampleInstrumentDesc& in = instruments[static_cast<size_t>(i)];
        in.bank = 0;
        in.patch = i;
        in.isDrum = 0;
        in.regionCount = 1;
        in.firstRegion = i;
        in.articulationCount = 0;

        SampleRegionDesc& r = regions[static_cast<size_t>(i)];
        std::memcpy(r.file, name, sizeof name);
        r.pitch = 60;
        r.keyMin = 0;
        r.keyMax = 127;
        r.velocityMin = 0;
        r.velocityMax = 127;
        r.start = 0;
        r.end = -1;
        r.loop = s.looped;
        r.loopType = 1;
        r.loopStart = s.loopStart;
        r.loopLength = std::max(0, std::min(s.loopLength, s.length - s.loopStart));
        DlsNoteArticulationInfo& a = r.articulation;
        std::fill(&a.gain, &a.releaseHoldTime + 1, kDlsNotGiven);
        a.gain = s.volume << 18;
        a.lfoRate = 4000;
        a.lfoDelay = 0;
        a.lfoToPitch = 0;
        a.lfoModToPitch = 200000;
        r.articulationCount = 5;
    }
    request.files = files;
    request.instrumentCount = kSamples;
    request.instruments = instruments.data();
    request.regionCount = kSamples;
    request.regions = regions.data();
    const int32_t status = bank->buildFromSampleModel(&request);
    if (status != 0) {
        bank->release();
        bank = nullptr;
        return status;
    }
    if (renderer) {
        BankMapEntry entry{};
        entry.size = 40;
        entry.bank = bank;
        entry.flags = 5;
        renderer->mapBank(&entry);
    }
    return 0;
}

int32_t QssMomMidifileMetaMod::send(int channel, int kind, int data1, int data2, int32_t time) {
    const uint32_t message =
        static_cast<uint32_t>(std::clamp(channel & 15, 0, 15)) | static_cast<uint32_t>(std::clamp(kind, 0, 15)) << 4 |
        static_cast<uint32_t>(std::clamp(data1, 0, 127)) << 8 | static_cast<uint32_t>(std::clamp(data2, 0, 127)) << 16 |
        static_cast<uint32_t>(std::clamp(channel >> 4, 0, 255)) << 24;
    const int result = renderer ? renderer->sendShortMessage(static_cast<int32_t>(message), time) : QV_ERROR;
    return result < 0 ? result : 0;
}

namespace {

// What the converter keeps per channel while it walks the song.
struct ModChannel {
    int32_t lastNote = -1;
    int32_t lastSample = -1;
    int32_t volume = 63;
    int32_t volumeSlide = 0;
    int32_t bend = 0;
    int32_t pitchSlide = 0;
    int32_t vibrato = 0;
    // The pattern loop (E6x): its first row, and the passes still to play (0: none running). Like the trackers,
    // neither is reset by a new pattern.
    int32_t loopRow = 0;
    int32_t loopCount = 0;
};

// Where play goes after a row.
struct ModRowFlow {
    bool positionJump = false;  // B or D seen
    int32_t position = -1;      // B's order position; -1: the next one
    int32_t row = 0;            // the row the next position starts at
    int32_t loopRow = -1;       // a pattern loop jumps back here; -1: none
};

// The most rows a song plays: every row of every order position, each up to 16 times through a pattern loop.
// Only loops nested across channels could take play beyond it; the song ends there.
constexpr int32_t kMaxRowsPlayed = 128 * kRows * 16;

}  // namespace

int32_t QssMomMidifileMetaMod::convert() {
    if (!bytes || channels <= 0) return QV_ERROR;
    const size_t c = static_cast<size_t>(channels);
    std::vector<ModChannel> state;
    try {
        state.assign(c, ModChannel{});
    } catch (const std::bad_alloc&) {
        return QV_NO_MEMORY;
    }
#define MOD_SEND(...)                                            \
    do {                                                         \
        if (int32_t status_ = send(__VA_ARGS__)) return status_; \
    } while (0)

    for (int j = 0; j < channels; ++j) {
        MOD_SEND(j, kController, 32, 0, 0);
        MOD_SEND(j, kProgram, j, 0, 0);
        MOD_SEND(j, kController, 10, j * 127 / channels + 64 / channels, 0);
        MOD_SEND(j, kController, 101, 0, 0);
        MOD_SEND(j, kController, 100, 0, 0);
        MOD_SEND(j, kController, 6, 96, 0);
        MOD_SEND(j, kController, 38, 0, 0);
    }

    int32_t rowMs = 120;
    int32_t time = 0;
    // The rows already played, a mask of 64 per order position. A module repeats itself once play reaches one
    // of them again (a jump back, the end of the order list): its song ends there rather than play for ever.
    uint64_t played[128] = {};
    int32_t position = 0;
    int32_t row = 0;
    for (int32_t rows = 0; position < length && rows < kMaxRowsPlayed; ++rows) {
        const uint64_t rowBit = uint64_t{1} << row;
        if (played[position] & rowBit) break;
        played[position] |= rowBit;
        const unsigned char* cells =
            bytes + kHeaderSize + (static_cast<size_t>(orders[position]) * kRows + static_cast<size_t>(row)) * c * 4;
        for (size_t l = 0; l < c; ++l) {
            const unsigned char* b = cells + 4 * l;
            if ((b[2] & 0x0F) == 15 && b[3] < 32) rowMs = b[3] * kTickMs;
        }
        ModRowFlow flow;
        for (int l = 0; l < channels; ++l) {
            const unsigned char* b = cells + 4 * l;
            const int32_t sampleNumber = (b[0] & 0xF0) | b[2] >> 4;
            const int32_t period = (b[0] & 0x0F) << 8 | b[1];
            const int effect = b[2] & 0x0F;
            const int p = b[3];
            ModChannel& ch = state[static_cast<size_t>(l)];
            switch (effect) {
                case 1:
                    if (p) ch.pitchSlide = p;
                    break;
                case 2:
                    if (p) ch.pitchSlide = -p;
                    break;
                case 4:
                    MOD_SEND(l, kController, 1, (p & 15) * 8, time);
                    ch.vibrato = p & 15;
                    break;
                case 8:
                    MOD_SEND(l, kController, 10, p / 2, time);
                    break;
                case 10:
                    ch.volumeSlide = (p >> 4) ? (p >> 4) : -(p & 15);
                    break;
                case 11:
                    // A jump starts its position at row 0, also when a channel before it asked for a break row.
                    flow.positionJump = true;
                    flow.position = p & 0x7F;
                    flow.row = 0;
                    break;
                case 12:
                    ch.volume = std::clamp(p, 0, 63);
                    MOD_SEND(l, kController, 11, ch.volume * 2, time);
                    break;
                case 13: {
                    // Two decimal digits; a row past the pattern's end starts the position at its first row.
                    const int32_t breakRow = (p >> 4) * 10 + (p & 15);
                    flow.positionJump = true;
                    flow.row = breakRow < kRows ? breakRow : 0;
                    break;
                }
                case 14:
                    if ((p >> 4) == 0xA || (p >> 4) == 0xB) {
                        ch.volume = std::clamp(ch.volume + ((p >> 4) == 0xA ? (p & 15) : -(p & 15)), 0, 63);
                        MOD_SEND(l, kController, 11, ch.volume * 2, time);
                    } else if ((p >> 4) == 0x6) {
                        // E60 marks where the channel's loop starts; E6x plays the passage up to here x more
                        // times. The last channel to loop on a row chooses where play goes back to.
                        if ((p & 15) == 0) {
                            ch.loopRow = row;
                        } else if (ch.loopCount == 0) {
                            ch.loopCount = p & 15;
                            flow.loopRow = ch.loopRow;
                        } else if (--ch.loopCount != 0) {
                            flow.loopRow = ch.loopRow;
                        }
                    }
                    break;
                default:
                    break;
            }
            if (period != 0) {
                if (ch.lastNote != -1) MOD_SEND(l, kNoteOn, ch.lastNote, 0, time);
                if (sampleNumber != 0 && sampleNumber != ch.lastSample) {
                    MOD_SEND(l, kProgram, sampleNumber - 1, 0, time);
                    ch.lastSample = sampleNumber;
                }
                if (sampleNumber != 0 && effect != 12 && ch.volume != 63) {
                    ch.volume = 63;
                    MOD_SEND(l, kController, 11, 126, time);
                }
                if (effect != 1 && effect != 2 && ch.bend != 0) {
                    MOD_SEND(l, kPitchBend, 0, 64, time);
                    ch.bend = 0;
                }
                if (effect != 4 && ch.vibrato != 0) {
                    MOD_SEND(l, kController, 1, 0, time);
                    ch.vibrato = 0;
                }
                ch.lastNote = modNoteOfPeriod(period);
                MOD_SEND(l, kNoteOn, ch.lastNote, 127, time);
            }
            for (int32_t offset = 0; offset < rowMs; offset += kTickMs) {
                if (ch.volumeSlide != 0) {
                    ch.volume = std::clamp(ch.volume + ch.volumeSlide, 0, 63);
                    MOD_SEND(l, kController, 11, ch.volume * 2, time + offset);
                }
                if (ch.pitchSlide != 0) {
                    ch.bend = std::clamp(ch.bend + ch.pitchSlide, -8192, 8191);
                    const int32_t v = ch.bend + 8192;
                    MOD_SEND(l, kPitchBend, v & 127, (v & 0x3F80) >> 7, time + offset);
                }
            }
            ch.volumeSlide = 0;
            ch.pitchSlide = 0;
        }
        time += rowMs;

        // A loop on the row goes back before a jump or a break on it is taken; the passage it repeats is not
        // a repeat of the song, so its rows count as unplayed again.
        if (flow.loopRow >= 0) {
            if (flow.loopRow <= row) {
                const uint64_t upToRow = row == kRows - 1 ? ~uint64_t{0} : (rowBit << 1) - 1;
                played[position] &= ~(upToRow & ~((uint64_t{1} << flow.loopRow) - 1));
            }
            row = flow.loopRow;
        } else if (flow.positionJump) {
            position = flow.position >= 0 ? flow.position : position + 1;
            if (position >= length) position = 0;
            row = flow.row;
        } else if (++row == kRows) {
            row = 0;
            ++position;
        }
    }
    time += 2 * rowMs;
    for (int l = 0; l < channels; ++l) {
        const int32_t lastNote = state[static_cast<size_t>(l)].lastNote;
        if (lastNote != -1) MOD_SEND(l, kNoteOn, lastNote, 0, time);
    }
#undef MOD_SEND
    return 0;
}
