#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "composer/ObPiece.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRule.h"
#include "composer/ObRuntimeClass.h"
#include "composer/ObRuntimeHelpers.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"

namespace {

Ombrile_File_ObjectInstance* firstInstance(Ombrile_File& doc, int type) {
    return doc.objectByType(type)->instanceAt(1);
}

Ombrile_File_ParameterInstance* valueOf(Ombrile_File& doc, int type, int id) {
    return firstInstance(doc, type)->parameterInstanceById(id);
}

TEST(RuntimeText, Metre) {
    struct Case {
        const char* text;
        int beats, unit, barTicks, subdivision;
    } cases[] = {
        {"4:4", 4, 4, 240, 15}, {"6:8", 6, 8, 120, 20},      {"7", 7, 8, 140, 20},   {"0:4", 4, 4, 240, 15},
        {"3:5", 3, 4, 180, 15}, {"500:4", 100, 4, 6000, 15}, {"-3:8", 4, 8, 80, 20}, {"", 4, 8, 80, 20},
    };
    for (const Case& c : cases) {
        ObMetre m = parseMetre(c.text);
        EXPECT_EQ(m.beats, c.beats) << c.text;
        EXPECT_EQ(m.unit, c.unit) << c.text;
        EXPECT_EQ(m.barTicks, c.barTicks) << c.text;
        EXPECT_EQ(m.subdivision, c.subdivision) << c.text;
    }
}

TEST(RuntimeText, NoteNamesAndWords) {
    struct Note {
        const char* text;
        int pitch;
    } notes[] = {{"C", 60},  {"Ab", 56}, {"Bb", 58}, {"Db", 61}, {"Eb", 63}, {"Gb", 66}, {"B", 59},
                 {"F#", 66}, {"a", 57},  {"e", 64},  {"X", 67},  {"G#", 68}, {"", 67}};
    for (const Note& n : notes) EXPECT_EQ(noteNumberOfName(n.text), n.pitch) << n.text;

    struct Word {
        const char* text;
        int n, offset;
    } words[] = {{"", 0, 0},
                 {"", -1, 0},
                 {"  Ab\tC \n E", -1, 3},
                 {"  Ab\tC \n E", 0, 2},
                 {"  Ab\tC \n E", 2, 9},
                 {"  Ab\tC \n E", 3, -1},
                 {"   ", -1, 0},
                 {"   ", 0, -1}};
    for (const Word& w : words) EXPECT_EQ(wordOffset(w.text, w.n), w.offset) << '"' << w.text << "\" " << w.n;

    EXPECT_STREQ(pickRandomWord(""), "C");
    EXPECT_STREQ(pickRandomWord(" \t "), "C");
    EXPECT_STREQ(pickRandomWord(" Eb "), "Eb ");
    for (int i = 0; i < 50; ++i) {
        std::string w = pickRandomWord("Ab D F#");
        EXPECT_TRUE(w == "Ab D F#" || w == "D F#" || w == "F#") << w;
    }
}

TEST(RuntimeFixedPoint, EnvelopeAndConversions) {
    int32_t points[kObEnvelopePoints] = {};
    points[1] = 100 << 16;
    points[100] = 77 << 16;
    const int32_t half = 1 << 23;  // 0.5 % in 8.24
    EXPECT_EQ(interpolateEnvelope(points, half, false), 50);
    EXPECT_EQ(interpolateEnvelope(points, half, true), 0);
    EXPECT_EQ(interpolateEnvelope(points, 100 << 24, false), 77);
    EXPECT_EQ(interpolateEnvelope(points, std::numeric_limits<int32_t>::max(), false), 77);
    EXPECT_EQ(interpolateEnvelope(points, -5, false), 0);
    EXPECT_EQ(interpolateEnvelope(nullptr, half, false), 0);

    setEnvelopePoint(points, 100, 1.5);
    EXPECT_EQ(points[100], 0x18000);
    setEnvelopePoint(points, 101, 9.0);  // outside: nothing changes, nothing is written past the end
    setEnvelopePoint(points, -1, 9.0);
    EXPECT_EQ(points[0], 0);

    EXPECT_EQ(floatToFixed824(100.0f), 0x64000000);
    EXPECT_EQ(floatToFixed824(0.5f), 0x800000);
    // A percentage from a length of 0 must neither be undefined nor wrap.
    EXPECT_EQ(floatToFixed824(std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(floatToFixed824(-std::numeric_limits<float>::infinity()), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(floatToFixed824(std::nanf("")), 0);
    EXPECT_EQ(doubleToFixed824(1.0), 0x1000000);
    EXPECT_EQ(floatToFixed1616(2.25f), 0x24000);
    EXPECT_FLOAT_EQ(fixed824ToFloat(0x1000000), 1.0f);
    EXPECT_FLOAT_EQ(fixed1616ToFloat(0x8000), 0.5f);
    EXPECT_EQ(fixedIntegerPart(0x64000000), 100);
}

TEST(RuntimePiece, ValuesAreClampedToTheirParameters) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Piece piece(nullptr, firstInstance(doc, kPieceTypePiece));
    EXPECT_EQ(piece.runtimeKind(), 1);
    EXPECT_DOUBLE_EQ(piece.effectiveTempo, 60.0);
    EXPECT_EQ(piece.tempo, 60);

    auto set = [&](int id, const char* text) {
        Ombrile_File_ParameterInstance* v = valueOf(doc, kPieceTypePiece, id);
        v->setValue(text);
        piece.apply(v);
    };
    set(11, "0");
    set(10, "120");
    EXPECT_EQ(piece.unitsPerMinute, 115200);
    EXPECT_DOUBLE_EQ(piece.effectiveTempo, 120.0);

    struct Case {
        int id;
        const char* text;
        const int32_t* field;
        int32_t want;
    } cases[] = {
        {10, "0", &piece.tempo, 1},  // a tempo of 0 would divide by zero when events are timed
        {10, "-40", &piece.tempo, 1},
        {10, "99999", &piece.tempo, 400},
        {11, "-3", &piece.tempoRange, 0},
        {15, "0", &piece.pieceLength, 1},  // a length of 0 would make an infinite percentage
        {15, "40000", &piece.pieceLength, 32000},
        {16, "-1", &piece.pieceLengthRange, 0},
        {17, "50", &piece.pieceGap, 10},
        {18, "21", &piece.pieceGapRange, 20},
        {71, "500", &piece.tempoEnvelopeRange, 400},
        {15, "180", &piece.pieceLength, 180},
    };
    for (const Case& c : cases) {
        set(11, "0");
        set(c.id, c.text);
        EXPECT_EQ(*c.field, c.want) << c.id << " " << c.text;
        EXPECT_GE(piece.unitsPerMinute, 960) << c.id << " " << c.text;
    }
    set(10, "0");
    EXPECT_EQ(piece.unitsPerMinute, 960);

    set(14, "6:8");
    EXPECT_EQ(piece.barTicks(), 120);
    set(19, "F#");
    EXPECT_EQ(piece.root, 66);
    set(73, "yes");
    EXPECT_EQ(piece.tempoChange, 1);
    set(73, "No");
    EXPECT_EQ(piece.tempoChange, 0);
    set(324, "Bars");
    EXPECT_EQ(piece.lengthInBars, 1);
    set(324, "Seconds");
    EXPECT_EQ(piece.lengthInBars, 0);
    set(72, "0-100%=0");
    EXPECT_EQ(piece.tempoEnvelope, valueOf(doc, kPieceTypePiece, 72)->getEnvelope());
    set(25, "?");  // no composer to look rules up in
    EXPECT_EQ(piece.nextNoteRule, nullptr);
}

// Runtime objects read a value's envelope points where the value keeps them: a point edited while the piece
// plays (by a script or an editor) is heard at once, the default's points included.
TEST(RuntimePiece, EditedEnvelopePointsAreHeardInPlace) {
    Ombrile_File doc(nullptr, nullptr, 0);
    Piece piece(nullptr, firstInstance(doc, kPieceTypePiece));
    Ombrile_File_ParameterInstance* tempo = valueOf(doc, kPieceTypePiece, 72);
    piece.apply(tempo);
    ASSERT_EQ(piece.tempoEnvelope, tempo->getEnvelope());
    tempo->setEnvelopeValueAt(40, 99);
    EXPECT_EQ(piece.tempoEnvelope[40], 99 * 65536);
}

TEST(RuntimePiece, TempoRangeDrawsWithinTheRange) {
    Ombrile_File doc(nullptr, nullptr, 0);  // default Tempo 40, Tempo Range 40
    Piece piece(nullptr, firstInstance(doc, kPieceTypePiece));
    bool low = false, high = false;
    for (int i = 0; i < 400; ++i) {
        piece.apply(valueOf(doc, kPieceTypePiece, 10));
        piece.apply(valueOf(doc, kPieceTypePiece, 11));
        ASSERT_GE(piece.effectiveTempo, 40.0);
        ASSERT_LE(piece.effectiveTempo, 80.0);
        ASSERT_EQ(piece.unitsPerMinute, static_cast<int64_t>(piece.effectiveTempo * 960));
        low |= piece.effectiveTempo < 50.0;
        high |= piece.effectiveTempo > 70.0;
    }
    EXPECT_TRUE(low && high);
}

TEST(RuntimeRules, ValuesReachBoundRulesThroughTheTable) {
    installPieceApplyHandlers();
    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* scale = firstInstance(doc, kPieceTypeScaleRule);
    Ombrile_File_ObjectInstance* pieceInstance = firstInstance(doc, kPieceTypePiece);
    auto* rule = new SRule(scale);
    auto* piece = new Piece(nullptr, pieceInstance);
    EXPECT_EQ(rule->runtimeKind(), 0);
    EXPECT_EQ(rule->ruleKind(), kPieceTypeScaleRule);
    scale->setRuntimeObject(rule);
    pieceInstance->setRuntimeObject(piece);

    Ombrile_File_ParameterInstance* value = scale->parameterInstanceById(7);
    value->setValue("0 127 64");
    ASSERT_EQ(rule->values, value->getNumbers());
    EXPECT_EQ(rule->count, 12);
    EXPECT_EQ(rule->weight(0), 0);
    EXPECT_EQ(rule->weight(1), 0x1000000);
    EXPECT_EQ(rule->weight(12), 0);
    EXPECT_EQ(rule->weight(-1), 0);

    rule->setRuleValue(2, 0.25);
    EXPECT_EQ(value->getNumbers()[2], 0x400000);
    rule->setRuleValue(12, 0.5);  // outside: nothing
    rule->setRuleValue(-1, 0.5);
    EXPECT_EQ(value->getNumbers()[0], 0);

    // The piece handler takes piece rows only; a rule row sent to the piece changes nothing.
    applyPieceParameter(piece, value);
    applyRuleParameter(piece, value);
    pieceInstance->parameterInstanceById(10)->setValue("0");
    EXPECT_EQ(piece->tempo, 1);

    scale->setRuntimeObject(nullptr);
    pieceInstance->setRuntimeObject(nullptr);
    ObRuntimeClass::destroy(rule);
    ObRuntimeClass::destroy(piece);
}

// A stand-in for the Lua bridge that records what reaches it.
struct BridgeLog {
    std::vector<std::string> calls;
} bridgeLog;

class Probe : public ObRuntimeClass {
public:
    using ObRuntimeClass::ObRuntimeClass;
    int runtimeKind() const override { return kind; }
    int kind = 2;
};

TEST(RuntimeScripts, StopHookRunsWhileTheObjectIsWholeAndOnlyOnce) {
    ObScriptBridge bridge;
    bridge.ensureEngine = [](ObRuntimeClass*, Ombrile_File*) {
        bridgeLog.calls.push_back("ensure");
        return reinterpret_cast<QvLuaEngine*>(&bridgeLog);
    };
    bridge.installTrigger = [](ObRuntimeClass* o, Ombrile_File* d, Ombrile_File_ParameterInstance*, const char* name,
                               int hook, bool runNow) {
        o->ensureLuaEngine(d);
        bridgeLog.calls.push_back(std::string("install ") + name + (runNow ? " now" : ""));
        if (!runNow) o->hookSlot(hook).installed = 1;
        return 0;
    };
    bridge.callHook = [](ObRuntimeClass* o, int hook, const int* args, int count) {
        // A dynamic call on the object: it would be a pure virtual call if made from the destructor.
        std::string s = std::string(obHookName(hook)) + " kind " + std::to_string(o->runtimeKind());
        for (int i = 0; i < count; ++i) s += " " + std::to_string(args[i]);
        bridgeLog.calls.push_back(s);
    };
    bridge.closeEngine = [](ObRuntimeClass*) { bridgeLog.calls.push_back("close"); };
    setObScriptBridge(bridge);

    Ombrile_File doc(nullptr, nullptr, 0);
    Ombrile_File_ObjectInstance* voice = firstInstance(doc, kPieceTypeVoice);
    PlayingFile file(&doc);
    auto* probe = new Probe(voice, &file);
    EXPECT_EQ(probe->getPlayingFile(), &file);
    EXPECT_EQ(probe->getDocument(), &doc);

    // An empty script installs nothing and never reaches the bridge.
    Ombrile_File_ParameterInstance* stopScript = voice->parameterInstanceById(321);
    EXPECT_EQ(probe->installTrigger(&doc, stopScript, "ob_trigger_stop", kObHookStop, false), 0);
    EXPECT_TRUE(bridgeLog.calls.empty());

    stopScript->setValue("function ob_trigger_stop() end");
    probe->installTrigger(&doc, stopScript, "ob_trigger_stop", kObHookStop, false);
    Ombrile_File_ParameterInstance* barScript = voice->parameterInstanceById(316);
    barScript->setValue("function ob_trigger_bar(b) end");
    probe->installTrigger(&doc, barScript, "ob_trigger_bar", kObHookBar, false);
    probe->installTrigger(&doc, barScript, "ob_trigger_bar", 7, false);  // no such slot
    probe->hookSlot(kObHookMidiInNote).installed = 1;
    file.getMidiInNoteListeners().append(probe);

    probe->callBarHook(3);
    probe->callMidiInNoteHook(true, 2, 60, 100);
    probe->callMidiInCcHook(1, 7, 100);  // not installed
    ObRuntimeClass::destroy(probe);
    EXPECT_EQ(file.getMidiInNoteListeners().count(), 0);

    const std::vector<std::string> want = {
        "ensure",
        "install ob_trigger_stop",
        "install ob_trigger_bar",
        "ob_trigger_bar kind 2 3",
        "ob_trigger_midiin_note kind 2 1 2 60 100",
        "ob_trigger_stop kind 2",
        "close",
    };
    EXPECT_EQ(bridgeLog.calls, want);

    // After shutdown no hook runs, and a second shutdown is a no-op.
    bridgeLog.calls.clear();
    Probe other(voice, &file);
    other.ensureLuaEngine(&doc);
    other.hookSlot(kObHookStop).installed = 1;
    other.hookSlot(kObHookBar).installed = 1;
    other.shutdown();
    other.shutdown();
    other.callBarHook(1);
    EXPECT_FALSE(other.hasHook(kObHookBar));
    EXPECT_EQ(bridgeLog.calls, (std::vector<std::string>{"ensure", "ob_trigger_stop kind 2"}));
    setObScriptBridge(ObScriptBridge{});
}

}  // namespace
