#pragma once
// The FX texts of a synth-layer piece, line by line: each of the 16 MIDI lines has a network set (an fxms
// element with its polyphony) and an effect-line network, and the piece has one master network. The model
// rebuilds the combined effects and network-sets texts on request, splits combined texts into lines, and
// passes every change on to the renderer that plays the piece (control codes 16 and 17).

#include <cstdint>

#include "base/QvString.h"

class QssMom;
class QssMomFileNodeCollection;

class QvSynthModel {
public:
    static constexpr int kLines = 16;

    explicit QvSynthModel(QssMomFileNodeCollection* files = nullptr);
    virtual ~QvSynthModel();

    // Sends each line's element of the text (or the empty-line shape) to the renderer and records the
    // polyphonies; the line networks stay empty until set one by one.
    virtual bool setNetworkSetsText(const char* text);
    // Splits a whole effects text into the master and line networks and sends it; false for a malformed
    // text (nothing is sent, the lines stored before the fault stay).
    virtual bool setEffectsText(const char* text);
    virtual bool setLineNetworkSet(int line, int polyphony, const char* network);
    virtual bool setMasterEffects(const char* network);
    virtual bool setLineEffects(int line, const char* network);

    void clear();
    void setRenderer(QssMom* r) { renderer = r; }
    // One fxms element: stored in its line and sent on unchanged; malformed elements are ignored.
    void applyNetworkSetText(const char* element, int length);
    const QvString& buildEffectsText();
    const QvString& buildNetworkSetsText();
    bool sendEffectsText(const char* text);

    const QvString& lineNetworkSetAt(int line) const { return lineNetworkSet[line]; }
    int32_t linePolyphonyAt(int line) const { return linePolyphony[line]; }
    const QvString& lineEffectsAt(int line) const { return lineEffects[line]; }
    const QvString& masterEffectsText() const { return masterEffects; }
    const QvString& lastEffectsText() const { return effectsText; }
    QssMomFileNodeCollection* fileNodes() const { return files; }

private:
    void send(int32_t code, const char* text, int length);

    QvString lineNetworkSet[kLines];
    int32_t linePolyphony[kLines] = {};
    QvString lineEffects[kLines];
    QvString masterEffects;
    QssMomFileNodeCollection* files = nullptr;
    QssMom* renderer = nullptr;
    QvString networkSetsText;
    QvString effectsText;
};
