// The controller, effect and tone generator editors: their value models headless (defaults, knob mappings,
// what they read and write), and the dialogs through their factory under the virtual display, with the
// pointer and the keys for their lists, boxes and what they show or hide.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/CompressorModel.h"
#include "editors/DelayModel.h"
#include "editors/EnvelopeModel.h"
#include "editors/LfoModel.h"
#include "editors/OverdriveModel.h"
#include "editors/ParticleModel.h"
#include "editors/QssFxEditor.h"
#include "editors/QssGadgetWrappers.h"
#include "editors/WavetableModel.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

const char* const kEnvelopeKey = "quorvane/wembric/p/c/envelope/gui2";
const char* const kLfoKey = "quorvane/wembric/p/c/lfo/gui2";
const char* const kDelayKey = "quorvane/wembric/p/delay/gui2";
const char* const kCompressorKey = "quorvane/wembric/p/compressor/gui2";
const char* const kOverdriveKey = "quorvane/wembric/p/overdrive/gui2";
const char* const kFastReverbKey = "quorvane/wembric/p/fastreverb/gui2";
const char* const kParticleKey = "quorvane/wembric/p/tg/particle/gui2";
const char* const kWavetableKey = "quorvane/wembric/p/tg/wavetable/gui";

template <class Model>
std::pair<std::string, std::string> textsOf(const Model& m) {
    QvString nonDefault, full;
    m.write(&nonDefault, &full);
    return {nonDefault.c_str(), full.c_str()};
}

// The pair of an id in a text ("1024=4"), or "" when the text has none.
std::string pairOf(const std::string& text, int id) {
    const std::string key = std::to_string(id) + "=";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(';', at), text.size());
        if (text.compare(at, key.size(), key) == 0) return text.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

// The model read from a text, then with one knob of its table at a position (-1: not moved).
template <class Model>
Model moved(const char* slider, int position, const char* text = nullptr) {
    Model m;
    m.read(text);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    EXPECT_NE(k, nullptr) << slider;
    if (k && position >= 0) k->set(m, position);
    return m;
}
template <class Model>
std::string labelAt(const char* slider, int position, const char* text = nullptr) {
    const Model m = moved<Model>(slider, position, text);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    return k ? k->text(m).c_str() : "";
}
template <class Model>
std::string pairAt(const char* slider, int position, int id) {
    return pairOf(textsOf(moved<Model>(slider, position)).second, id);
}
template <class Model>
int positionOf(const char* slider, const char* text) {
    const Model m = moved<Model>(slider, -1, text);
    const FxKnob<Model>* k = findKnob(Model::knobs(), slider);
    return k ? k->position(m) : -1;
}

class UnitEditors : public edtest::EditorHarness {
protected:
    QssFxEditor* open(const char* key, const char* text) {
        QvDialog* d = openEditor(key, text);
        EXPECT_FALSE(qvIsErrorResult(d)) << key;
        return qvIsErrorResult(d) ? nullptr : dynamic_cast<QssFxEditor*>(d);
    }
    // A knob or slider moved one step by the keys (Right and Left move both kinds).
    void step(QvDialog* d, const char* name, bool up = true) {
        QvGadget* g = gadget(d, name);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(d->focusGadget(g), 0) << name;
        key(up ? juce::KeyPress::rightKey : juce::KeyPress::leftKey);
    }
    std::string label(QvDialog* d, const char* name) { return gadgetGetText(gadget(d, name)); }
    int position(QvDialog* d, const char* name) { return gadgetGetPosition(gadget(d, name)); }
    bool checked(QvDialog* d, const char* name) { return gadgetGetChecked(gadget(d, name)) == 1; }
    bool showing(QvDialog* d, const char* name) { return gadget(d, name)->isShowing(); }
    std::string shownRow(QvDialog* d, const char* name) {
        QvGadget_List* list = asList(gadget(d, name));
        const int row = list ? list->getSelectedIndex() : -1;
        return row >= 0 ? list->shownText(row) : "(none)";
    }
    std::string selectedRow(QvDialog* d, const char* name) {
        QvGadget_List* list = asList(gadget(d, name));
        const int row = list ? list->getSelectedIndex() : -1;
        return row >= 0 ? list->getItemText(row) : "(none)";
    }
    // A row chosen with the pointer: the list scrolls it into view with the keys first when it is not shown.
    void clickRow(QvDialog* d, const char* name, int row) {
        QvGadget_List* list = asList(gadget(d, name));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isShowing()) << name;
        const int top = list->rowTop(row);
        ASSERT_GE(top, 0) << name << " row " << row << " not in view";
        const auto p = gadgetPoint(list, 0.5f, 0.0f);
        click(p.x, p.y + top + list->getRowHeight() / 2);
    }
    // A row chosen with the keys: the cursor moved there with Up and Down, then Enter.
    void keyRow(QvDialog* d, const char* name, int row) {
        QvGadget_List* list = asList(gadget(d, name));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(d->focusGadget(list), 0) << name;
        for (int guard = 0; guard < 200 && list->getCursor() != row; ++guard)
            key(list->getCursor() < row ? juce::KeyPress::downKey : juce::KeyPress::upKey);
        ASSERT_EQ(list->getCursor(), row);
        key(juce::KeyPress::returnKey);
    }
    const std::pair<std::string, std::string>& last() {
        static const std::pair<std::string, std::string> none;
        EXPECT_FALSE(opener.changes.empty());
        return opener.changes.empty() ? none : opener.changes.back();
    }
};

// ---- Opening ----

TEST_F(UnitEditors, EveryMemberOpensOnItsDefaults) {
    struct Case {
        const char* key;
        const char* full;
        std::function<void(QvDialog*)> shows;
    } cases[] = {
        {kEnvelopeKey, "1040=0;1042=10;1044=10;1046=50;1048=0;1050=0;1052=400;1054=100;1056=50;1058=0;",
         [&](QvDialog* d) {
             EXPECT_EQ(label(d, "attacklabel"), "10");
             EXPECT_EQ(label(d, "releaselabel"), "400");
             EXPECT_EQ(label(d, "attackpercentlabel"), "100 %");
             EXPECT_EQ(position(d, "sustainpercentslider"), 150);
         }},
        {kLfoKey,
         "1280=0;1031=0;1028=400000;1281=1.;1282=0.;1283=50.;1284=50.;1285=50.;1288=-1.;1289=1.;1346=0;1347=0;",
         [&](QvDialog* d) {
             EXPECT_EQ(shownRow(d, "lfotypelist"), "Sine");
             EXPECT_EQ(shownRow(d, "freqlist"), "Default");
             EXPECT_EQ(label(d, "frequencylabel"), "400.000 Hz");
             EXPECT_EQ(position(d, "frequencyslider"), 1870);
             const std::pair<const char*, const char*> labels[] = {
                 {"amplitudelabel", "1.000"},     {"phaselabel", "0.000"},         {"minlabel", "-1.000"},
                 {"maxlabel", "1.000"},           {"updownratiolabel", "50.0 %"},  {"squareratiolabel", "50.0 %"},
                 {"slantratiolabel", "50.0 %"}};
             for (const auto& [name, text] : labels) EXPECT_EQ(label(d, name), text) << name;
             EXPECT_TRUE(showing(d, "usemidinotecheckbox"));
         }},
        {kDelayKey, "1046=0;1024=4;1025=9;1026=1.;1027=.6;1028=.25;1029=.5;0=0.;1=1.;",
         [&](QvDialog* d) {
             EXPECT_EQ(shownRow(d, "freqlist"), "Default");
             EXPECT_EQ(label(d, "numberoftapslabel"), "4");
             EXPECT_EQ(position(d, "numberoftapsslider"), 300);
             EXPECT_EQ(label(d, "decaylabel"), "0.600");
         }},
        {kCompressorKey, "1024=0;1025=.001;1026=.1;1027=2.;1028=-10.;1029=-3.;1030=0.;1031=0.;",
         [&](QvDialog* d) {
             // Read back one step low: the product rounds down.
             const std::pair<const char*, int> knobs[] = {
                 {"attacktimeslider", 0},      {"releasetimeslider", 98}, {"compratioslider", 18},
                 {"compthresholdslider", 500}, {"limitthresholdslider", 570}, {"inputgainslider", 400},
                 {"outputgainslider", 400}};
             for (const auto& [name, at] : knobs) EXPECT_EQ(position(d, name), at) << name;
             EXPECT_TRUE(checked(d, "peak_radiobutton"));
             EXPECT_FALSE(checked(d, "rms_radiobutton"));
             EXPECT_EQ(label(d, "releasetimelabel"), "0.100 sec");
             EXPECT_EQ(label(d, "compthresholdlabel"), "-10.0 dB");
         }},
        {kOverdriveKey, "1024=50.;0=0.;1=1.;",
         [&](QvDialog* d) {
             EXPECT_EQ(label(d, "gainlabel"), "50");
             EXPECT_EQ(label(d, "wetlabel"), "1.000");
             EXPECT_EQ(label(d, "drylabel"), "0.000");
         }},
        {kFastReverbKey, "1026=200;1027=.6;0=0.;1=1.;",
         [&](QvDialog* d) {
             const std::pair<const char*, const char*> labels[] = {
                 {"reverbtimelabel", "200"}, {"reverbdepthlabel", "0.600"}, {"wetlabel", "1.000"}, {"drylabel", "0.000"}};
             for (const auto& [name, text] : labels) EXPECT_EQ(label(d, name), text) << name;
             EXPECT_EQ(position(d, "reverbtimeslider"), 100) << "200 ms stands the knob at its end";
         }},
        {kParticleKey, "1280=400;1281=.5;1282=0.;1283=1.;1284=.05;1285=.05;1286=.2;1287=0.;1291=10;1292=1;1288=0;1289=0;1290=0.;",
         [&](QvDialog* d) {
             const std::pair<const char*, const char*> labels[] = {
                 {"frequencylabel", "400 Hz"}, {"amplitudelabel", "1000 ms"}, {"attacklabel", "499 ms"},
                 {"sustainlabel", "499 ms"},   {"decaylabel", "1999 ms"},    {"pauselabel", "0 ms"},
                 {"numelementslabel", "10"},   {"harmonicslabel", "0.500"}};
             for (const auto& [name, text] : labels) EXPECT_EQ(label(d, name), text) << name;
             EXPECT_TRUE(checked(d, "usenotescheckbox"));
         }},
        {kWavetableKey, "1340=1;1341=0;1342=0;1033=0;1034=0;1035=0;",
         [&](QvDialog* d) {
             EXPECT_TRUE(checked(d, "usedefaultcheckbox"));
             EXPECT_EQ(selectedRow(d, "overridebanklist"), "0");
             EXPECT_EQ(selectedRow(d, "overridepatchlist"), "000-Acoustic Grand Piano");
             EXPECT_EQ(label(d, "microoffsetlabel"), "0 cents");
             EXPECT_EQ(label(d, "octaveoffsetlabel"), "0");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        opener.changes.clear();
        QssFxEditor* d = open(c.key, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->openingFull().c_str(), c.full);
        EXPECT_STREQ(d->openingNonDefault().c_str(), "");
        c.shows(d);
        EXPECT_TRUE(opener.changes.empty()) << "opening sends nothing";
        clickGadget(d, "cancelbutton");
        ASSERT_EQ(opener.changes.size(), 1u);
        EXPECT_EQ(opener.changes[0], std::make_pair(std::string(), std::string(c.full)));
        settle();
    }
    EXPECT_EQ(opener.cancels, static_cast<int>(std::size(cases)));
}

// ---- Mappings ----

TEST(UnitEditorModels, KnobMappings) {
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"lfo 999", labelAt<LfoModel>("frequencyslider", 999), "0.999 Hz"},
        {"lfo 1000", labelAt<LfoModel>("frequencyslider", 1000), "1.000 Hz"},
        {"lfo 2150", labelAt<LfoModel>("frequencyslider", 2150), "5000.000 Hz"},
        {"lfo 1450", pairAt<LfoModel>("frequencyslider", 1450, 1028), "1028=10000"},
        {"lfo 400 Hz", std::to_string(positionOf<LfoModel>("frequencyslider", nullptr)), "1870"},
        {"lfo min left end", pairAt<LfoModel>("minslider", 0, 1288), "1288=-1."},
        {"lfo max right end", pairAt<LfoModel>("maxslider", 100, 1289), "1289=1."},
        {"envelope level left end", labelAt<EnvelopeModel>("attackpercentslider", 0), "-100 %"},
        {"envelope level middle", labelAt<EnvelopeModel>("sustainpercentslider", 100), "0 %"},
        {"envelope level right end", labelAt<EnvelopeModel>("postattackpercentslider", 200), "100 %"},
        {"envelope time", pairAt<EnvelopeModel>("releaseslider", 10000, 1052), "1052=10000"},
        {"delay taps 0", pairAt<DelayModel>("numberoftapsslider", 0, 1024), "1024=1"},
        {"delay taps 99", pairAt<DelayModel>("numberoftapsslider", 99, 1024), "1024=1"},
        {"delay taps 100", pairAt<DelayModel>("numberoftapsslider", 100, 1024), "1024=2"},
        {"delay taps 300", pairAt<DelayModel>("numberoftapsslider", 300, 1024), "1024=4"},
        {"delay time 900", pairAt<DelayModel>("delaytimemultiplierslider", 900, 1025), "1025=10"},
        {"delay fine right end", pairAt<DelayModel>("delaytimefineslider", 100, 1026), "1026=2."},
        {"delay ping-pong right end", labelAt<DelayModel>("pingpongfrequencyslider", 100), "0.500"},
        {"delay decay right end", labelAt<DelayModel>("decayslider", 100), "0.650"},
        {"compressor threshold left end", labelAt<CompressorModel>("compthresholdslider", 0), "-60.0 dB"},
        {"compressor gain left end", labelAt<CompressorModel>("inputgainslider", 0), "-40.0 dB"},
        {"compressor gain right end", labelAt<CompressorModel>("outputgainslider", 800), "40.0 dB"},
        {"compressor release right end", labelAt<CompressorModel>("releasetimeslider", 1999), "2.000 sec"},
        {"compressor ratio ends", labelAt<CompressorModel>("compratioslider", 0) + " " +
                                      labelAt<CompressorModel>("compratioslider", 98),
         "0.2 10.0"},
        {"fast reverb time right end", pairAt<FastReverbModel>("reverbtimeslider", 100, 1026), "1026=85"},
        {"particle elements", labelAt<ParticleModel>("numelementsslider", 0) + " " +
                                  labelAt<ParticleModel>("numelementsslider", 19),
         "1 20"},
        {"particle octave", labelAt<ParticleModel>("octaveoffsetslider", 0) + " " +
                                labelAt<ParticleModel>("octaveoffsetslider", 10),
         "-5 5"},
        {"particle semitone", labelAt<ParticleModel>("semioffsetslider", 0) + " " +
                                  labelAt<ParticleModel>("semioffsetslider", 12),
         "-6 6"},
        {"particle velocity left end", pairAt<ParticleModel>("frequencyvelocityslider", 0, 1282), "1282=-1."},
        {"particle attack right end", labelAt<ParticleModel>("attackslider", 10000), "10000 ms"},
        {"wavetable micro", labelAt<WavetableModel>("microoffsetslider", 0) + " " +
                                labelAt<WavetableModel>("microoffsetslider", 200),
         "-100 cents 100 cents"},
        // Clamped as it is read, unlike every other value beyond a knob.
        {"overdrive 150.", labelAt<OverdriveModel>("gainslider", -1, "1024=150."), "100"},
        {"overdrive 150. at", std::to_string(positionOf<OverdriveModel>("gainslider", "1024=150.")), "100"},
        // No point: a raw 8.24 value, 50 / 2^24.
        {"overdrive 50", labelAt<OverdriveModel>("gainslider", -1, "1024=50"), "0"},
        {"overdrive 50 raw", std::to_string(moved<OverdriveModel>("gainslider", -1, "1024=50").gain), "50"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;

    // A difference below the printed precision is no difference.
    ParticleModel particle;
    particle.read("1284=.0501");
    EXPECT_NE(particle.attack, ParticleModel{}.attack);
    EXPECT_EQ(pairOf(textsOf(particle).second, 1284), "1284=.05");
    EXPECT_EQ(textsOf(particle).first, "");
}

TEST(UnitEditorModels, TempoRowsShowByTheirCode) {
    // The code is the number in the row, not the row's place.
    EXPECT_EQ(BpmSyncList::rowOfCode(14), 4);
    EXPECT_EQ(BpmSyncList::rowOfCode(4), 3);
    EXPECT_EQ(BpmSyncList::rowOfCode(0), 0);
    EXPECT_EQ(BpmSyncList::rowOfCode(23), -1);
    EXPECT_EQ(BpmSyncList::rowOfCode(-1), -1);
    EXPECT_EQ(BpmSyncList::rowOfCode(100), -1);
    for (int row = 0; row < BpmSyncList::kRows; ++row)
        EXPECT_EQ(BpmSyncList::rowOfCode(BpmSyncList::codeOfRow(BpmSyncList::kRowTexts[row])), row);
    EXPECT_STREQ(BpmSyncList::shownText(nullptr, "14-BPM x 3"), "BPM x 3");
    EXPECT_STREQ(WavetableModel::patchRow(41).c_str(), "041-Viola");
    EXPECT_STREQ(WavetableModel::patchRow(127).c_str(), "127-Gunshot");
}

// A value read beyond its knob stands the knob at its end; the texts keep it until the knob moves.
TEST_F(UnitEditors, ReadValuesBeyondAKnobStandItAtItsEnd) {
    struct Case {
        const char* key;
        const char* text;
        const char* knob;
        int end;
        const char* kept;
        const char* afterStepDown;
    } cases[] = {
        {kEnvelopeKey, "1054=150", "attackpercentslider", 200, "1054=150", "1054=99"},
        {kDelayKey, "1027=.7", "decayslider", 100, "1027=.7", "1027=.643"},
        {kFastReverbKey, "1026=300", "reverbtimeslider", 100, "1026=300", "1026=84"},
        // The overdrive's gain is clamped as it is read.
        {kOverdriveKey, "1024=150.", "gainslider", 100, "1024=100.", "1024=99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        opener.changes.clear();
        QssFxEditor* d = open(c.key, c.text);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(position(d, c.knob), c.end);
        const int id = std::stoi(c.kept);
        EXPECT_EQ(pairOf(d->openingFull().c_str(), id), c.kept);
        step(d, c.knob, true);
        EXPECT_TRUE(opener.changes.empty()) << "a knob at its end does not move";
        step(d, c.knob, false);
        ASSERT_EQ(opener.changes.size(), 1u);
        EXPECT_EQ(pairOf(opener.changes[0].second, id), c.afterStepDown);
        d->close();
        settle();
    }
}

// ---- Lists and boxes ----

TEST_F(UnitEditors, LfoRandomHasNoTempoAndATempoHasNoMidiNote) {
    QssFxEditor* d = open(kLfoKey, nullptr);
    ASSERT_NE(d, nullptr);
    keyRow(d, "lfotypelist", LfoModel::kRandom);
    EXPECT_FALSE(showing(d, "freqlist"));
    EXPECT_EQ(pairOf(last().second, 1280), "1280=6");
    EXPECT_EQ(pairOf(last().second, 1346), "1346=0");
    keyRow(d, "lfotypelist", 2);
    EXPECT_TRUE(showing(d, "freqlist"));
    d->close();
    settle();

    // Opened random with a tempo and the MIDI note: the list shows, and the note's box is hidden.
    opener.changes.clear();
    d = open(kLfoKey, "1280=6;1346=2;1031=1");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(showing(d, "freqlist"));
    EXPECT_EQ(shownRow(d, "freqlist"), "BPM x 2");
    EXPECT_FALSE(showing(d, "usemidinotecheckbox"));
    d->close();
    settle();

    opener.changes.clear();
    d = open(kLfoKey, "1280=6;1031=1");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(showing(d, "freqlist"));
    EXPECT_TRUE(showing(d, "usemidinotecheckbox"));
    EXPECT_TRUE(checked(d, "usemidinotecheckbox"));
    // A tempo on a random wave: square, no list, no MIDI note.
    clickRow(d, "freqlist", 3);
    EXPECT_EQ(shownRow(d, "lfotypelist"), "Square");
    EXPECT_FALSE(showing(d, "freqlist"));
    EXPECT_FALSE(showing(d, "usemidinotecheckbox"));
    EXPECT_FALSE(checked(d, "usemidinotecheckbox"));
    EXPECT_EQ(last().first, "1280=4;1346=4");
    // A type brings the list back; "Default" brings the box back, still clear.
    keyRow(d, "lfotypelist", 0);
    ASSERT_TRUE(showing(d, "freqlist"));
    EXPECT_EQ(shownRow(d, "freqlist"), "BPM / 2");
    clickRow(d, "freqlist", 0);
    EXPECT_TRUE(showing(d, "usemidinotecheckbox"));
    EXPECT_FALSE(checked(d, "usemidinotecheckbox"));
    EXPECT_EQ(last().first, "");
    // The box and the knobs report as well.
    clickGadget(d, "usemidinotecheckbox");
    EXPECT_EQ(last().first, "1031=1");
    step(d, "frequencyslider");
    EXPECT_EQ(label(d, "frequencylabel"), "405.000 Hz");
    EXPECT_EQ(last().first, "1031=1;1028=405000");
}

TEST_F(UnitEditors, DelayWritesTheCodeOfTheRowAndTheTimeKnobLeavesTheTempo) {
    QssFxEditor* d = open(kDelayKey, nullptr);
    ASSERT_NE(d, nullptr);
    clickRow(d, "freqlist", 4);
    EXPECT_EQ(shownRow(d, "freqlist"), "BPM x 3");
    EXPECT_EQ(last().first, "1046=14");
    keyRow(d, "freqlist", 3);
    EXPECT_EQ(last().first, "1046=4");
    step(d, "delaytimemultiplierslider", false);
    EXPECT_EQ(shownRow(d, "freqlist"), "Default");
    EXPECT_EQ(last().first, "1025=8");
    EXPECT_EQ(pairOf(last().second, 1046), "1046=0");
    EXPECT_EQ(label(d, "delaytimemultiplierlabel"), "8");
    // Opened on a tempo, the list shows its row.
    d->close();
    settle();
    d = open(kDelayKey, "1046=21");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(shownRow(d, "freqlist"), "BPM x 16");
}

TEST_F(UnitEditors, CompressorModeButtonsExcludeEachOther) {
    QssFxEditor* d = open(kCompressorKey, nullptr);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "rms_radiobutton");
    EXPECT_TRUE(checked(d, "rms_radiobutton"));
    EXPECT_FALSE(checked(d, "peak_radiobutton"));
    EXPECT_EQ(last().first, "1024=1");
    clickGadget(d, "peak_radiobutton");
    EXPECT_TRUE(checked(d, "peak_radiobutton"));
    EXPECT_FALSE(checked(d, "rms_radiobutton"));
    EXPECT_EQ(last().first, "");
    EXPECT_EQ(pairOf(last().second, 1024), "1024=0");
    // Stepped up from the default's 98, the release prints as before but is another value, which reads back
    // one step low again.
    step(d, "releasetimeslider");
    EXPECT_EQ(label(d, "releasetimelabel"), "0.100 sec");
    EXPECT_EQ(last().first, "1026=.1");
    EXPECT_EQ(positionOf<CompressorModel>("releasetimeslider", "1026=1677700"), 98);
    d->close();
    settle();
    d = open(kCompressorKey, "1024=1");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(checked(d, "rms_radiobutton"));
    EXPECT_FALSE(checked(d, "peak_radiobutton"));
}

TEST_F(UnitEditors, EnvelopeHidesItsAdvancedAndTriggerBoxes) {
    QssFxEditor* d = open(kEnvelopeKey, nullptr);
    ASSERT_NE(d, nullptr);
    for (const char* box : {"advancedcheckbox", "cvtriggercheckbox"}) EXPECT_FALSE(showing(d, box)) << box;
    // Nor does the focus reach them.
    QvGadget* focused = nullptr;
    for (int i = 0; i < 40; ++i) {
        key(juce::KeyPress::tabKey);
        focused = d->getFocusedGadget();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(std::string(focused->getName()).find("checkbox"), 0u);
        EXPECT_TRUE(focused->isShowing()) << focused->getName();
    }
    step(d, "releaseslider");
    EXPECT_EQ(last().first, "1052=401");
    EXPECT_EQ(label(d, "releaselabel"), "401");
    dragGadget(d, "attackpercentslider", 0.5f, 0.0f);
    EXPECT_EQ(label(d, "attackpercentlabel"), "-100 %");
    EXPECT_EQ(last().first, "1052=401;1054=-100");
}

TEST_F(UnitEditors, ParticleNotesBoxWritesBothTexts) {
    QssFxEditor* d = open(kParticleKey, nullptr);
    ASSERT_NE(d, nullptr);
    clickGadget(d, "usenotescheckbox");
    EXPECT_FALSE(checked(d, "usenotescheckbox"));
    EXPECT_EQ(last().first, "1292=0");
    EXPECT_EQ(pairOf(last().second, 1292), "1292=0");
    // 500 steps of 0.1 ms truncate to the default's own 8.24 value, still labelled 499 ms.
    step(d, "attackslider");
    EXPECT_EQ(label(d, "attacklabel"), "499 ms");
    EXPECT_EQ(last().first, "1292=0");
    step(d, "harmonicsslider");
    EXPECT_EQ(label(d, "harmonicslabel"), "0.501");
    EXPECT_EQ(last().first, "1281=.501;1292=0");
}

TEST_F(UnitEditors, WavetablePatchAndBankLeaveTheDefaultAndCancelGivesTheOpeningBack) {
    QssFxEditor* d = open(kWavetableKey, "1340=2;1035=-20");
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(checked(d, "usedefaultcheckbox")) << "only 1 is the default";
    EXPECT_EQ(label(d, "microoffsetlabel"), "-20 cents");
    EXPECT_EQ(position(d, "microoffsetslider"), 80);
    const auto opening = std::make_pair(std::string(d->openingNonDefault().c_str()), std::string(d->openingFull().c_str()));
    EXPECT_EQ(opening.first, "1340=0;1035=-20");
    clickGadget(d, "usedefaultcheckbox");
    EXPECT_TRUE(checked(d, "usedefaultcheckbox"));
    EXPECT_EQ(last().first, "1035=-20");

    keyRow(d, "overridepatchlist", 41);
    EXPECT_EQ(selectedRow(d, "overridepatchlist"), "041-Viola");
    EXPECT_FALSE(checked(d, "usedefaultcheckbox"));
    EXPECT_EQ(last().first, "1340=0;1342=41;1035=-20");
    clickRow(d, "overridebanklist", 2);
    EXPECT_EQ(last().first, "1340=0;1341=2;1342=41;1035=-20");
    clickGadget(d, "usedefaultcheckbox");
    EXPECT_EQ(last().second, "1340=1;1341=2;1342=41;1033=0;1034=0;1035=-20;") << "bank and patch stay";
    step(d, "octaveoffsetslider");
    EXPECT_EQ(label(d, "octaveoffsetlabel"), "1");
    EXPECT_EQ(last().first, "1341=2;1342=41;1034=1;1035=-20");
    // The message operation reads pairs, and an opener's own message is an id it ignores.
    EXPECT_EQ(d->sendMessage(1, 44100), 0);
    EXPECT_EQ(d->sendMessage(1033, 3), 0);
    const size_t before = opener.changes.size();
    clickGadget(d, "cancelbutton");
    ASSERT_EQ(opener.changes.size(), before + 1);
    EXPECT_EQ(opener.changes.back(), opening);
    EXPECT_EQ(opener.cancels, 1);
    settle();
    // A patch beyond the list selects no row.
    d = open(kWavetableKey, "1342=200;1341=-1");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(selectedRow(d, "overridepatchlist"), "(none)");
    EXPECT_EQ(selectedRow(d, "overridebanklist"), "(none)");
}

// ---- Bad input ----

// A text the units' reader stops in: an empty pair ends it, so only 1024 and 1025 are read (as 0).
TEST_F(UnitEditors, EachMemberShowsWhatItsUnitReadsOfABadText) {
    const char* bad = "1024=;1025=abc;;1026=3";
    struct Case {
        const char* key;
        const char* shownLabel;
        const char* shown;
        const char* knob;
        const char* firstFull;
    } cases[] = {
        {kEnvelopeKey, "delaylabel", "0", "delayslider",
         "1040=1;1042=10;1044=10;1046=50;1048=0;1050=0;1052=400;1054=100;1056=50;1058=0;"},
        {kLfoKey, "frequencylabel", "400.000 Hz", "phaseslider",
         "1280=0;1031=0;1028=400000;1281=1.;1282=.01;1283=50.;1284=50.;1285=50.;1288=-1.;1289=1.;1346=0;1347=0;"},
        {kDelayKey, "numberoftapslabel", "0", "dryslider",
         "1046=0;1024=0;1025=0;1026=1.;1027=.6;1028=.25;1029=.5;0=.01;1=1.;"},
        {kCompressorKey, "attacktimelabel", "0.000 sec", "outputgainslider",
         "1024=0;1025=0.;1026=.1;1027=2.;1028=-10.;1029=-3.;1030=0.;1031=.1;"},
        {kOverdriveKey, "gainlabel", "0", "dryslider", "1024=0.;0=.01;1=1.;"},
        {kFastReverbKey, "reverbtimelabel", "200", "dryslider", "1026=200;1027=.6;0=.01;1=1.;"},
        {kParticleKey, "frequencylabel", "400 Hz", "frequencyslider",
         "1280=401;1281=.5;1282=0.;1283=1.;1284=.05;1285=.05;1286=.2;1287=0.;1291=10;1292=1;1288=0;1289=0;1290=0.;"},
        {kWavetableKey, "semioffsetlabel", "0", "semioffsetslider", "1340=1;1341=0;1342=0;1033=1;1034=0;1035=0;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        opener.changes.clear();
        QssFxEditor* d = open(c.key, bad);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(label(d, c.shownLabel), c.shown);
        step(d, c.knob);
        ASSERT_EQ(opener.changes.size(), 1u);
        EXPECT_EQ(opener.changes[0].second, c.firstFull);
        d->close();
        settle();
    }
}

// ---- Pictures ----

// Each layout on its defaults, at 320 x 460.
TEST_F(UnitEditors, ReferencePictures) {
    const std::pair<const char*, const char*> members[] = {
        {kEnvelopeKey, "envelope"},     {kLfoKey, "lfo"},           {kDelayKey, "delay"},
        {kCompressorKey, "compressor"}, {kOverdriveKey, "overdrive"}, {kFastReverbKey, "fastreverb"},
        {kParticleKey, "particle"},     {kWavetableKey, "wavetable"},
    };
    for (const auto& [key, name] : members) {
        SCOPED_TRACE(name);
        QvDialog* d = open(key, nullptr);
        ASSERT_NE(d, nullptr);
        expectMatchesReference(snapshot(), name);
        d->close();
        settle();
    }
}

}  // namespace
