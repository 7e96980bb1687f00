// How the synth reacts to MIDI: routing of short messages to lines, channel messages,
// controllers, RPN, the controller-driven line filter and the universal messages it knows.

#include <cstring>

#include "dsp/Kernels.h"
#include "sound/QssFxP.h"
#include "synth/SynthEngine.h"

namespace {

constexpr uint8_t kMipHeader[3] = {0x7F, 0x0B, 0x01};
constexpr uint8_t kGm2Reverb[8] = {0x7F, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01};
constexpr uint8_t kGm2Chorus[8] = {0x7F, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01, 0x02};

int clamp127(int v) {
    return v > 127 ? 127 : (v < 0 ? 0 : v);
}

}  // namespace

void ZSynthEngine::dispatchShort(uint32_t message) {
    const int status = static_cast<int>(message & 0xFF);
    if (status >= 0xF0 || status < 0x80) return;
    const int port = static_cast<int>(message >> 24);
    int index = (status & 0x0F) + 16 * port;
    if (index >= lineCount_) index = status & 0x0F;
    if (index >= lineCount_) return;
    lines[index]->handleMidi(status, static_cast<int>((message >> 8) & 0xFF), static_cast<int>((message >> 16) & 0xFF));
}

void ZSynthEngine::handleLongMessage(const uint8_t* bytes, int length) {
    if (!bytes || length < 5) return;
    if (spMidi && std::memcmp(bytes + 2, kMipHeader, 3) == 0) {
        handleMip(bytes, length);
        return;
    }
    if (length < 12) return;
    const int which = bytes[10];
    const int value = bytes[11];
    if (std::memcmp(bytes + 2, kGm2Reverb, 8) == 0) {
        if (!reverb) return;
        if (which == 0 || which == 1) reverb->setParameter(1024 + which, value);
    } else if (std::memcmp(bytes + 2, kGm2Chorus, 8) == 0) {
        if (!chorus) return;
        if (which <= 3) chorus->setParameter(1024 + which, value);
        else if (which == 4) chorusToReverb = value;
    }
}

int ZSynthInstrument::handleMidi(int status, int data1, int data2) {
    switch (status & 0xF0) {
        case 0x90:
            if (data2 != 0) {
                if (spMidiMuted || lookup.playable != 1 || data1 >= 128) return 1;
                return noteOn(data1, data2);
            }
            [[fallthrough]];
        case 0x80:
            if (data1 >= 128) return 1;
            if (sustain >= 64) {
                heldByPedal[data1] = 1;
                return 1;
            }
            noteOff(data1);
            return 1;
        case 0xB0:
            controlChange(data1, data2);
            return (data1 <= 1 || data1 == 6 || data1 == 7 || data1 == 10 || data1 == 11 || data1 == 32 ||
                    data1 == 38 || data1 == 64 || data1 == 71 || data1 == 74 || data1 == 91 || data1 == 93 ||
                    (data1 >= 98 && data1 <= 101) || (data1 >= 120 && data1 <= 121) || data1 == 123)
                       ? 1
                       : 0;
        case 0xC0:
            forceCustomLookup = data2 == 1 ? 1 : 0;
            patch.selectProgram(static_cast<uint8_t>(data1));
            return engine->resolveInstrument(patch, forceCustomLookup, lookup) ? 1 : 0;
        case 0xE0: {
            if (patch.isDrum()) return 1;
            const int value = (((data2 & 0x7F) << 7) | (data1 & 0x7F)) - 8192;
            bendActive = value != 0 ? 1 : 0;
            bend = value;
            return 1;
        }
        default:
            return 0;
    }
}

void ZSynthInstrument::controlChange(int controller, int v) {
    switch (controller) {
        case 0:
            patch.setBankMsb(static_cast<uint8_t>(v));
            break;
        case 1:
            modulation = v << 13;
            break;
        case 6:
            if (rpn[5]) {
                rpn[0] = static_cast<uint8_t>(v);
                applyRpn();
            }
            break;
        case 7:
            volume = volumeTable[clamp127(v)];
            break;
        case 10:
            pan = clamp127(v);
            break;
        case 11:
            expression = v << 17;
            break;
        case 32:
            patch.setBankLsb(static_cast<uint8_t>(v));
            break;
        case 38:
            if (rpn[5]) {
                rpn[1] = static_cast<uint8_t>(v);
                applyRpn();
            }
            break;
        case 64:
            sustain = clamp127(v);
            if (sustain < 64) releaseHeldKeys();
            break;
        case 71:
        case 74:
            filterControl(controller, v);
            break;
        case 91:
            reverbSend = v;
            break;
        case 93:
            chorusSend = v;
            break;
        case 98:
        case 99:
            rpn[controller == 98 ? 2 : 3] = static_cast<uint8_t>(v);
            rpn[4] = 1;
            rpn[5] = 0;
            break;
        case 100:
        case 101:
            rpn[controller == 100 ? 2 : 3] = static_cast<uint8_t>(v);
            rpn[4] = 0;
            rpn[5] = 1;
            break;
        case 120:
            allSoundOff();
            break;
        case 121:
            resetControllers();
            break;
        case 123:
            if (sustain < 64) allNotesOff();
            else std::memset(heldByPedal, 1, sizeof heldByPedal);
            break;
        default:
            break;
    }
}

void ZSynthInstrument::applyRpn() {
    if (rpn[2] == 127 && rpn[3] == 127) {
        rpn[0] = rpn[1] = rpn[4] = rpn[5] = 0;
        return;
    }
    if (rpn[2] == 0 && rpn[3] == 0) bendRange = rpn[0] * 100;
}

void ZSynthInstrument::resetControllers() {
    bendActive = 0;
    bend = 0;
    bendRange = 200;
    volume = volumeTable[127];
    pan = 64;
    panOffset = 0;
    panGainLeft = panGainRight = 0x1000000;
    sustain = 0;
    releaseHeldKeys();
}

void ZSynthInstrument::filterControl(int controller, int v) {
    if (!engine->ccFilterAllowed) return;
    if (v != 64) ensureLineFilter();
    if (!filterInUse) return;
    if (controller == 71) {
        const int32_t f = exp2Fixed((v - 64) / 24.0);
        const int32_t q = static_cast<int32_t>((static_cast<int64_t>(f >> 10) * 1000) >> 10);
        lineFilter->setParameter(1026, q > 500 ? q : 500);
    } else {
        brightness = exp2Fixed((v - 64) / 32.0);
        // A note without a cutoff of its own leaves 0 here: brightness then works from the
        // default rather than closing the filter.
        const int32_t base = (filterCutoff == kDlsNotGiven || filterCutoff <= 0) ? 2800 : filterCutoff;
        lineFilter->setParameter(1025, static_cast<intptr_t>((static_cast<int64_t>(brightness >> 10) * base) >> 10));
    }
    ccFilterActive = 1;
}

void ZSynthInstrument::ensureLineFilter() {
    // The unit was made and configured with the line: here it only gets its starting settings.
    if (!lineFilter || filterInUse) return;
    lineFilter->setParameter(0, 0);
    lineFilter->setParameter(1, 0x1000000);
    lineFilter->setParameter(1026, 1000);
    lineFilter->setParameter(1031, 0);
    filterCutoff = kDlsNotGiven;
    brightness = 1 << 20;
    filterInUse = 1;
}
