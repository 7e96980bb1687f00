#pragma once
// A voice's pattern text as the piece editor edits it: one row per bracketed item, sequences first, joined
// back in row order; a value the pattern parser refuses is never committed. The preset menu's entries and the
// random bars it writes live here too, so that tests reach them without the dialog.

#include <optional>
#include <string>
#include <vector>

class QvRandom;

inline constexpr const char* kOmbrileRestBar = "<100 B 240 0>";

// The items of a value, sequences first, each with its brackets; a value without items gives the rest bar.
std::vector<std::string> ombrilePatternRows(const char* value);
std::string ombrileJoinPatternRows(const std::vector<std::string>& rows);
bool ombrilePatternValid(const std::string& value);

std::string makeRandomCrotchetBar(QvRandom& random);
std::string makeRandomQuaverBar(QvRandom& random);
std::string makeRandomSemiquaverBar(QvRandom& random);
std::string makeRandomTripletBar(QvRandom& random);
std::string makeRandomSyncopatedBar(QvRandom& random);

// The rows of the pattern editor with their selection. Every edit that changes the rows answers the joined
// value to commit when the parser takes it, else nothing (the rows keep the edit, the value stays).
class OmbrilePatternEditor {
public:
    void fill(const char* value);

    std::optional<std::string> add();
    std::optional<std::string> remove();
    std::optional<std::string> moveUp();
    std::optional<std::string> moveDown();

    enum class Typed {
        Revert,    // no enclosing brackets: the field shows the row again
        Rejected,  // the joined rows would not parse: the row has its text back
        Commit,    // *value is to be committed
    };
    Typed type(const char* text, std::string* value);

    // The preset menu; entry as offered. Nothing for an entry it does not know, or a sub-pattern entry while no
    // row is selected; otherwise the new value, valid or not (the caller alerts an invalid one).
    static const std::vector<std::string>& presetEntries();
    std::optional<std::string> preset(const std::string& entry, QvRandom& random) const;

    struct Buttons {
        bool remove = false, up = false, down = false;
    };
    Buttons buttons() const;

    const std::vector<std::string>& rows() const { return items; }
    int selected() const { return selection; }
    void select(int row) { selection = row >= 0 && row < static_cast<int>(items.size()) ? row : -1; }
    const char* selectedText() const { return selection >= 0 ? items[selection].c_str() : ""; }

private:
    std::optional<std::string> commitSelecting(int row);

    std::vector<std::string> items;
    int selection = -1;
};
