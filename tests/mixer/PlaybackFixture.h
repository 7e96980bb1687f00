#pragma once
// The real mixer application playing through the real mixer server: offline, the test renders the server's
// blocks itself through the mix-down binding; otherwise the null device clocks them in real time. Content is
// written into pak folders: compositions that play a note on every beat, MIDI files and constant loops.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "composer/FxPOmbrile.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxOfflineMixdown.h"
#include "mixer/RaveloxSvr.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceXml.h"
#include "sound/QssStreamUnit.h"
#include "tests/StreamBytes.h"
#include "tests/midi/MidiFileBuilder.h"
#include "tests/mixer/MixerFixture.h"
#include "tests/ui/UiTestSupport.h"

namespace playback {

// A note a cell reported, at the block it sounded in.
struct Note {
    int64_t tick = 0;
    int key = 0;
};

// A piece of one voice that plays a quarter note on every beat, at pitches from `pitch` to `pitch + range`;
// scale is the twelve weights of its scale rule, or empty for the default one.
inline std::string beatPiece(QvContext* context, int pitch, int range, const char* scale = "") {
    Ombrile_File piece(context, nullptr, 0);
    auto set = [](Ombrile_File_ObjectInstance* instance, int id, const char* text) {
        Ombrile_File_ParameterInstance* value = instance ? instance->parameterInstanceById(id) : nullptr;
        EXPECT_NE(value, nullptr) << id;
        if (value) value->setValue(text);
    };
    const std::string low = std::to_string(pitch), span = std::to_string(range);
    Ombrile_File_ObjectInstance* voice = piece.objectByType(kPieceTypeVoice)->instanceAt(1);
    for (auto [id, text] : {std::pair<int, const char*>{43, low.c_str()},
                            {44, span.c_str()},
                            {53, "256"},  // one phrase, never a gap
                            {54, "0"},
                            {56, "0"},
                            {57, "0"},
                            {38, "0"},  // no bar repeats
                            {139, "0"}})
        set(voice, id, text);
    Ombrile_File_Object* rhythms = piece.objectByType(kPieceTypeRhythmRule);
    for (int i = 1; i <= rhythms->instanceCount(); ++i) set(rhythms->instanceAt(i), 8, "0 0 0 0 1 0 0 0 0");
    if (scale[0]) {
        Ombrile_File_Object* scales = piece.objectByType(kPieceTypeScaleRule);
        for (int i = 1; i <= scales->instanceCount(); ++i) set(scales->instanceAt(i), 7, scale);
    }
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    EXPECT_TRUE(writePieceXml(&piece, out, false));
    std::string text = streamBytes(out);
    out->close();
    return text;
}

// A note of `key` on every beat for `bars` bars of 4/4 at `bpm`, at division 480: eighth notes, the last one
// held to the bar line, where the file ends.
inline std::string beatMidi(int bpm, int bars, int key) {
    MidiTrackBytes t;
    t.tempo(0, static_cast<uint32_t>(60000000 / bpm));
    for (int beat = 0; beat < bars * 4; ++beat) {
        const bool last = beat == bars * 4 - 1;
        t.event(beat == 0 ? 0 : 240, {0x90, key, 100}).event(last ? 480 : 240, {0x80, key, 0});
    }
    t.end();
    const std::vector<uint8_t> bytes = midiFile(0, 480, {t});
    return std::string(bytes.begin(), bytes.end());
}

class PlaybackFixture : public ContentFixture {
protected:
    void TearDown() override {
        app.reset();
        adaptor.reset();
        ContentFixture::TearDown();
    }

    // A started application; with skin, over the built-in skin's grid, else a plain one of tracks x cells. The
    // mixer renders at 44.1 kHz in stereo, at 120 bpm unless a test sets another tempo.
    QssAppRavelox& start(bool offline, int tracks = 2, int cells = 2, bool skin = false) {
        app.reset();
        if (skin) adaptor = std::make_unique<uitest::RecordingGuiAdaptor>(base.get(), 640, 920);
        app = std::make_unique<QssAppRavelox>(base.get(), 640, 920, adaptor.get(), &ui);
        EXPECT_TRUE(app->start(sound));
        if (!skin) app->useGridLayout(tracks, cells);
        app->setAudioBlockFormat(44100, 2);
        app->tempo = QvTempo{120, 4, 4};
        app->rootName = "C";
        app->setMasterVolume(127);
        for (size_t t = 0; t < app->trackVolume.size(); ++t) {
            app->trackVolume[t] = 127;
            app->trackPan[t] = 64;
        }
        app->offlineMixdown = offline ? 1 : 0;
        return *app;
    }
    void writePak(const std::string& folder, const std::string& attributes) {
        writeFile("quorvane/ravelox/paks/" + folder + "/pak.xml", "<pak " + attributes + "> </pak>");
    }

    int column(int c) const { return app->getGrid()->firstTrackColumn + c; }
    int row(int t) const { return app->getGrid()->firstTrackRow + t; }
    mm_cellinfo* cell(int t, int c) { return app->cellAt(column(c), row(t)); }
    // Every other content cell of the track skipped, so the sequencer can choose only cell c.
    void onlyCell(int t, int c) {
        for (int k = 0; k < app->getGrid()->cellsPerTrack; ++k)
            if (k != c) cell(t, k)->data.skipState = 1;
    }
    RaveloxSvr* server() const { return dynamic_cast<RaveloxSvr*>(app->getMixerServer()); }

    // One offline block of the server's output.
    const std::vector<int32_t>& renderBlock() {
        RaveloxOutputBinding* binding = offlineRenderBinding();
        EXPECT_NE(binding, nullptr);
        const QssBlockFormat& f = offlineBlockFormat();
        out.assign(static_cast<size_t>(f.samples), 0);
        if (binding && binding->observer) binding->observer->process(out.data(), nullptr);
        return out;
    }
    // Renders until the block that starts at or after frame p has been rendered.
    void renderThrough(int64_t p) {
        while (server()->framePosition() <= p) renderBlock();
    }
    int64_t blockFrames() const { return offlineBlockFormat().frames; }
    // The frame of the first block that starts at or after p.
    int64_t blockAtOrAfter(int64_t p) const { return (p + blockFrames() - 1) / blockFrames() * blockFrames(); }
    int64_t bar() const { return server()->barFrames(); }

    // The note-ons the cells reported since the last call, by track.
    std::vector<std::vector<Note>> takeNotes() {
        std::vector<std::vector<Note>> notes(static_cast<size_t>(app->getGrid()->trackCount));
        SoundLock hold(sound);
        server()->drainCellEvents([&](int t, const RaveloxSvr::CellEvent& e) {
            if (e.length == 3 && (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] > 0)
                notes[static_cast<size_t>(t)].push_back(Note{e.tick, e.bytes[1]});
        });
        return notes;
    }

    // The composition a cell's unit plays, or null.
    FxPOmbrile* compositionOf(int t, int c) {
        auto* stream = dynamic_cast<QssAppLibGenericstream*>(cell(t, c)->data.contentUnit);
        return stream ? stream->midiCompositionUnit() : nullptr;
    }

    mixertest::RecordingUi ui;
    std::unique_ptr<uitest::RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QssAppRavelox> app;
    std::vector<int32_t> out;
};

}  // namespace playback
