#pragma once
// The music-object renderer that plays MIDI on the DLS wavetable synth. Events reach it through the music-
// object operations and wait in its queue; each block renders through the engine it owns, in 10 ms slices.
// It passes the application's synth settings to the engine (its control codes), answers voice counts,
// keeps the engine in step with its bank map, and can follow the sound context's shared event feed
// instead of its own queue.

#include <cstdint>

#include "midi/QssMomRSoft.h"
#include "sound/QssStreamRecord.h"
#include "synth/SynthEngine.h"

class QssContext;

class QssMomRSoftDls1 : public QssMomRSoft {
public:
    QssMomRSoftDls1() = default;
    ~QssMomRSoftDls1() override;

    using QssMomRSoft::init;
    // False when the base init fails, or the engine cannot be made or refuses (no DLS bank, no memory).
    bool init(QssContext* context, StreamOpenRecord* record) override;
    // 22: voices sounding, 23: keys held (0 without engine); else the base.
    intptr_t query(int32_t code) override;
    intptr_t control(int32_t code, intptr_t value) override;
    int32_t start() override;
    void reset() override;
    void render(int32_t* buffer, MomBlockInfo* info) override;
    // From the mirror of the shared feed while there is one.
    MomEvent* takeEvents(int32_t time, intptr_t unused1, intptr_t unused2) override;
    int32_t mapBank(const BankMapEntry* entry) override;
    int onBankRemoved(const BankMapEntry* entry) override;

    ZSynthEngine* synthEngine() const { return engine; }
    QssMomR* mirrorQueue() const { return mirror; }
    const StreamOpenRecord& openRecordCopy() const { return openRecord; }

private:
    // Sees every event the engine plays, just before it plays it: marker commands run there, and the
    // application's own event observer (control code 35) is told after.
    class EventTap : public IZSynthObserver {
    public:
        explicit EventTap(QssMomRSoftDls1& r) : owner(r) {}
        void observe(void* userData, const MomEvent* event) override;

    private:
        QssMomRSoftDls1& owner;
    };

    EventTap tap{*this};
    ZSynthObserverRecord appObserver;

    QssContext* context = nullptr;
    ZSynthEngine* engine = nullptr;
    StreamOpenRecord openRecord{};
    QssMomR* mirror = nullptr;
    double mirrorStart = 0.0;
};

// The renderer factory's builder: a QssMomRSoftDls1 on the record's bank, or on the sound context's General
// MIDI bank, which the first renderer that needs it loads from the core data. Null on any failure.
QssMom* createGmRenderer(StreamOpenRecord* record);
// Makes createGmRenderer the builder behind every music-object proxy (idempotent).
void installGmRendererFactory();
