// Every unit's parameter description (info 5) row by row as the unit's own table gives it: the three values in
// the table's order, which for the level rows and for all of the delay's rows leads with the default.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/fx/EffectFixture.h"

namespace {

struct Row {
    int32_t id;
    int32_t modulation;
    std::string name;
    int32_t kind;  // 0: the values are plain integers, 1: 8.24
    double first, second, third;
};

struct DescribedUnit {
    const char* path;
    std::vector<Row> rows;  // none: the unit answers no description
};

std::vector<Row> levelRows() {
    return {{0, 1041, "Dry Level", 1, 0, 0, 1}, {1, 1040, "Wet Level", 1, 1, 0, 1}};
}

std::vector<Row> oscillatorRows() {
    return {{1284, 1290, "Square Ratio", 1, 0, 100, 50}, {1028, 1029, "Frequency", 1, 0, 5, 0.4},
            {1281, 1292, "Amplitude", 1, 0, 1, 1},       {1283, 1293, "Up/Down Ratio", 1, 0, 100, 50},
            {1285, 1294, "Slant Ratio", 1, 0, 100, 50},  {1288, 1295, "Minimum", 1, -1, 1, -1},
            {1289, 1296, "Maximum", 1, -1, 1, 1},        {1026, 1027, "Portamento", 1, 0, 100, 50}};
}

std::vector<Row> envelopeRows() {
    std::vector<Row> rows;
    const std::pair<int32_t, const char*> named[] = {{1040, "Delay"}, {1042, "Attack"},  {1044, "Hold"},
                                                     {1046, "Decay"}, {1052, "Release"}, {1056, "Sustain Percent"}};
    for (const auto& [id, name] : named) rows.push_back({id, id + 1, name, 0, 0, 1000, 10});
    return rows;
}

std::vector<Row> drumRows() {
    const char* names[24] = {"F Att Level", "F Attack", "F Decay",  "F Delay", "F EMod",   "F Freq",
                             "F Q",         "F Rate",   "A Level1", "Attack1", "Decay1",   "Delay1",
                             "Env Mod1",    "Freq1",    "Osc Mod1", "Rate1",   "A Level2", "Attack2",
                             "Decay2",      "Delay2",   "Env Mod2", "Freq2",   "Osc Mod2", "Rate2"};
    std::vector<Row> rows;
    for (int i = 0; i < 24; ++i) {
        const int32_t id = i < 8 ? 1281 + i : 1291 + (i - 8);
        rows.push_back({id, 1307 + i, names[i], 1, 0, i < 2 ? 0.0 : 1.0, 1});
    }
    return rows;
}

std::vector<Row> particleRows() {
    const std::pair<int32_t, const char*> named[] = {{1280, "Frequency"}, {1281, "Harmonics"}, {1282, "Velocity"},
                                                     {1283, "Amplitude"}, {1284, "Attack"},    {1285, "Sustain"},
                                                     {1286, "Decay"},     {1287, "Pause"},     {1291, "Elements"}};
    std::vector<Row> rows;
    for (size_t i = 0; i < std::size(named); ++i)
        rows.push_back({named[i].first, static_cast<int32_t>(1293 + i), named[i].second, 1, 0, 1, 1});
    return rows;
}

std::vector<DescribedUnit> describedUnits() {
    const std::vector<Row> amplifier = {{1024, 1025, "Scale", 1, 0, 10, 1}, {1027, 1028, "Pan", 1, -1, 2, 0}};
    std::vector<Row> filter = levelRows();
    filter.push_back({1025, 1050, "Cutoff", 1, 0, 1, 0});
    filter.push_back({1026, 1051, "Q (Resonance)", 1, 0, 1, 0});
    return {
        {"amplifier", amplifier},
        {"c/amplifier", amplifier},
        {"filter", filter},
        {"distortion",
         {{1024, 1027, "Cutoff X", 1, 0.125, 0.875, 0.2},
          {1025, 1028, "Cutoff Y", 1, 0.125, 0.875, 0.8},
          {1026, 1029, "Cutoff Max Relative", 1, 0, 1, 0.75}}},
        {"overdrive", {{1024, 1027, "Gain", 1, 0, 100, 50}}},
        // Default, minimum, maximum in every row. The decay's range starts at 0 where the table gives 1.0, which
        // would leave its default of 0.6 below the range.
        {"delay",
         {{1024, 1040, "Number of Taps", 0, 4, 1, 4},
          {1025, 0, "Delay Time Multiplier", 0, 9, 0, 10},
          {1026, 0, "Delay Time Fine", 1, 1, 1, 2},
          {0, 1042, "Dry Level", 1, 0, 0, 1},
          {1, 1041, "Wet Level", 1, 1, 0, 1},
          {1027, 1043, "Decay", 1, 0.6, 0, 1},
          {1028, 1044, "Ping Pong Frequency", 1, 0.25, 0, 0.5},
          {1029, 1045, "Ping Pong Phase", 1, 0.5, 0, 1}}},
        {"chorus", levelRows()},
        {"reverb", levelRows()},
        {"fastreverb", levelRows()},
        {"c/envelope", envelopeRows()},
        {"c/lfo", oscillatorRows()},
        {"tg/osc", oscillatorRows()},
        {"tg/dsynth", drumRows()},
        {"tg/particle", particleRows()},
        {"tg", {{1028, 1029, "Frequency", 1, 0, 5, 0.4}, {1026, 1027, "Portamento", 1, 0, 100, 50}}},
        {"compressor", {}},
        {"equaliser", {}},
        {"c/random", {}},
    };
}

int32_t stored(int32_t kind, double v) {
    return static_cast<int32_t>(kind == 0 ? v : std::llround(v * kOne));
}

TEST(ParameterDescriptions, EveryUnitsRowsStandAsItsTableGivesThem) {
    int described = 0;
    for (const DescribedUnit& u : describedUnits()) {
        SCOPED_TRACE(u.path);
        Effect<QssFxP> unit(u.path);
        ASSERT_NE(unit.unit, nullptr);
        const QssFxParamInfoList* list = describe(unit.unit);
        if (u.rows.empty()) {
            EXPECT_EQ(list, nullptr);
            continue;
        }
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->entrySize, 32);
        ASSERT_EQ(list->count, static_cast<int32_t>(u.rows.size()));
        for (size_t i = 0; i < u.rows.size(); ++i) {
            const Row& r = u.rows[i];
            const QssFxParamInfo& e = list->entries[i];
            SCOPED_TRACE(r.name);
            EXPECT_EQ(e.id, r.id);
            EXPECT_EQ(e.modulationId, r.modulation);
            EXPECT_EQ(e.name, r.name);
            EXPECT_EQ(e.kind, r.kind);
            EXPECT_EQ(
                (std::vector<int32_t>{e.first, e.second, e.third}),
                (std::vector<int32_t>{stored(r.kind, r.first), stored(r.kind, r.second), stored(r.kind, r.third)}));
        }
        ++described;
    }
    EXPECT_EQ(described, 15);
}

}  // namespace
