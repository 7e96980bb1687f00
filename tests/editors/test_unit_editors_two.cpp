// The equaliser, amplifier, distortion, drum-synth and reverb editors: their value models headless, where no
// gadget is involved, and the dialogs through the factory where the gadgets are the point.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/QvBase.h"
#include "base/QvPlatform.h"
#include "editors/QssFxDialog_Amplifier.h"
#include "editors/QssFxDialog_Distortion.h"
#include "editors/QssFxDialog_Dsynth.h"
#include "editors/QssFxDialog_Equaliser.h"
#include "editors/QssFxDialog_Reverb.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGadgetXy.h"

namespace {

const char* const kEqualiserKey = "quorvane/wembric/p/equaliser/gui2";
const char* const kAmplifierKey = "quorvane/wembric/p/amplifier/gui2";
const char* const kDistortionKey = "quorvane/wembric/p/distortion/gui2";
const char* const kDsynthKey = "quorvane/wembric/p/tg/dsynth/gui2";
const char* const kReverbKey = "quorvane/wembric/p/reverb/gui2";

template <typename Model>
std::pair<std::string, std::string> texts(const Model& m) {
    QvString nonDefault, full;
    m.write(&nonDefault, &full);
    return {nonDefault.c_str(), full.c_str()};
}

int pairs(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), ';'));
}

std::string shownRow(QvGadget* g) {
    QvGadget_List* list = asList(g);
    const int row = list ? list->getSelectedIndex() : -1;
    return row >= 0 ? list->shownText(row) : "(none)";
}

// ---------------------------------------------------------------- equaliser

TEST(EqualiserModel, FrequencyLabelsFollowBaseAndRate) {
    EqualiserModel m;
    m.read(nullptr);
    const char* const at22050[] = {" 31", " 62", "125", "250", "500", "1K", "2K", "4K", "8K", "---"};
    for (int b = 0; b < 10; ++b) EXPECT_STREQ(m.frequencyLabel(b).c_str(), at22050[b]) << b;
    m.setRate(44100);
    EXPECT_STREQ(m.frequencyLabel(9).c_str(), "16K");
    m.setRate(0);
    EXPECT_EQ(m.rate, 44100) << "no rate is no change";

    // 100 Hz shifted by 9 is 51200 Hz: beyond what 16.16 holds, so no band whatever the rate.
    m.setBaseFromPosition(320);
    EXPECT_EQ(m.base, 100 << 16);
    EXPECT_EQ(m.frequency[9], EqualiserModel::kNoBand);
    for (int rate : {22050, 44100, 192000}) {
        m.setRate(rate);
        EXPECT_STREQ(m.frequencyLabel(9).c_str(), "---") << rate;
    }
    EXPECT_STREQ(m.frequencyLabel(8).c_str(), "25K");
    // From a text the base may be higher still; 400 Hz shifted by 9 would wrap in 32 bits to 8192 Hz.
    m.read("1026=.4");
    m.setRate(22050);
    EXPECT_STREQ(m.frequencyLabel(9).c_str(), "---");
    EXPECT_STREQ(m.frequencyLabel(4).c_str(), "6K");
    m.setBaseFromPosition(320);
    EXPECT_EQ(m.baseKhz, static_cast<int32_t>((int64_t{100 << 16} * 16777) >> 16));

    // Back to 31.25 Hz: no 1026 pair; one step off it: the pair.
    m.setBaseFromPosition(46);
    EXPECT_NE(texts(m).first.find("1026="), std::string::npos);
    m.setBaseFromPosition(EqualiserModel::kBasePosition);
    EXPECT_EQ(texts(m).first.find("1026="), std::string::npos);
}

TEST(EqualiserModel, TextsBandsLockAndPresets) {
    EqualiserModel m;
    m.read(nullptr);
    EXPECT_EQ(texts(m).first, "");
    EXPECT_EQ(texts(m).second, "1024=1;1028=1;1026=.03125;1027=0.;1050=0.;1051=0.;1052=0.;1053=0.;1054=0.;1055=0.;"
                               "1056=0.;1057=0.;1058=0.;1059=0.;");

    // Five bands: the odd ones have no frequency, yet all ten gains are written.
    m.setBandStep(2);
    EXPECT_EQ(texts(m).first, "1028=2");
    EXPECT_EQ(pairs(texts(m).second), 14);
    EXPECT_STREQ(m.frequencyLabel(1).c_str(), "---");
    EXPECT_STREQ(m.frequencyLabel(2).c_str(), "125");
    m.setBandStep(1);
    EXPECT_STREQ(m.frequencyLabel(1).c_str(), " 62");
    m.setBandStep(3);
    EXPECT_EQ(m.bandStep, 1);

    // Lock with +2 dB and -3 dB; the first up by 1 dB takes the second to -2 dB; far moves stop at +-14 dB.
    m.setKnobPosition(EqualiserModel::kFirstBand + 0, 32);
    m.setKnobPosition(EqualiserModel::kFirstBand + 1, 22);
    m.setLock(1);
    m.setKnobPosition(EqualiserModel::kFirstBand + 0, 34);
    EXPECT_EQ(m.gain[0], 3 << 24);
    EXPECT_EQ(m.gain[1], -(2 << 24));
    EXPECT_EQ(m.gain[2], 1 << 24);
    // Band 0 to the bottom: 16 steps below its offset, which takes band 1 to 22 below the middle and past it.
    m.setKnobPosition(EqualiserModel::kFirstBand + 0, 0);
    EXPECT_EQ(m.gain[1], -(14 << 24)) << "clamped at the bottom";
    EXPECT_EQ(m.gain[2], -(14 << 24));
    m.setKnobPosition(EqualiserModel::kFirstBand + 1, 56);
    EXPECT_EQ(m.gain[0], 14 << 24) << "clamped at the top";
    EXPECT_EQ(m.gain[2], 14 << 24);
    EXPECT_STREQ(m.knobLabel(EqualiserModel::kFirstBand).c_str(), "14.0");

    m.setLock(0);
    m.applyPreset(20);  // Rock
    EXPECT_STREQ(EqualiserModel::kPresetNames[20], "Rock");
    EXPECT_EQ(m.gain[0], 3 << 24);
    EXPECT_EQ(m.bandPosition(0), 34);
    m.applyPreset(EqualiserModel::kPresetCount);  // "Custom": nothing
    EXPECT_EQ(m.gain[0], 3 << 24);

    // Read from a unit: .03125 kHz is 31.25 Hz, but 524288 is not the editor's own 524281.
    m.read("1026=.03125;1028=7;1050=-1.5");
    EXPECT_EQ(m.base, EqualiserModel::kDefaultBase);
    EXPECT_EQ(m.baseKhz, 524288);
    EXPECT_EQ(m.bandStep, 1);
    EXPECT_EQ(texts(m).first, "1026=.03125;1050=-1.5");
    EXPECT_EQ(m.knobPosition(EqualiserModel::kBase), EqualiserModel::kBasePosition);
    EXPECT_EQ(m.bandPosition(0), 25);
}

// ---------------------------------------------------------------- amplifier

TEST(AmplifierModel, GainAndPanMappings) {
    AmplifierModel m;
    m.read("1024=.5");
    EXPECT_STREQ(m.knobLabel(AmplifierModel::kGain).c_str(), "0.50 (-6 dB)");
    EXPECT_EQ(texts(m).first, "1024=.5");
    m.read("1024=1.001");
    EXPECT_EQ(m.gain, AmplifierModel::kUnity);
    EXPECT_STREQ(m.knobLabel(AmplifierModel::kGain).c_str(), "1.00 (0 dB)");
    EXPECT_EQ(texts(m).first, "");
    m.read("1024=2.");
    EXPECT_STREQ(m.knobLabel(AmplifierModel::kGain).c_str(), "2.00 (+6 dB)");

    // Unity sits at 100 both ways: placed there and read back as exactly unity; each step 0.2 dB.
    struct {
        int position;
        int32_t gain;
        const char* label;
    } knob[] = {
        {0, 0, "0.00"},
        {100, AmplifierModel::kUnity, "1.00 (0 dB)"},
        {128, static_cast<int32_t>(std::pow(10.0, 5.6 / 20.0) * AmplifierModel::kUnity), "1.91 (+5 dB)"},
        {201, static_cast<int32_t>(10.0 * AmplifierModel::kUnity), "10.00 (+20 dB)"},
    };
    for (const auto& k : knob) {
        SCOPED_TRACE(k.position);
        m.setKnobPosition(AmplifierModel::kGain, k.position);
        EXPECT_EQ(m.gain, k.gain);
        EXPECT_STREQ(m.knobLabel(AmplifierModel::kGain).c_str(), k.label);
        if (k.position > 0 && k.position < 201) EXPECT_EQ(m.knobPosition(AmplifierModel::kGain), k.position);
    }
    m.setKnobPosition(AmplifierModel::kGain, 0);
    EXPECT_EQ(texts(m).second.rfind("1024=0.;", 0), 0u);
    EXPECT_EQ(AmplifierModel::gainPosition(AmplifierModel::kUnity * 100), 201);
    EXPECT_EQ(AmplifierModel::gainPosition(1), 1);

    struct {
        int position;
        int32_t pan;
        const char* label;
    } pan[] = {{64, 0, "64 *"}, {0, -AmplifierModel::kUnity, "0"}, {127, AmplifierModel::kUnity, "127"},
               {-3, -AmplifierModel::kUnity, "0"}, {300, AmplifierModel::kUnity, "127"}};
    for (const auto& k : pan) {
        SCOPED_TRACE(k.position);
        m.setKnobPosition(AmplifierModel::kPan, k.position);
        EXPECT_EQ(m.pan, k.pan);
        EXPECT_STREQ(m.knobLabel(AmplifierModel::kPan).c_str(), k.label);
    }
}

// ---------------------------------------------------------------- distortion

TEST(DistortionModel, DefaultsAndTheCutStep) {
    DistortionModel m;
    m.read(nullptr);
    const char* const labels[] = {"0.200", "0.800", "0.750", "1.000", "0.000"};
    for (int k = 0; k < DistortionModel::kKnobCount; ++k) EXPECT_STREQ(m.knobLabel(k).c_str(), labels[k]) << k;
    EXPECT_EQ(texts(m).first, "");
    EXPECT_EQ(texts(m).second, "1024=.2;1025=.8;1026=.75;0=0.;1=1.;");
    // Twenty truncated hundredths are three below 0.2: shown and written as 0.2, yet a change.
    m.setKnobPosition(DistortionModel::kCutX, 20);
    EXPECT_EQ(m.cutX, 3355440);
    EXPECT_STREQ(m.knobLabel(DistortionModel::kCutX).c_str(), "0.200");
    EXPECT_EQ(texts(m).first, "1024=.2");
    m.setKnobPosition(DistortionModel::kCutMax, 100);
    EXPECT_EQ(m.cutMax, 16777200);
    EXPECT_NE(texts(m).second.find("1026=1.;"), std::string::npos);
    m.setKnobPosition(DistortionModel::kWet, 50);
    EXPECT_EQ(m.wet, 1 << 23);
}

// ---------------------------------------------------------------- drum synth

TEST(DsynthModel, StartsComparesAndKnobs) {
    DsynthModel m;
    m.read(nullptr);
    const auto [nonDefault, full] = texts(m);
    EXPECT_EQ(nonDefault, "1282=.002;1291=1.;1299=.75");
    EXPECT_EQ(full.rfind("1280=0;1281=.5;1282=.002;", 0), 0u);
    EXPECT_EQ(pairs(full), DsynthModel::kParams);

    auto knobOf = [](const char* name) {
        for (int k = 0; k < DsynthModel::kKnobCount; ++k)
            if (std::string(DsynthModel::kKnobs[k].knob) == name) return k;
        return -1;
    };
    EXPECT_EQ(m.knobPosition(knobOf("fqslider")), 298);
    EXPECT_EQ(m.knobPosition(knobOf("o1decayslider")), 149);
    EXPECT_STREQ(m.knobLabel(knobOf("o1decayslider")).c_str(), "149");
    EXPECT_STREQ(m.knobLabel(knobOf("fdecayslider")).c_str(), "99");
    struct {
        const char* knob;
        int position, id;
        int32_t value;
        const char* label;
    } moves[] = {
        {"fqslider", 0, 1287, 33554, "0.002"},
        {"fqslider", 39998, 1287, 671088640, "40.000"},
        {"o2freqslider", 10, 1304, 33554426, "2.0"},
        {"ffreqslider", 790, 1286, 800, "800"},
        {"o1freqslider", 8700, 1296, 900000, "900.0"},
        {"femodslider", 0, 1285, -16777216, "-1.000"},
        {"microoffsetslider", 0, 1345, -100, "-100 cents"},
    };
    for (const auto& mv : moves) {
        SCOPED_TRACE(mv.knob);
        m.setKnobPosition(knobOf(mv.knob), mv.position);
        EXPECT_EQ(m.value(mv.id), mv.value);
        EXPECT_STREQ(m.knobLabel(knobOf(mv.knob)).c_str(), mv.label);
    }
    // Just below 2.0: written "2." and, not being 2.0, a change.
    const auto after = texts(m);
    EXPECT_NE(after.second.find("1304=2.;"), std::string::npos);
    EXPECT_NE(after.first.find("1304=2."), std::string::npos);

    m.read("1289=7");
    EXPECT_EQ(m.value(1289), 7);
    EXPECT_NE(texts(m).second.find("1289=7;"), std::string::npos);
}

// ---------------------------------------------------------------- reverb

TEST(ReverbModel, PresetsUserValuesAndRates) {
    ReverbModel m;
    m.read(nullptr);
    EXPECT_EQ(m.row(), 0);
    EXPECT_EQ(texts(m).second, "1024=0;0=0.;1=1.;");
    EXPECT_EQ(texts(m).first, "");
    EXPECT_EQ(m.knobPosition(ReverbModel::kTime), 21) << "1.1 s, as an 8.24 product, just below 22";

    m.setKnobPosition(ReverbModel::kCombs, 3);
    EXPECT_EQ(m.type, ReverbModel::kUserDefined);
    EXPECT_EQ(m.row(), ReverbModel::kUserRow);
    EXPECT_EQ(pairs(texts(m).second), 11);
    EXPECT_NE(texts(m).second.find("1033=4;"), std::string::npos);

    struct {
        const char* text;
        int type, row;
    } types[] = {{"1024=6", 32, 29}, {"1024=40", 32, 29}, {"1024=9", 9, 6}, {"1024=4", 4, 4}, {"1024=-1", 32, 29}};
    for (const auto& t : types) {
        m.read(t.text);
        EXPECT_EQ(m.type, t.type) << t.text;
        EXPECT_EQ(m.row(), t.row) << t.text;
    }
    EXPECT_STREQ(ReverbModel::kRowNames[6], "9  - Generic");

    // The low-pass follows the rate up to 1.0; a user-defined reverb keeps its own.
    m.read(nullptr);
    EXPECT_TRUE(m.setRate(22050));
    EXPECT_EQ(m.lowPass, ReverbModel::kUnity);
    EXPECT_FALSE(m.setRate(0));
    EXPECT_FALSE(m.setRate(-44100));
    EXPECT_EQ(m.ratio, 2 * ReverbModel::kUnity) << "no rate leaves the ratio";
    m.read("1024=32;1031=1000");
    EXPECT_FALSE(m.setRate(11025));
    EXPECT_EQ(m.lowPass, 1000);

    // The high-pass knob alone reaches past 0.95; presets at every rate stay within it.
    m.setKnobPosition(ReverbModel::kHighPass, 100);
    EXPECT_EQ(m.highPass, 16777200);
    EXPECT_STREQ(m.knobLabel(ReverbModel::kHighPass).c_str(), "1.00");
    EXPECT_NE(texts(m).second.find("1032=16777200;"), std::string::npos);
    m.setKnobPosition(ReverbModel::kDamping, 100);
    EXPECT_EQ(m.damping, ReverbModel::kMostDamping);
    for (int row = 0; row < ReverbModel::kUserRow; ++row) {
        for (int rate : {8000, 22050, 44100}) {
            ReverbModel r;
            r.setRate(rate);
            r.type = ReverbModel::typeOfRow(row);
            r.loadPreset();
            EXPECT_LE(r.highPass, ReverbModel::kMostDamping);
            EXPECT_LE(r.damping, ReverbModel::kMostDamping);
            EXPECT_LE(r.lowPass, ReverbModel::kUnity);
            EXPECT_EQ(r.combs, 6);
        }
    }
}

// ---------------------------------------------------------------- the dialogs

class UnitEditorsTwo : public edtest::EditorHarness {
protected:
    void SetUp() override {
        EditorHarness::SetUp();
        qvSetClipboardInProcess(true);
        // The message box that Export and a refused Import show.
        const std::filesystem::path target = std::filesystem::path(root) / "quorvane/gadgets/messagebox";
        std::filesystem::create_directories(target);
        const std::string resources = RAVELOX_RESOURCES_DIR;
        for (const char* archive : {"ravelox_ui_core_zip/quorvane/gadgets/messagebox/gui.xml",
                                    "ravelox_ui_text_zip/quorvane/gadgets/messagebox/messages.asm"}) {
            const std::filesystem::path from = resources + "/" + archive;
            std::filesystem::copy_file(from, target / from.filename(), std::filesystem::copy_options::overwrite_existing);
        }
    }
    void TearDown() override {
        qvSetClipboardInProcess(false);
        EditorHarness::TearDown();
    }
    QvDialog* open(const char* key, const char* text) {
        QvDialog* d = openEditor(key, text);
        EXPECT_FALSE(qvIsErrorResult(d)) << key;
        return qvIsErrorResult(d) ? nullptr : d;
    }
    std::string label(QvDialog* d, const char* name) { return gadgetGetText(gadget(d, name)); }
};

TEST_F(UnitEditorsTwo, EveryKeyOpensItsEditorWithTheHostKeys) {
    const struct {
        const char* key;
        const char* name;
    } cases[] = {{kEqualiserKey, "QvDialog"},
                 {kAmplifierKey, "QssFxDialog_Amplifier"},
                 {kDistortionKey, "QvDialog"},
                 {kDsynthKey, "QvDialog"},
                 {kReverbKey, "QvDialog"},
                 {"quorvane/wembric/p/com/nerova_group/reverb/gui2", "QvDialog"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        softKeys.clear();
        QvDialog* d = open(c.key, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(isLandedFxEditorKey(c.key));
        EXPECT_STREQ(d->getName(), c.name);
        EXPECT_EQ(sound->topDialog(), d);
        ASSERT_EQ(softKeys.size(), 1u);
        EXPECT_EQ(softKeys[0], "7fff831d|OK|7fff831e|Cancel");
        // The rate: the three editors whose ranges depend on it take it; the others understand no message.
        const bool rated = std::string(c.key).find("equaliser") != std::string::npos ||
                           std::string(c.key).find("reverb") != std::string::npos;
        EXPECT_EQ(d->sendMessage(1, 44100), rated ? 0 : -999);
        EXPECT_EQ(d->sendMessage(7, 0), rated ? -996 : -999);
        d->close();
        settle();
    }
}

TEST_F(UnitEditorsTwo, EqualiserGadgetsFollowTheModel) {
    // The frequencies follow a base the text gives.
    QvDialog* based = open(kEqualiserKey, "1026=.0625");
    ASSERT_NE(based, nullptr);
    EXPECT_EQ(label(based, "band0freq"), " 62");
    EXPECT_EQ(label(based, "basefreqlabel"), "62.50");
    based->close();
    settle();

    QvDialog* d = open(kEqualiserKey, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(opener.changes.empty()) << "the build reports nothing";
    EXPECT_EQ(label(d, "band0freq"), " 31");
    EXPECT_EQ(label(d, "band9freq"), "---");
    EXPECT_EQ(shownRow(gadget(d, "presetlist")), "Custom");
    EXPECT_EQ(d->sendMessage(1, 44100), 0);
    EXPECT_EQ(label(d, "band9freq"), "16K");
    EXPECT_TRUE(opener.changes.empty()) << "a rate changes no value";

    // Five bands hide the odd ones and report.
    clickGadget(d, "_5band_radiobutton");
    EXPECT_FALSE(gadget(d, "band1slider")->isShowing());
    EXPECT_TRUE(gadget(d, "band2slider")->isShowing());
    EXPECT_EQ(label(d, "band1freq"), "---");
    EXPECT_EQ(gadgetGetChecked(gadget(d, "_10band_radiobutton")), 0);
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0].first, "1028=2");

    // Rock through the list: the band slider and label move with it.
    asList(gadget(d, "presetlist"))->pick(20);
    ASSERT_EQ(opener.changes.size(), 2u);
    EXPECT_EQ(gadgetGetPosition(gadget(d, "band0slider")), 34);
    EXPECT_EQ(label(d, "band0label"), "3.0");
    asList(gadget(d, "presetlist"))->pick(EqualiserModel::kPresetCount);
    EXPECT_EQ(opener.changes.size(), 2u) << "Custom changes nothing";

    // Locked, a drag on band 0 moves band 2 (hidden bands too) by as much.
    clickGadget(d, "lockslidercheckbox");
    const int before2 = gadgetGetPosition(gadget(d, "band2slider"));
    const int before0 = gadgetGetPosition(gadget(d, "band0slider"));
    ASSERT_EQ(d->focusGadget(gadget(d, "band0slider")), 0);
    key(juce::KeyPress::rightKey);
    ASSERT_EQ(gadgetGetPosition(gadget(d, "band0slider")), before0 + 1);
    EXPECT_EQ(gadgetGetPosition(gadget(d, "band2slider")), before2 + 1);
    EXPECT_EQ(gadgetGetPosition(gadget(d, "band1slider")), 35);
}

TEST_F(UnitEditorsTwo, AmplifierReportsOnceAtBuildAndItsPadsLowerHalfIsSilence) {
    QvDialog* d = open(kAmplifierKey, "1024=.5");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(label(d, "scalelabel"), "0.50 (-6 dB)");
    EXPECT_EQ(label(d, "panlabel"), "64 *");
    ASSERT_EQ(opener.changes.size(), 1u) << "the XY mode applied at build reports once";
    EXPECT_EQ(opener.changes[0].first, "1024=.5");
    // The knob's value is its position.
    ASSERT_EQ(d->focusGadget(gadget(d, "scaleslider")), 0);
    gadgetSetPosition(gadget(d, "scaleslider"), 1);
    key(juce::KeyPress::downKey);
    EXPECT_EQ(label(d, "scalelabel"), "0.00");
    EXPECT_EQ(opener.changes.back().second.rfind("1024=0.;", 0), 0u);

    clickGadget(d, "xycheckbox");
    QvGadget* pad = gadget(d, "xypanel");
    ASSERT_TRUE(pad->isShowing());
    EXPECT_FALSE(gadget(d, "scaleslider")->isShowing());
    auto* amp = static_cast<QssFxDialog_Amplifier*>(d);
    const size_t before = opener.changes.size();
    for (float y : {0.55f, 0.75f, 0.99f}) {
        const auto p = gadgetPoint(pad, 0.3f, y);
        click(p.x, p.y);
        EXPECT_EQ(amp->values().gain, 0) << y;
    }
    EXPECT_EQ(opener.changes.size(), before + 3) << "one report per press, pan and gain together";
    const auto top = gadgetPoint(pad, 0.5f, 0.001f);
    click(top.x, top.y);
    EXPECT_EQ(amp->values().gain, AmplifierModel::kUnity) << "the top is unity";
    EXPECT_EQ(label(d, "scalelabel"), "1.00 (0 dB)");
    d->close();
    settle();

    // A hair above unity opens as unity: no gain pair.
    opener.changes.clear();
    QvDialog* e = open(kAmplifierKey, "1024=1.001");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(label(e, "scalelabel"), "1.00 (0 dB)");
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0].first, "");
    EXPECT_EQ(static_cast<QssFxDialog_Amplifier*>(e)->values().gain, AmplifierModel::kUnity);
}

TEST_F(UnitEditorsTwo, DistortionDrumSynthAndReverbOpenAsTheirModels) {
    QvDialog* dist = open(kDistortionKey, nullptr);
    ASSERT_NE(dist, nullptr);
    EXPECT_EQ(label(dist, "cutoffxlabel"), "0.200");
    EXPECT_EQ(label(dist, "wetlabel"), "1.000");
    EXPECT_TRUE(opener.changes.empty());
    // 0.2 is stored just below it: the knob stands at 19.
    EXPECT_EQ(gadgetGetPosition(gadget(dist, "cutoffxslider")), 19);
    ASSERT_EQ(dist->focusGadget(gadget(dist, "cutoffxslider")), 0);
    key(juce::KeyPress::downKey);
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(static_cast<QssFxDialog_Distortion*>(dist)->values().cutX, 18 * 167772);
    EXPECT_EQ(label(dist, "cutoffxlabel"), "0.180");
    EXPECT_EQ(opener.changes[0].first, "1024=.18");
    dist->close();
    settle();

    opener.changes.clear();
    // Q starts at 0.3 stored just above it (a text's ".3" reads just below and sits at 297).
    QvDialog* drum = open(kDsynthKey, "1289=7");
    ASSERT_NE(drum, nullptr);
    EXPECT_TRUE(opener.changes.empty()) << "the build reports nothing";
    EXPECT_EQ(shownRow(gadget(drum, "ftypelist")), "Low pass");
    EXPECT_EQ(gadgetGetPosition(gadget(drum, "fqslider")), 298);
    EXPECT_EQ(label(drum, "fqlabel"), "0.300");
    EXPECT_EQ(static_cast<QssFxDialog_Dsynth*>(drum)->values().value(1289), 7);
    drum->close();
    settle();

    QvDialog* reverb = open(kReverbKey, "1024=9");
    ASSERT_NE(reverb, nullptr);
    EXPECT_EQ(shownRow(gadget(reverb, "reverbtypelist")), "Generic");
    EXPECT_EQ(label(reverb, "reverbtimelabel"), "1.49 sec") << "the preset's room values";
    EXPECT_EQ(label(reverb, "comblabel"), "6");
    // Selecting "User defined" alone reports nothing; a room knob then reports the user values.
    asList(gadget(reverb, "reverbtypelist"))->pick(ReverbModel::kUserRow);
    EXPECT_TRUE(opener.changes.empty());
    ASSERT_EQ(reverb->focusGadget(gadget(reverb, "combslider")), 0);
    key(juce::KeyPress::downKey);
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(pairs(opener.changes[0].second), 11);
    EXPECT_NE(opener.changes[0].second.find("1033=5;"), std::string::npos);
    // A preset again: the knobs take its values, a rate report then scales them and reports.
    asList(gadget(reverb, "reverbtypelist"))->pick(0);
    EXPECT_EQ(shownRow(gadget(reverb, "reverbtypelist")), "Small Room");
    EXPECT_EQ(label(reverb, "comblabel"), "6");
    ASSERT_EQ(opener.changes.size(), 2u);
    EXPECT_EQ(reverb->sendMessage(1, 22050), 0);
    ASSERT_EQ(opener.changes.size(), 3u);
    EXPECT_EQ(label(reverb, "lpcutofflabel"), "1.00");
    ASSERT_EQ(reverb->focusGadget(gadget(reverb, "combslider")), 0);
    key(juce::KeyPress::upKey);
    EXPECT_EQ(shownRow(gadget(reverb, "reverbtypelist")), "User defined");
    const size_t reports = opener.changes.size();
    EXPECT_EQ(reverb->sendMessage(1, 44100), 0);
    EXPECT_EQ(opener.changes.size(), reports) << "a user-defined reverb keeps its cutoffs";
}

TEST_F(UnitEditorsTwo, DrumSynthExportAndImportThroughTheClipboard) {
    QvDialog* d = open(kDsynthKey, nullptr);
    ASSERT_NE(d, nullptr);
    auto* drum = static_cast<QssFxDialog_Dsynth*>(d);
    clickGadget(d, "exportbutton");
    QvDialog* box = sound->topDialog();
    ASSERT_NE(box, d);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(std::string(box->getName()), "QvDialog_Alert");
    EXPECT_STREQ(gadgetGetText(gadget(box, "messagetext")), "Parameter data exported to clipboard.");
    int length = 0;
    char* copied = getClipboardText(&length);
    ASSERT_NE(copied, nullptr);
    QvString full, nonDefault;
    drum->values().write(&nonDefault, &full);
    EXPECT_STREQ(copied, full.c_str());
    qvFree(copied);
    key(juce::KeyPress::returnKey);
    settle();
    ASSERT_EQ(sound->topDialog(), d);

    ASSERT_EQ(setClipboardText("1286=800;"), 0);
    clickGadget(d, "importbutton");
    EXPECT_EQ(gadgetGetPosition(gadget(d, "ffreqslider")), 790);
    EXPECT_EQ(label(d, "ffreqlabel"), "800");
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0], std::make_pair(std::string("1286=800;"), std::string("1286=800;")));

    // What could break out of a network's attribute text is refused with an alert, nothing changed.
    for (const char* bad : {"1286=900;<fxm>", "1286=900;\"", "1286=900>"}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(setClipboardText(bad), 0);
        clickGadget(d, "importbutton");
        QvDialog* alert = sound->topDialog();
        ASSERT_NE(alert, d);
        EXPECT_EQ(std::string(alert->getName()), "QvDialog_Alert");
        EXPECT_STREQ(gadgetGetText(gadget(alert, "messagetext")), "The clipboard does not hold parameter data.");
        key(juce::KeyPress::returnKey);
        settle();
        EXPECT_EQ(drum->values().value(1286), 800);
        EXPECT_EQ(opener.changes.size(), 1u);
    }
}

TEST_F(UnitEditorsTwo, ReferencePictures) {
    const struct {
        const char* key;
        const char* text;
        const char* name;
    } pictures[] = {
        {kEqualiserKey, "1050=3.;1051=-2.;1059=14.", "equaliser"},
        {kAmplifierKey, "1024=.5;1027=-.5", "amplifier"},
        {kAmplifierKey, "2048=1", "amplifier_xy"},
        {kDistortionKey, nullptr, "distortion"},
        {kDsynthKey, nullptr, "dsynth"},
        {kReverbKey, nullptr, "reverb"},
    };
    for (const auto& p : pictures) {
        QvDialog* d = open(p.key, p.text);
        ASSERT_NE(d, nullptr);
        expectMatchesReference(snapshot(), p.name);
        d->close();
        settle();
    }
}

}  // namespace
