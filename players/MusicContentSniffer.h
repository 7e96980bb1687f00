#pragma once
// Tells music content apart by its first bytes (and, for two text formats, by a scan of the text), for the
// MIDI-file music object, which parses Standard MIDI Files itself and hands everything else to the meta
// object made here. Modules, compositions and synth-layer packages get one; SMAF, XMF, MFi, RTTTL and
// iMelody are recognised and refused.
//
// The package object lives above the composition runtime (it carries a composition) and installs its maker
// here; without it a package is still recognised and reported, but it does not load.

#include <cstdint>

#include "midi/QssMomMidifileMeta.h"
#include "synth/QssMomMidifileMetaMod.h"

class QssContext;

enum MusicContentType : int32_t {
    kContentMidiFile = 0,
    kContentPackage = 1,
    kContentSmaf = 2,
    kContentModule = 3,
    kContentComposition = 4,
    kContentRtttl = 5,
    kContentImelody = 6,
    kContentXmf1 = 7,
    kContentXmfOther = 8,
    kContentMfi = 9,
};

// A new package object (not yet loaded; the sniffer runs its load), or null.
using MetaObjectMaker = QssMomMidifileMeta* (*)(QssContext* soundContext);
// Null removes the maker.
void setPackageMaker(MetaObjectMaker maker);

// 0 for a Standard MIDI File or a loaded meta object, -996 for unknown content, -999 for anything else.
int32_t sniffMusicData(QSSMOMMETA_ANALYSE* analysis, int32_t size, const uint8_t* data, QssMom* renderer,
                       const MidifileLoadOptions* options);

// A composition: its share URL (isUrl := 1), a composition XML file, or an older-engine piece text.
bool isOmbrileContent(const uint8_t* data, int32_t size, uint8_t* isUrl);
// 1 or 0 (isTrackerModule comes with the module object).
int32_t isRtttlText(int32_t size, const uint8_t* data);
int32_t isImelodyText(int32_t size, const uint8_t* data);

// Makes sniffMusicData the sniffer of every MIDI-file object (idempotent).
void installMusicContentSniffer();
