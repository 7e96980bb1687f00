#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "editors/EffectsLineTable.h"
#include "editors/FxmText.h"
#include "editors/FxmsLineTable.h"

namespace {

// The three elements of an LFO driving a filter, and a junction of the input and the filter.
const std::string kExampleUnits =
    "<unit t=\"c/lfo\" r=\"c\"/>"
    "<unit t=\"filter\" p=\"1025=1200\" c=\"1#1025,.5\"/>"
    "<unit t=\"j\" i=\"0,1.;2,.75\"/>";
const std::string kExample = "<fxm>" + kExampleUnits + "</fxm>\n";

constexpr int32_t kOne = 1 << 24;

FxmEditorNode node(const char* type) {
    FxmEditorNode n;
    n.type = type;
    n.controller = fxmTypeIsController(type) ? 1 : 0;
    return n;
}

FxmEditorInput input(int32_t source, int32_t level) {
    FxmEditorInput in;
    in.source = source;
    in.gain = level;
    return in;
}

FxmEditorConnection connection(int32_t source, int32_t parameter, int32_t scale) {
    FxmEditorConnection c;
    c.source = source;
    c.parameter = parameter;
    c.scale = scale;
    return c;
}

FxmNodeList exampleNodes() {
    FxmNodeList nodes{node("c/lfo"), node("filter"), node("j")};
    nodes[1].hasParameterText = true;
    nodes[1].parameterText = "1025=1200";
    nodes[1].connections = {connection(1, 1025, kOne / 2)};
    nodes[2].inputs = {input(0, kOne), input(2, kOne / 4 * 3)};
    return nodes;
}

FxmNodeList readNodes(const std::string& text) {
    FxmNodeList nodes;
    EXPECT_EQ(readFxmNodes(text.c_str(), static_cast<int>(text.size()), nullptr, nodes), 0);
    return nodes;
}

std::string written(const FxmNodeList& nodes) {
    char* text = writeFxmText(nodes);
    EXPECT_NE(text, nullptr);
    std::string out = text ? text : "";
    qvFree(text);
    return out;
}

bool networkBuilds(const std::string& text) {
    return fxmNetworkBuilds(text.data(), static_cast<int>(text.size()), nullptr);
}

void expectSameNodes(const FxmNodeList& a, const FxmNodeList& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t n = 0; n < a.size(); ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_STREQ(a[n].type.c_str(), b[n].type.c_str());
        EXPECT_EQ(a[n].hasParameterText, b[n].hasParameterText);
        EXPECT_STREQ(a[n].parameterText.c_str(), b[n].parameterText.c_str());
        EXPECT_EQ(a[n].controller, b[n].controller);
        ASSERT_EQ(a[n].inputs.size(), b[n].inputs.size());
        for (size_t k = 0; k < a[n].inputs.size(); ++k) {
            EXPECT_EQ(a[n].inputs[k].source, b[n].inputs[k].source);
            EXPECT_EQ(a[n].inputs[k].gain, b[n].inputs[k].gain);
        }
        ASSERT_EQ(a[n].connections.size(), b[n].connections.size());
        for (size_t k = 0; k < a[n].connections.size(); ++k) {
            EXPECT_EQ(a[n].connections[k].source, b[n].connections[k].source);
            EXPECT_EQ(a[n].connections[k].parameter, b[n].connections[k].parameter);
            EXPECT_EQ(a[n].connections[k].scale, b[n].connections[k].scale);
        }
    }
}

TEST(FxmWriter, WritesTheCanonicalForm) {
    EXPECT_EQ(written({}), "<fxm></fxm>\n");

    FxmNodeList params{node("reverb"), node(""), node("chorus")};
    params[0].hasParameterText = true;  // empty, but present
    // A node without a type is left out.
    EXPECT_EQ(written(params), "<fxm><unit t=\"reverb\" p=\"\"/><unit t=\"chorus\"/></fxm>\n");
    // The empty text survives the network as well, so it is written again.
    EXPECT_EQ(written(readNodes(written(params))), written(params));

    const std::pair<int32_t, const char*> levels[] = {
        {0, "0."}, {kOne, "1."}, {2 * kOne, "2."}, {kOne / 2, ".5"}, {-kOne, "-1."}, {-kOne / 2, "-0.5"},
        {kOne + kOne / 2, "1.5"}, {3 * kOne, "3."}, {6711, "0."},
    };
    for (const auto& [level, text] : levels) {
        SCOPED_TRACE(text);
        FxmNodeList nodes{node("j")};
        nodes[0].inputs = {input(0, level)};
        EXPECT_EQ(written(nodes), std::string("<fxm><unit t=\"j\" i=\"0,") + text + "\"/></fxm>\n");
    }
}

TEST(FxmWriter, TheExampleIsWrittenExactlyAndReadsBackIntoTheSameNodes) {
    const FxmNodeList nodes = exampleNodes();
    EXPECT_EQ(written(nodes), kExample);
    const FxmNodeList back = readNodes(kExample);
    expectSameNodes(back, nodes);
    for (size_t n = 0; n < back.size(); ++n) EXPECT_EQ(back[n].unitNumber, static_cast<int32_t>(n + 1));
    // The rows the network reports carry their full size and their node twice, as live edits need them.
    EXPECT_EQ(back[2].inputs[1].size, static_cast<int32_t>(sizeof(FxmEditorInput)));
    EXPECT_EQ(back[2].inputs[1].junction, 3);
    EXPECT_EQ(back[1].connections[0].target, 2);
}

TEST(FxmWriter, LevelsReadBackWithinAThousandthAndEighthsExactly) {
    int eighths = 0, others = 0;
    for (int32_t level = -2 * kOne; level <= 2 * kOne; level += 0x1234B) {
        for (int32_t value : {level, level - level % (kOne / 8)}) {
            FxmNodeList nodes{node("c/lfo"), node("filter"), node("j")};
            nodes[1].connections = {connection(1, 1025, value)};
            nodes[2].inputs = {input(2, value)};
            const FxmNodeList back = readNodes(written(nodes));
            ASSERT_EQ(back.size(), 3u);
            ASSERT_EQ(back[1].connections.size(), 1u);
            ASSERT_EQ(back[2].inputs.size(), 1u);
            if (value % (kOne / 8) == 0) {
                ++eighths;
                EXPECT_EQ(back[1].connections[0].scale, value);
                EXPECT_EQ(back[2].inputs[0].gain, value);
            } else {
                ++others;
                EXPECT_LE(std::abs(back[1].connections[0].scale - value) / double(kOne), 0.001) << value;
                EXPECT_LE(std::abs(back[2].inputs[0].gain - value) / double(kOne), 0.001) << value;
            }
        }
    }
    EXPECT_GT(eighths, 50);
    EXPECT_GT(others, 50);
}

TEST(FxmReader, FollowsTheRulesOfTheText) {
    // Each text either reads as the example does, or does not read from its bad element on, whether that
    // element comes first or after the example's.
    const std::string bad[] = {
        "<unit t=\"j/c\" i=\"0,1.\"/>",                                      // node 0 into a controller junction
        "<unit t=\"reverb\"/><unit t=\"filter\" c=\"1#1025,1.\"/>",           // a connection from an audio node
        kExampleUnits + "<unit t=\"filter\" c=\"2#1025,1.\"/>",                // the same, from the example's filter
        kExampleUnits + "<unit t=\"j/c\" i=\"0,1.\"/>",
        "<unit t=\"filter\" i=\"0,1.\"/>",                                   // inputs on a filter
        kExampleUnits + "<unit t=\"filter\" i=\"3,1.\"/>",
    };
    const struct {
        const char* why;
        std::string text;
    } readsAsTheExample[] = {
        {"capitals",
         "<FXM><UNIT T=\"C/LFO\" R=\"C\"/><UNIT T=\"FILTER\" P=\"1025=1200\" C=\"1#1025,.5\"/>"
         "<UNIT T=\"J\" I=\"0,1.;2,.75\"/></FXM>\n"},
        {"no fxm tags", kExampleUnits},
        {"no final line feed", "<fxm>" + kExampleUnits + "</fxm>"},
        {"blanks and line breaks",
         "<fxm>\n  <unit t=\"c/lfo\" r=\"c\"/>\r\n\t<unit t=\"filter\" p=\"1025=1200\" c=\"1#1025,.5\"/>  \n"
         "  <unit t=\"j\" i=\"0,1.;2,.75\"/>\n</fxm>\n\n"},
    };
    for (const auto& c : readsAsTheExample) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(networkBuilds(c.text));
        const FxmNodeList nodes = readNodes(c.text);
        expectSameNodes(nodes, exampleNodes());
        EXPECT_EQ(written(nodes), kExample);
    }
    // Capitals in a parameter text read back in lower case.
    EXPECT_STREQ(readNodes("<unit t=\"Filter\" p=\"1025=ABC\"/>")[0].parameterText.c_str(), "1025=abc");

    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(networkBuilds(text));
        // The editor then opens on the empty network.
        FxmNodeList nodes = exampleNodes();
        EXPECT_EQ(readFxmNodes(text.c_str(), static_cast<int>(text.size()), nullptr, nodes), 0);
        EXPECT_TRUE(nodes.empty());
    }
}

// ---- network sets ----

const char* kFilterNet = "<fxm><unit t=\"filter\"/></fxm>";
const char* kToneNet = "<fxm><unit t=\"tg/osc\"/><unit t=\"amplifier\"/></fxm>";

struct Line {
    int line;
    int polyphony;
    const char* network;  // null: none
};

FxmsLineTable fxmsTable(std::initializer_list<Line> lines) {
    FxmsLineTable table;
    for (const Line& l : lines) {
        table.lines[l.line].polyphony = l.polyphony;
        table.lines[l.line].networkText = l.network;
    }
    return table;
}

void expectFxmsTable(const FxmsLineTable& table, std::initializer_list<Line> lines) {
    const FxmsLineTable expected = fxmsTable(lines);
    for (int line = 0; line < FxmsLineTable::kLines; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(table.lines[line].polyphony, expected.lines[line].polyphony);
        EXPECT_STREQ(table.lines[line].networkText.c_str(), expected.lines[line].networkText.c_str());
        EXPECT_EQ(table.lines[line].networkLength(), expected.lines[line].networkLength());
    }
}

TEST(FxmsLineTable, ReadsAWholeSet) {
    const FxmsLineTable before = fxmsTable({{1, 3, kFilterNet}, {9, 2, kToneNet}});
    const struct {
        const char* why;
        std::string text;
        int result;
        std::initializer_list<Line> after;  // ignored when the table must stay as it was
    } cases[] = {
        {"no block", "<fxm><unit t=\"filter\"/></fxm>", 0, {}},
        {"upper-case tags", "<FXMS L=\"2\" P=\"3\"><FXM><UNIT T=\"filter\"/></FXM></FXMS>", 0,
         {{2, 3, "<FXM><UNIT T=\"filter\"/></FXM>"}}},
        {"polyphony 0", std::string("<fxms l=\"4\" p=\"0\">") + kFilterNet + "</fxms>", 0, {}},
        {"no network", "<fxms l=\"6\" p=\"2\"></fxms>", 0, {{6, 2, nullptr}}},
        {"two lines, text around",
         std::string("x<fxms l=\"7\" p=\"1\">") + kToneNet + "</fxms> y <fxms l=\"3\" p=\"4\">" + kFilterNet +
             "</fxms>z",
         0, {{3, 4, kFilterNet}, {7, 1, kToneNet}}},
        {"a later block of the line wins",
         std::string("<fxms l=\"3\" p=\"4\">") + kFilterNet + "</fxms><fxms l=\"3\" p=\"2\"></fxms>", 0, {{3, 2, nullptr}}},
        {"a network that does not build",
         "<fxms l=\"5\" p=\"4\"><fxm><unit t=\"filter\" i=\"0,1.\"/></fxm></fxms>", 0, {}},
        {"line 16 and -1", std::string("<fxms l=\"16\" p=\"4\">") + kFilterNet + "</fxms><fxms l=\"-1\" p=\"4\">" +
             kFilterNet + "</fxms><fxms l=\"15\" p=\"1\">" + kFilterNet + "</fxms>",
         0, {{15, 1, kFilterNet}}},
        {"no closing tag", std::string("<fxms l=\"3\" p=\"4\">") + kFilterNet, QV_ERROR, {}},
        {"no closing tag on the second block",
         std::string("<fxms l=\"3\" p=\"4\">") + kFilterNet + "</fxms><fxms l=\"4\" p=\"1\">", QV_ERROR, {}},
        {"no line", std::string("<fxms p=\"4\">") + kFilterNet + "</fxms>", QV_ERROR, {}},
        {"network not closed in its block", "<fxms l=\"3\" p=\"4\"><fxm><unit t=\"filter\"/></fxms></fxm>",
         QV_ERROR, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FxmsLineTable table = before;
        EXPECT_EQ(readFxmsSet(table, c.text.c_str(), static_cast<int>(c.text.size()), nullptr), c.result);
        if (c.result == 0) {
            expectFxmsTable(table, c.after);
            // What was read is written and reads again into the same table.
            QvString text;
            writeFxmsSet(table, text);
            FxmsLineTable again = before;
            ASSERT_EQ(readFxmsSet(again, text.c_str(), text.length(), nullptr), 0);
            for (int line = 0; line < FxmsLineTable::kLines; ++line)
                if (table.lines[line].networkLength() == 0) table.lines[line].polyphony = 0;
            for (int line = 0; line < FxmsLineTable::kLines; ++line) {
                EXPECT_EQ(again.lines[line].polyphony, table.lines[line].polyphony);
                EXPECT_STREQ(again.lines[line].networkText.c_str(), table.lines[line].networkText.c_str());
            }
        } else {
            expectFxmsTable(table, {{1, 3, kFilterNet}, {9, 2, kToneNet}});
        }
    }
    FxmsLineTable table = before;
    EXPECT_EQ(readFxmsSet(table, nullptr, 5, nullptr), 0);
    expectFxmsTable(table, {{1, 3, kFilterNet}, {9, 2, kToneNet}});
    EXPECT_EQ(readFxmsSet(table, "", 0, nullptr), 0);
    expectFxmsTable(table, {});
}

TEST(FxmsLineTable, WritesTheSetAndTheBlockOfOneLine) {
    QvString text("left over");
    writeFxmsSet(fxmsTable({{7, 1, kToneNet}, {3, 4, kFilterNet}, {5, 2, nullptr}, {9, 0, kFilterNet}}), text);
    EXPECT_EQ(std::string(text.c_str()), std::string("<fxms l=\"3\" p=\"4\">") + kFilterNet +
                                             "</fxms><fxms l=\"7\" p=\"1\">" + kToneNet + "</fxms>");
    writeFxmsSet(FxmsLineTable(), text);
    EXPECT_TRUE(text.isEmpty());
    EXPECT_STREQ(fxmsLineBlock(5, 2, nullptr).c_str(), "<fxms l=\"5\" p=\"2\"></fxms>");
    EXPECT_EQ(std::string(fxmsLineBlock(12, 3, kFilterNet).c_str()),
              std::string("<fxms l=\"12\" p=\"3\">") + kFilterNet + "</fxms>");
}

// ---- effect lines ----

void expectEffects(const EffectsLineTable& table, std::initializer_list<std::pair<int, const char*>> entries) {
    EffectsLineTable expected;
    for (const auto& [entry, text] : entries) expected.entries[entry] = text;
    for (int entry = 0; entry < EffectsLineTable::kEntries; ++entry) {
        SCOPED_TRACE(entry);
        EXPECT_STREQ(table.entries[entry].c_str(), expected.entries[entry].c_str());
    }
}

TEST(EffectsLineTable, ReadsAWholeSet) {
    EffectsLineTable before;
    before.entries[0] = kFilterNet;
    before.entries[4] = kToneNet;
    const std::string master = kFilterNet;
    const std::string line = std::string("<fxline line=\"2\">") + kToneNet + "</fxline>";
    const struct {
        const char* why;
        std::string text;
        int result;
        bool unchanged;
        std::initializer_list<std::pair<int, const char*>> after;
    } cases[] = {
        {"no effects tag", master, 0, true, {}},
        {"master and a line", "<effects a=\"1\">" + master + line + "</effects>", 0, false, {{0, kFilterNet}, {3, kToneNet}}},
        {"master after the first line", "<effects a=\"1\">" + line + master + "</effects>", 0, false, {{3, kToneNet}}},
        {"line 15", std::string("<EFFECTS><FXLINE LINE=\"15\">") + kFilterNet + "</FXLINE></EFFECTS>", 0, false,
         {{16, kFilterNet}}},
        {"a line without a network", "<effects><fxline line=\"3\"></fxline></effects>", 0, false, {}},
        {"a network that does not build",
         "<effects a=\"1\"><fxm><unit t=\"reverb\" i=\"0,1.\"/></fxm>" + line + "</effects>", 0, false, {{3, kToneNet}}},
        {"line 16", std::string("<effects><fxline line=\"16\">") + kFilterNet + "</fxline></effects>", QV_ERROR, true, {}},
        {"line -1", std::string("<effects><fxline line=\"-1\">") + kFilterNet + "</fxline></effects>", QV_ERROR, true, {}},
        {"no closing tag", "<effects a=\"1\">" + master, QV_ERROR, true, {}},
        {"line not closed", "<effects a=\"1\"><fxline line=\"2\">" + master + "</effects>", QV_ERROR, true, {}},
        {"master not closed", "<effects a=\"1\"><fxm><unit t=\"filter\"/></effects></fxm>", QV_ERROR, true, {}},
        {"master closed only inside a line", "<effects><fxm><unit t=\"filter\"/>" + line + "</effects>", QV_ERROR, true, {}},
        {"a line's network closed only in the next line",
         "<effects><fxline line=\"1\"><fxm><unit t=\"filter\"/></fxline>" + line + "</effects>", QV_ERROR, true, {}},
        {"a line's number only in the next line", "<effects><fxline></fxline>" + line + "</effects>", QV_ERROR, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EffectsLineTable table = before;
        EXPECT_EQ(readEffectsSet(table, c.text.c_str(), static_cast<int>(c.text.size()), nullptr), c.result);
        if (c.unchanged) {
            expectEffects(table, {{0, kFilterNet}, {4, kToneNet}});
            continue;
        }
        expectEffects(table, c.after);
        QvString text;
        writeEffectsSet(table, text);
        EffectsLineTable again;
        ASSERT_EQ(readEffectsSet(again, text.c_str(), text.length(), nullptr), 0);
        for (int entry = 0; entry < EffectsLineTable::kEntries; ++entry)
            EXPECT_STREQ(again.entries[entry].c_str(), table.entries[entry].c_str());
    }
    EffectsLineTable table = before;
    EXPECT_EQ(readEffectsSet(table, nullptr, 10, nullptr), 0);
    expectEffects(table, {{0, kFilterNet}, {4, kToneNet}});
}

TEST(EffectsLineTable, WritesTheWholeSet) {
    EffectsLineTable table;
    QvString text("left over");
    writeEffectsSet(table, text);
    EXPECT_STREQ(text.c_str(), "<effects a=\"1\"></effects>");
    table.entries[0] = kFilterNet;
    writeEffectsSet(table, text);
    EXPECT_EQ(std::string(text.c_str()), std::string("<effects a=\"1\">") + kFilterNet + "</effects>");
    table.entries[16] = kToneNet;
    table.entries[1] = kFilterNet;
    writeEffectsSet(table, text);
    EXPECT_EQ(std::string(text.c_str()), std::string("<effects a=\"1\">") + kFilterNet + "<fxline line=\"0\">" +
                                             kFilterNet + "</fxline><fxline line=\"15\">" + kToneNet +
                                             "</fxline></effects>");
}

}  // namespace
