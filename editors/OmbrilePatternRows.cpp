#include "editors/OmbrilePatternRows.h"

#include <cstring>
#include <utility>

#include "base/QvRandom.h"
#include "composer/NPattern.h"

std::vector<std::string> ombrilePatternRows(const char* value) {
    std::vector<std::string> rows;
    NPattern pattern;
    pattern.parse(value ? value : "");
    QvString text;
    for (int i = 0; pattern.sequenceText(i, text); ++i) rows.emplace_back(text.c_str());
    for (int i = 0; pattern.groupText(i, text); ++i) rows.emplace_back(text.c_str());
    if (rows.empty()) rows.emplace_back(kOmbrileRestBar);
    return rows;
}

std::string ombrileJoinPatternRows(const std::vector<std::string>& rows) {
    std::string joined;
    for (const std::string& row : rows) joined += row;
    return joined;
}

bool ombrilePatternValid(const std::string& value) {
    NPattern pattern;
    return pattern.parse(value.c_str());
}

namespace {

int pitch(QvRandom& random) {
    return random.nextBelow(12) + 1;
}

// One step " <duration> <note>", appended piece by piece: GCC's release build warns of an overlapping copy for
// a literal + string.
void appendStep(std::string& bar, int duration, int note) {
    bar += ' ';
    bar += std::to_string(duration);
    bar += ' ';
    bar += std::to_string(note);
}

std::string evenBar(QvRandom& random, int duration, int notes) {
    std::string bar = "<100 B";
    for (int i = 0; i < notes; ++i) appendStep(bar, duration, pitch(random));
    bar += '>';
    return bar;
}

}  // namespace

std::string makeRandomCrotchetBar(QvRandom& random) { return evenBar(random, 60, 4); }
std::string makeRandomQuaverBar(QvRandom& random) { return evenBar(random, 30, 8); }
std::string makeRandomTripletBar(QvRandom& random) { return evenBar(random, 20, 12); }
std::string makeRandomSemiquaverBar(QvRandom& random) { return evenBar(random, 15, 16); }

std::string makeRandomSyncopatedBar(QvRandom& random) {
    static const int kDurations[] = {60, 30, 15, 20};
    std::string bar = "<100 B";
    int left = 240;
    while (left > 14) {
        int duration = kDurations[random.nextBelow(4)];
        if (duration > left) duration = left;
        // Four in five steps are notes, the rest rests.
        const int note = random.nextBelow(100) > 19 ? pitch(random) : 0;
        appendStep(bar, duration, note);
        left -= duration;
    }
    bar += '>';
    return bar;
}

void OmbrilePatternEditor::fill(const char* value) {
    items = ombrilePatternRows(value);
    selection = 0;
}

std::optional<std::string> OmbrilePatternEditor::commitSelecting(int row) {
    const int count = static_cast<int>(items.size());
    selection = row < 0 ? (count > 0 ? 0 : -1) : (row < count ? row : count - 1);
    std::string joined = ombrileJoinPatternRows(items);
    if (!ombrilePatternValid(joined)) return std::nullopt;
    return joined;
}

std::optional<std::string> OmbrilePatternEditor::add() {
    const int at = selection >= 0 ? selection + 1 : static_cast<int>(items.size());
    items.insert(items.begin() + at, kOmbrileRestBar);
    return commitSelecting(at);
}

std::optional<std::string> OmbrilePatternEditor::remove() {
    if (items.size() <= 1 || selection < 0) return std::nullopt;
    const int removed = selection;
    items.erase(items.begin() + removed);
    // After the first row goes, the new first row is selected rather than none.
    return commitSelecting(removed > 0 ? removed - 1 : 0);
}

std::optional<std::string> OmbrilePatternEditor::moveUp() {
    if (selection <= 0) return std::nullopt;
    std::swap(items[selection], items[selection - 1]);
    return commitSelecting(selection - 1);
}

std::optional<std::string> OmbrilePatternEditor::moveDown() {
    if (selection < 0 || selection + 1 >= static_cast<int>(items.size())) return std::nullopt;
    std::swap(items[selection], items[selection + 1]);
    return commitSelecting(selection + 1);
}

OmbrilePatternEditor::Typed OmbrilePatternEditor::type(const char* text, std::string* value) {
    std::string typed = text ? text : "";
    const char* blanks = " \t\r\n";
    const size_t begin = typed.find_first_not_of(blanks);
    typed = begin == std::string::npos ? std::string() : typed.substr(begin, typed.find_last_not_of(blanks) - begin + 1);
    if (selection < 0 || typed.empty() || typed.front() != '<' || typed.back() != '>') return Typed::Revert;
    std::string previous = std::exchange(items[selection], typed);
    const std::string joined = ombrileJoinPatternRows(items);
    if (!ombrilePatternValid(joined)) {
        items[selection] = std::move(previous);
        return Typed::Rejected;
    }
    if (value) *value = joined;
    return Typed::Commit;
}

const std::vector<std::string>& OmbrilePatternEditor::presetEntries() {
    static const std::vector<std::string> entries = {
        "Sub-pattern - Random bar - crotchets",
        "Sub-pattern - Random bar - quavers",
        "Sub-pattern - Random bar - semi-quavers",
        "Sub-pattern - Random bar - triplets",
        "Sub-pattern - Random bar - syncopated",
        "Sub-pattern - 4 Crotchets Ascending pitch: <100 B 60 1 60 2 60 3 60 4>",
        "Sub-pattern - 4 Crotchets Descending pitch: <100 B 60 4 60 3 60 2 60 1>",
        "Sub-pattern - 4 Crotchets Rhythm only: <100 R 60 60 60 60>",
        "Sub-pattern - 1 Bar Rest: <100 B 240 0>",
        "Sub-pattern - Forced no rests: <100 F48 60 1 60 2 60 3 60 4>",
        "Sub-pattern - Forced alternate rests: <100 F48 60 1 60 -1 60 3 60 -1>",
        "Pattern - two sub-patterns",
        "Pattern - Sequence (1st once, 2nd once...)",
        "Pattern - Sequence (1st twice, 2nd twice...)",
        "Pattern - Sequence (1 or 2 twice, then 1 or 2 twice...)",
        "Pattern - Sequence (1 once, 2 twice, 1 or 2 once, 2 once...)",
        "Pattern - Sequence (1 once, 2 until end...)",
    };
    return entries;
}

std::optional<std::string> OmbrilePatternEditor::preset(const std::string& entry, QvRandom& random) const {
    if (entry.rfind("Sub-pattern", 0) == 0) {
        if (selection < 0) return std::nullopt;
        static const struct {
            const char* entry;
            std::string (*make)(QvRandom&);
        } kRandom[] = {{"Sub-pattern - Random bar - crotchets", &makeRandomCrotchetBar},
                       {"Sub-pattern - Random bar - quavers", &makeRandomQuaverBar},
                       {"Sub-pattern - Random bar - semi-quavers", &makeRandomSemiquaverBar},
                       {"Sub-pattern - Random bar - triplets", &makeRandomTripletBar},
                       {"Sub-pattern - Random bar - syncopated", &makeRandomSyncopatedBar}};
        std::string row;
        for (const auto& r : kRandom)
            if (entry == r.entry) row = r.make(random);
        if (row.empty()) {
            const size_t colon = entry.find(':');
            if (colon == std::string::npos) return std::nullopt;
            row = entry.substr(colon + 1);
            if (!row.empty() && row.front() == ' ') row.erase(0, 1);
        }
        std::vector<std::string> rows = items;
        rows[selection] = row;
        return ombrileJoinPatternRows(rows);
    }
    static const struct {
        const char* entry;
        const char* sequence;
    } kPatterns[] = {
        {"Pattern - two sub-patterns", ""},
        {"Pattern - Sequence (1st once, 2nd once...)", "<S100 R 1.1 2.1>"},
        {"Pattern - Sequence (1st twice, 2nd twice...)", "<S100 R 1.2 2.2>"},
        {"Pattern - Sequence (1 or 2 twice, then 1 or 2 twice...)", "<S100 R 1-1.2 1-1.2>"},
        {"Pattern - Sequence (1 once, 2 twice, 1 or 2 once, 2 once...)", "<S100 R 1-1.2 1-1.2>"},
        {"Pattern - Sequence (1 once, 2 until end...)", "<S100 R 1.1 2.0>"},
    };
    for (const auto& p : kPatterns) {
        if (entry != p.entry) continue;
        std::string value = p.sequence;
        value += makeRandomQuaverBar(random);
        value += makeRandomQuaverBar(random);
        return value;
    }
    return std::nullopt;
}

OmbrilePatternEditor::Buttons OmbrilePatternEditor::buttons() const {
    Buttons b;
    const int count = static_cast<int>(items.size());
    if (count <= 1) return b;
    b.remove = true;
    b.up = selection > 0;
    b.down = selection >= 0 && selection < count - 1;
    return b;
}
