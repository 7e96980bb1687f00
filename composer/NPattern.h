#pragma once
// The rhythms and pitches of a Fixed Pattern voice, parsed from its pattern text: weighted groups of elements
// in angle brackets ("<100 F60 60 1 60 4>"), plus sequence groups ("<s100 R 1.2 2.1>") that say which group
// plays next and how often. The voice takes one element per event, restarts the pattern when a group runs out
// and, when mutating, writes the events it composed back into the group.

#include <climits>
#include <cstdint>

#include "base/QvElementList.h"
#include "base/QvRandom.h"
#include "base/QvString.h"

// Modes of a group.
enum : int {
    kPatternInvalid = 0,
    kPatternRhythm = 1,    // "R": durations, pitches from the rules
    kPatternDegrees = 2,   // "B": durations and scale degrees
    kPatternFixed = 3,     // "F<base>": durations and semitone offsets from the base pitch
    kPatternSequence = 4,  // "s<weight> R": group numbers and plays
};

// One token: duration / velocity percent / percent spread, or pitch, or group / extra / plays / extra plays.
struct SubPatternValue {
    int a = INT_MIN;
    int b = INT_MIN;
    int c = 100;
    int d = INT_MIN;

    void clear() { a = b = c = d = 0; }
    // a = leading integer; b after a '-' that comes before any '.'; c after '.' and d after the first '-'
    // behind it (c 100 and d 0 without a '.').
    void parse(const char* token);
};

class SubPatternNode {
public:
    SubPatternNode();
    virtual ~SubPatternNode() = default;

    // |a| of the value: the element's length in ticks.
    int64_t duration() const;

    QvRandom random;  // the velocity spread of this element
    bool isNote = true;
    SubPatternValue value;
    SubPatternValue value2;
};

class SubPattern {
public:
    // The display text is "<" + groupText + ">".
    explicit SubPattern(const char* groupText);
    virtual ~SubPattern() = default;

    QvString displayText;
    int reserved = 0;
    int weight = 0;
    int basePitch = 0;
    int kind = 1;  // 1 ordinary, 2 's' group
    int mode = kPatternInvalid;
    bool flag = false;
    TQvElementList<SubPatternNode> elements;  // owning
    int elementCount = 0;
};

class NPattern {
public:
    NPattern();
    virtual ~NPattern();
    NPattern(const NPattern&) = delete;
    NPattern& operator=(const NPattern&) = delete;

    // False for a text without a complete group, with an unclosed group (nothing is kept then), without any
    // playable group, or with a negative weight; otherwise true. What parsed is kept either way.
    bool parse(const char* text);

    // Chooses the group to play next; its mode, 0 when there are no groups.
    int restart();
    // The next element of the current group; null at its end or without a current group.
    SubPatternNode* nextElement();
    // Mode / base pitch of the current group: 0 / 60 without one.
    int mode() const;
    int basePitch() const;
    // Set when an element was taken since the last restart or parse.
    bool elementTaken() const { return taken; }

    // The velocity an element plays at: v scaled by its percent (plus spread), 1..127; a rest keeps v.
    int elementVelocity(SubPatternNode* element, int velocity);
    // Writes a composed event back into the current group in place of the element, splitting or merging the
    // following elements so that the group keeps its length; the next element taken follows the rewritten one.
    void recordMutation(SubPatternNode* element, int pitch, int duration, bool noteOn, int degree);
    void setElement(SubPatternNode* element, bool noteOn, int duration, int pitch, int degree);

    // Display text of the index-th (0-based) group / sequence group; false past the end.
    bool groupText(int index, QvString& out) const;
    bool sequenceText(int index, QvString& out) const;
    int groupCount() const { return groupCountValue; }
    int sequenceCount() const { return sequenceCountValue; }
    int groupWeightSum() const { return groupWeights; }
    int sequenceWeightSum() const { return sequenceWeights; }

    TQvElementList<SubPattern>& getGroups() { return groups; }
    TQvElementList<SubPattern>& getSequences() { return sequences; }
    SubPattern* currentGroupOf() const { return currentGroup; }
    SubPattern* currentSequenceOf() const { return currentSequence; }
    QvRandom& getRandom() { return random; }

private:
    void clearAll();
    void parseGroup(const char* text, int length);
    // The n-th (1-based) playable group, or null.
    SubPattern* groupAt(int64_t n) const;
    // Starts the sequence element: picks its group and the plays wanted; the group or null.
    SubPattern* startSequenceElement(SubPatternNode* element);
    // A sequence group by weight (only those with elements), or null.
    SubPattern* chooseSequence();
    // A playable group by weight.
    SubPattern* chooseGroup();
    void setCurrent(SubPattern* group);

    TQvElementList<SubPattern> groups;     // modes 1..3, in text order
    TQvElementList<SubPattern> sequences;  // mode 4, in text order
    int groupWeights = 0;
    int sequenceWeights = 0;
    int groupCountValue = 0;
    int sequenceCountValue = 0;
    QvRandom random;
    SubPattern* currentSequence = nullptr;
    SubPattern* currentGroup = nullptr;
    SubPatternNode* currentSequenceElement = nullptr;
    int64_t repeatsDone = 0;
    int64_t repeatsWanted = 0;
    bool taken = false;
};
