#pragma once
// The FX of the synth's lines as the application and MIDI content install and edit them: effects texts (a
// master network and one network per line), fxms texts (a network set that plays a line's notes in place
// of its DLS voices), live edits of one node, and the commands that MIDI content carries in marker events.

#include <cstdint>
#include <functional>

class QssContext;
class QssFxP;
class ZSynthEngine;

// The record of the DLS renderer's control codes 15, 16, 17 and 28 to 31.
struct SynthFxRequest {
    int32_t size = static_cast<int32_t>(sizeof(SynthFxRequest));
    int32_t line = 0;     // -1: the master
    uint8_t noPan = 0;    // 1: the attached unit pans, the line does not
    uint8_t noSends = 0;  // 1: the line's reverb and chorus sends are off
    QssFxP* unit = nullptr;
    const char* text = nullptr;  // an effects text (16) or an fxms text (17)
    int32_t textLength = 0;
    const char* editValue = nullptr;  // set: a live edit of node editId, nothing is installed
    int32_t editId = 0;
    const void* linkEdit = nullptr;      // a controller link edit record of the networks
    const void* junctionEdit = nullptr;  // a junction input edit record of the networks
};

// 0, or -999 for a malformed text (elements read before the fault stay installed).
int synthSetEffectsText(ZSynthEngine& engine, const char* text, int length);
// 0, or -999 for a malformed text (nothing changes).
int synthSetLineSetText(ZSynthEngine& engine, const char* text, int length);
// The networks the two texts name, made but not installed: clearAll first when the effects text asks for it,
// then each network with its line (-1: the master), each set with its (null: the line's set goes). Each
// made unit comes with its creation reference.
int synthReadEffectsText(QssContext* context, const char* text, int length, const std::function<void()>& clearAll,
                         const std::function<void(int line, QssFxP* network)>& install);
int synthReadLineSetText(QssContext* context, const char* text, int length,
                         const std::function<void(int line, QssFxP* set)>& install);
// A live edit of lineNetworks[line] (network 1) or lineUnits[line] (0); line -1 is the master network or
// the post unit. Missing targets: nothing.
void synthEditLineUnit(ZSynthEngine& engine, int line, int node, const char* text, int network);
void synthEditLineSet(ZSynthEngine& engine, int line, int node, const char* text);
// setParameter(id, record) on the line's network (-1: the master network) or on its network set.
void synthSetNetworkParameter(ZSynthEngine& engine, int line, int id, const void* record);
void synthSetSetParameter(ZSynthEngine& engine, int line, int id, const void* record);
// A long message: when it is a marker meta event carrying a command, runs it. True when it was a marker. On the
// audio thread the texts that build networks, and the edits behind them, go to the engine's queue.
bool synthHandleMarker(ZSynthEngine& engine, const uint8_t* data, int length);
// A marker's text without its meta header: runs its command where it is.
void synthHandleMarkerText(ZSynthEngine& engine, const char* text, int length);
