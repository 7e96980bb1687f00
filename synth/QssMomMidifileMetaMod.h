#pragma once
// Tracker modules (the 31-sample MOD format) played on the DLS synth without a mixer of their own: the
// samples become a DLS bank of one instrument each, registered with the renderer, and the song is walked in its
// own order (position jumps, pattern breaks and pattern loops), up to where it would repeat itself, into timed
// MIDI events (notes, programs, expression, pan, modulation, bends).

#include <cstdint>
#include <vector>

#include "midi/QssMomMidifileMeta.h"
#include "synth/SampleModelBank.h"

class QssMomDls;
class QssMomFileNodeCollection;

// The channel count a signature at offset 1080 gives, 0 for none of the 24 known ones.
int32_t modChannelsOfSignature(const unsigned char* signature);
// Size at least 1084 and a known signature.
int isTrackerModule(int32_t size, const unsigned char* data);
// The note of the period table's nearest entry (ties to the lower note), from 36 up.
int32_t modNoteOfPeriod(int32_t period);
// The playback rate of a finetune of -8 to 7.
int32_t modSampleRate(int32_t finetune);

struct ModSampleHeader {
    const unsigned char* data = nullptr;
    int32_t length = 0;  // bytes, cut to what the module holds
    int32_t finetune = 0;
    int32_t volume = 0;
    int32_t looped = 0;
    int32_t loopStart = 0;   // bytes
    int32_t loopLength = 0;  // bytes
};

class QssMomMidifileMetaMod : public QssMomMidifileMeta {
public:
    QssMomMidifileMetaMod() = default;
    ~QssMomMidifileMetaMod() override;

    bool load(const unsigned char* data, int32_t size, QssMom* renderer, QSSMOMMETA_ANALYSE* analysis) override;
    int32_t convert() override;

    int32_t channelCount() const { return channels; }
    int32_t patternCount() const { return patterns; }
    int32_t songLength() const { return length; }
    const char* title() const { return titleText; }
    const ModSampleHeader& sample(int i) const { return samples[static_cast<size_t>(i)]; }
    QssMomDls* dlsBank() const { return bank; }

    static constexpr int32_t kSamples = 31;
    static constexpr int32_t kHeaderSize = 1084;

private:
    int32_t readModule(QssContext* soundContext);
    int32_t buildBank(QssContext* soundContext);
    int32_t send(int channel, int kind, int data1, int data2, int32_t time);

    QssMom* renderer = nullptr;
    const unsigned char* bytes = nullptr;
    int32_t size = 0;
    char titleText[21] = {};
    int32_t channels = 0;
    int32_t length = 0;
    int32_t restart = 0;
    uint8_t orders[128] = {};
    int32_t patterns = 0;
    std::vector<ModSampleHeader> samples;
    QssMomDls* bank = nullptr;
    QssMomFileNodeCollection* files = nullptr;
    std::vector<SampleInstrumentDesc> instruments;
    std::vector<SampleRegionDesc> regions;
    QssMomDlsCustom request;
};
