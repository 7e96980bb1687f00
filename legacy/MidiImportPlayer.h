#pragma once
// An imported MIDI file that the older engine starts and stops as a piece: starting hands the engine one
// walker per track with events, stopping takes them back and turns off the notes the player marked.

#include <cstdint>

#include "legacy/MidiFileImport.h"

class MidiFileImportPlayer : public MidiFileImport {
public:
    explicit MidiFileImportPlayer(ZEngine* engine);
    ~MidiFileImportPlayer() override;

    virtual void sendNote(int32_t time, int status, int data1, int data2);
    virtual void sendData(int32_t time, const MidiCommand* record);
    virtual void sendMessage(int32_t time, int status, int data1, int data2);
    virtual void sendMessageEx(int32_t ignored, int32_t time, int status, int data1, int data2);
    virtual uint32_t clock();
    virtual int prepare(UlvList* trackList);
    // 1 when at least one track has events (the engine then holds their walkers), else 0.
    virtual int32_t start();
    // Only while playing.
    virtual void stop();
    // Marks or clears the note, reports it when the engine asks for reports, and sends it.
    void playCommand(const SimpleMidiCommand* record);

    bool isNoteSounding(int channel, int note) const;

    ZEngine* engine;
    int32_t activeCount[16] = {};
    uint32_t noteMask[16][8] = {};
    int32_t startOffset = 0;
    int32_t playing = 0;
    uint8_t controllerTables[4][64] = {};
    int32_t stateWords[2] = {1, 0};
    int32_t markers[3] = {-1, -1, -1};
    int32_t prepareResult = 0;
};

// The player whose messages reach the engine's MIDI synth driver and whose clock is the system's.
class MidiFileImportPlayerSdrive : public MidiFileImportPlayer {
public:
    explicit MidiFileImportPlayerSdrive(ZEngine* engine) : MidiFileImportPlayer(engine) {}

    void sendNote(int32_t time, int status, int data1, int data2) override;
    void sendData(int32_t time, const MidiCommand* record) override;
    void sendMessage(int32_t time, int status, int data1, int data2) override;
    void sendMessageEx(int32_t ignored, int32_t time, int status, int data1, int data2) override;
    uint32_t clock() override;
};
