#pragma once
// The MIDI stream unit: plays MIDI-layer content (Standard MIDI Files, synth-layer pieces, tracker modules,
// compositions) inside an FX network. It owns the player made from the content bytes; per block it lets
// the player's renderer render, keeps a map of sounding notes, banks and programs from the block's events,
// fades the first block in and the last second out, and reports when the content has ended.
//
// process runs on the audio thread under the sound-system lock; play and stop, which clear the map, are to
// be called under the same lock.

#include <cstdint>

#include "players/QssMomMidifilePlayer.h"
#include "sound/QssStreamUnit.h"

class QvStream;

struct ListeningMap {
    ListeningMap() { clear(); }
    void clear();
    // One event of a block: note on and off, bank selects and program changes.
    void update(uint8_t status, uint8_t data1, uint8_t data2);

    int32_t notes[16][128];  // velocity of the sounding note, 0 = silent
    int32_t bankLsb[16];
    int32_t bankMsb[16];
    int32_t combinedBank[16];
    int32_t program[16];
};

// The player's renderer with the events its synth played in the block listed in the block record.
class MidistreamRenderingObject : public IZSynthObserver {
public:
    static constexpr int kCapacity = 512;  // events listed per block; the rest play unlisted

    // Lists into the record's event chain what the synth played; the chain stays valid until the next render.
    // The input chain and its flag go to the renderer's event source (a composition) for this block only.
    void render(QssMom* renderer, int32_t* output, MomBlockInfo* record, MomEvent* input = nullptr,
                intptr_t inputDrivesVoices = 0);
    void observe(void* userData, const MomEvent* event) override;

private:
    MomEvent events[kCapacity] = {};
    int count = 0;
};

class QssAppLibMidistream : public QssMidistreamUnit {
public:
    QssAppLibMidistream() = default;
    ~QssAppLibMidistream() override;

    const char* getName() const override { return "QssAppLibMidistream"; }

    using QssFxP::init;
    int configure(const QssBlockFormat*) override { return 0; }
    // info: the block record (MomBlockInfo shape); -999 without one. A composition takes the record's events
    // as its input (with its inputDrivesVoices flag); other content ignores them. The record leaves with no
    // events.
    int process(int32_t* output, void* info) override;
    // 17 ended, 18 the composition interface, 19 the player, 24 the renderer interface.
    intptr_t info(int code) override;

    virtual bool open(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                      const QssBlockFormat* blockFormat, const void* data, int size, void* playerRecord,
                      const QssMidistreamRecord48* extra);
    int play(uint8_t loop) override;
    int stop() override;
    virtual int ended() { return ended_; }
    int seek(int position) override;
    int position() override;
    int duration() override;
    intptr_t send(intptr_t a, intptr_t b) override;
    intptr_t query(int id) override;
    intptr_t call(intptr_t a, intptr_t b, intptr_t c) override;
    const char* kindText() override;
    virtual void setMixerStart(int64_t tick);
    FxPOmbrile* compositionUnit() override { return unit_; }
    void* player() override { return player_; }
    intptr_t rendererValue() override;
    bool writeState(QvStream* stream) override;
    void* renderer() override;

    const ListeningMap& listeningMap() const { return map_; }
    QssMomMidifilePlayer* midifilePlayer() const { return player_; }
    int fadeOutCountdown() const { return fadeCountdown_; }
    int fadeOutLength() const { return fadeLength_; }
    bool silenced() const { return silence_; }

protected:
    void closePlayer();

private:
    void fadeIn(int32_t* output);
    void fadeOut(int32_t* output);

    QssMom* rendering_ = nullptr;
    QssMomMidifilePlayer* player_ = nullptr;
    int ended_ = 0;
    QssBlockFormat block_{24, 0, 0, 0, 0, 0};
    bool softClip_ = false;
    QssMom* proxy_ = nullptr;
    QssMomMidifileMeta* composition_ = nullptr;
    FxPOmbrile* unit_ = nullptr;
    bool fadeIn_ = false;
    int fadeCountdown_ = -1;
    int fadeRemaining_ = 0;
    int fadeLength_ = 0;
    int fadeTotal_ = 0;
    bool silence_ = false;
    ListeningMap map_;
    MidistreamRenderingObject renderingObject_;
};

// Opens a stream file by path: the whole file is loaded and kept.
class QssAppLibMidistreamFile : public QssAppLibMidistream {
public:
    ~QssAppLibMidistreamFile() override;
    virtual bool openFile(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                          const QssBlockFormat* blockFormat, const char* path, void* playerRecord,
                          const QssMidistreamRecord48* extra, QssContext* context);

private:
    unsigned char* data_ = nullptr;
};

// The factory the generic stream reaches through its hook; null when the content cannot be played.
QssMidistreamUnit* createMidistreamUnit(const QssMidistreamRecord8* record8, const QssFxPOpenRecord* fxOpen,
                                        const QssBlockFormat* blockFormat, const void* data, int size,
                                        void* playerRecord, const QssMidistreamRecord48* extra);

// Everything MIDI-layer content needs to play in a cell: the composition runtime, the content sniffer,
// the General MIDI renderer behind every proxy and this factory behind the generic stream. Idempotent.
void installMidiPlayers();
