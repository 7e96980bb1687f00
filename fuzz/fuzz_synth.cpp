// Plays arbitrary MIDI through the synth engine on an arbitrary DLS bank and renders blocks of
// arbitrary lengths. Input: one options byte, a 16-bit little-endian length of the event bytes,
// the event bytes, then the bank's bytes. Event bytes: a status byte (0x80 and up) with two data
// bytes and a port byte is a short message; 0x00-0x3F starts a long message of that many bytes
// plus two; 0x40-0x7F renders a block of (b - 0x3F) x 37 frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/QvContext.h"
#include "sound/QssContext.h"
#include "synth/QssMomDls.h"
#include "synth/SynthEngine.h"

namespace {

QssContext* soundContext() {
    static QvContext base{"Ravelox"};
    static QssContext* sound = [] {
        auto* s = new QssContext;
        s->init(&base);
        return s;
    }();
    return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 1 << 20) return 0;
    const uint8_t options = data[0];
    const size_t eventBytes = data[1] | (static_cast<size_t>(data[2]) << 8);
    if (3 + eventBytes > size) return 0;
    const uint8_t* events = data + 3;
    const uint8_t* bankBytes = events + eventBytes;
    const size_t bankSize = size - 3 - eventBytes;

    DlsOpenRecord bankRecord;
    QssMomDls* bank = createMomDls(bankBytes, static_cast<int>(bankSize), &bankRecord);
    if (!bank) return 0;

    StreamOpenRecord record{};
    record.size = sizeof record;
    record.format.sampleRate = 22050;
    record.format.channels = (options & 1) ? 1 : 2;
    record.format.blockFrames = 256;
    record.polyphony = 8;
    record.reducedGm = (options >> 1) & 1;
    record.spMidi = (options >> 2) & 1;
    record.effectFlags = (options >> 3) & 0x1F;
    record.dlsBank = bank;
    record.soundContext = soundContext();
    {
        ZSynthEngine engine(soundContext());
        if (engine.init(nullptr, &record) == 0) {
            std::vector<int32_t> out(2368 * 2);
            size_t i = 0;
            while (i < eventBytes) {
                const uint8_t b = events[i++];
                if (b >= 0x80) {
                    if (i + 3 > eventBytes) break;
                    engine.dispatchShort(static_cast<uint32_t>(b | (events[i] << 8) | (events[i + 1] << 16) |
                                                               ((events[i + 2] & 1) << 24)));
                    i += 3;
                } else if (b < 0x40) {
                    const size_t n = static_cast<size_t>(b) + 2;
                    if (i + n > eventBytes) break;
                    engine.handleLongMessage(events + i, static_cast<int>(n));
                    i += n;
                } else {
                    engine.render(nullptr, out.data(), nullptr, (b - 0x3F) * 37);
                }
            }
            for (int k = 0; k < 3; ++k) engine.render(nullptr, out.data(), nullptr, 300);
        }
    }
    bank->release();
    return 0;
}
