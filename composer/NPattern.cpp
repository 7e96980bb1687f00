#include "composer/NPattern.h"

#include <cstring>
#include <new>

namespace {

// The leading integer of [p, end) as C atol reads it (blanks, sign, digits), saturated to +-INT_MAX so that
// negating it later can never overflow.
int leadingInt(const char* p, const char* end) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX) v = INT_MAX;
    }
    return static_cast<int>(negative ? -v : v);
}

const char* findIn(const char* p, const char* end, char c) {
    for (; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

struct Token {
    const char* begin;
    const char* end;
};

// The next token of [p, end) separated by runs of spaces, or false when only spaces remain.
bool nextToken(const char*& p, const char* end, Token& token) {
    while (p < end && *p == ' ') ++p;
    if (p >= end) return false;
    token.begin = p;
    while (p < end && *p != ' ') ++p;
    token.end = p;
    return true;
}

int lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

int clampInt(int64_t v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < -INT_MAX) return -INT_MAX;
    return static_cast<int>(v);
}

int64_t absDuration(int a) {
    return a < 0 ? -static_cast<int64_t>(a) : a;
}

}  // namespace

void SubPatternValue::parse(const char* token) {
    if (!token) return;
    const char* end = token + std::strlen(token);
    a = leadingInt(token, end);
    const char* dot = findIn(token, end, '.');
    const char* dash = findIn(token, end, '-');
    if (dash && (!dot || dash < dot)) b = leadingInt(dash + 1, end);
    if (dot) {
        c = leadingInt(dot + 1, end);
        const char* spread = findIn(dot + 1, end, '-');
        d = spread ? leadingInt(spread + 1, end) : 0;
    } else {
        c = 100;
        d = 0;
    }
}

SubPatternNode::SubPatternNode() : random(0) {}

int64_t SubPatternNode::duration() const {
    return absDuration(value.a);
}

SubPattern::SubPattern(const char* groupText) {
    displayText.set("<");
    if (groupText) displayText.append(groupText);
    displayText.append(">");
}

NPattern::NPattern() : random(0) {
    groups.setOwnsElements(true);
    sequences.setOwnsElements(true);
}

NPattern::~NPattern() {
    currentGroup = nullptr;
    currentSequence = nullptr;
    currentSequenceElement = nullptr;
    groups.clear();
    sequences.clear();
}

void NPattern::clearAll() {
    // The cursors point into the lists about to be emptied, so they go first.
    currentGroup = nullptr;
    currentSequence = nullptr;
    currentSequenceElement = nullptr;
    repeatsDone = 0;
    repeatsWanted = 0;
    taken = false;
    groups.clear();
    sequences.clear();
    groupWeights = sequenceWeights = 0;
    groupCountValue = sequenceCountValue = 0;
}

bool NPattern::parse(const char* text) {
    clearAll();
    if (!text) return false;
    const char* end = text + std::strlen(text);

    // Every '<' must be closed by a '>' before the next '<'; a group left open would otherwise swallow the
    // following groups into its elements, so such a text is refused whole.
    int64_t complete = 0;
    for (const char* p = findIn(text, end, '<'); p; p = findIn(p, end, '<')) {
        const char* q = p + 1;
        while (q < end && *q != '<' && *q != '>') ++q;
        if (q >= end || *q == '<') return false;
        ++complete;
        p = q + 1;
    }
    if (complete == 0) return false;

    for (const char* p = findIn(text, end, '<'); p; p = findIn(p, end, '<')) {
        const char* close = findIn(p + 1, end, '>');
        if (!close) return false;
        parseGroup(p + 1, static_cast<int>(close - (p + 1)));
        p = close + 1;
    }

    if (groupCountValue == 0) return false;
    bool negative = false;
    for (TQvElementListWalker<SubPattern> w(groups); SubPattern* g = w.next();)
        if (g->weight < 0) negative = true;
    for (TQvElementListWalker<SubPattern> w(sequences); SubPattern* g = w.next();)
        if (g->weight < 0) negative = true;
    return !negative;
}

void NPattern::parseGroup(const char* text, int length) {
    const char* p = text;
    const char* end = text + length;
    Token first{}, modeToken{};
    if (!nextToken(p, end, first)) return;
    if (!nextToken(p, end, modeToken)) return;  // a group without a mode is dropped

    const int kind = (first.begin[0] == 's' || first.begin[0] == 'S') ? 2 : 1;
    const int weight = kind == 2 ? leadingInt(first.begin + 1, first.end) : leadingInt(first.begin, first.end);
    const int letter = lowerAscii(modeToken.begin[0]);
    int mode = kPatternInvalid;
    int basePitch = 0;
    if (letter == 'b') {
        mode = kPatternDegrees;
    } else if (letter == 'f') {
        mode = kPatternFixed;
        basePitch = leadingInt(modeToken.begin + 1, modeToken.end);
    } else if (letter == 'r') {
        mode = kPatternRhythm;
    }
    if (kind == 2) mode = letter == 'r' ? kPatternSequence : kPatternInvalid;
    if (mode == kPatternInvalid) return;

    QvString groupText;
    groupText.assign(text, length);
    SubPattern* group = new (std::nothrow) SubPattern(groupText.c_str());
    if (!group) return;
    group->kind = kind;
    group->weight = weight;
    group->mode = mode;
    group->basePitch = basePitch;

    // Tokens are copied so that each value parses from a terminated text of its own.
    QvString word;
    Token token{};
    SubPatternNode* pending = nullptr;  // modes 2 and 3: an element still waiting for its pitch token
    while (nextToken(p, end, token)) {
        word.assign(token.begin, static_cast<int>(token.end - token.begin));
        if (pending) {
            pending->value2.parse(word.c_str());
            if (pending->value2.a < 1) pending->isNote = false;
            pending = nullptr;
            continue;
        }
        SubPatternNode* node = new (std::nothrow) SubPatternNode();
        if (!node) break;
        node->value.clear();
        node->value2.clear();
        node->value.parse(word.c_str());
        if (mode == kPatternRhythm || mode == kPatternSequence) {
            if (node->value.a < 0) {
                node->value.a = -node->value.a;
                node->isNote = false;
            }
        } else {
            pending = node;
        }
        if (group->elements.append(node) != 0) {
            delete node;
            break;
        }
        ++group->elementCount;
    }

    if (mode == kPatternSequence) {
        if (sequences.append(group) != 0) {
            delete group;
            return;
        }
        sequenceWeights = clampInt(static_cast<int64_t>(sequenceWeights) + weight);
        ++sequenceCountValue;
    } else {
        if (groups.append(group) != 0) {
            delete group;
            return;
        }
        groupWeights = clampInt(static_cast<int64_t>(groupWeights) + weight);
        ++groupCountValue;
    }
}

SubPattern* NPattern::groupAt(int64_t n) const {
    if (n < 1) return nullptr;
    int64_t i = 1;
    for (TQvElementListWalker<SubPattern> w(groups); SubPattern* g = w.next(); ++i)
        if (i == n) return g;
    return nullptr;
}

SubPattern* NPattern::startSequenceElement(SubPatternNode* element) {
    int64_t n = element->value.a;
    if (element->value.b > 0) n += random.nextBelow(element->value.b);
    SubPattern* group = groupAt(n);
    if (group) {
        repeatsDone = 0;
        repeatsWanted = static_cast<int64_t>(element->value.c) + random.upTo(element->value.d);
    }
    return group;
}

SubPattern* NPattern::chooseSequence() {
    int64_t total = 0;
    for (TQvElementListWalker<SubPattern> w(sequences); SubPattern* s = w.next();)
        if (s->elements.firstNode()) total += s->weight;
    if (total <= 0) {
        SubPattern* first = sequences.firstNode() ? sequences.firstNode()->element : nullptr;
        if (first && first->weight != 0 && first->elements.firstNode()) return first;
        return nullptr;
    }
    int64_t r = random.nextBelow(total > INT_MAX ? INT_MAX : static_cast<int>(total));
    for (TQvElementListWalker<SubPattern> w(sequences); SubPattern* s = w.next();) {
        // A weight of 0 (or below) is never chosen, not even by a draw of 0.
        if (!s->elements.firstNode() || s->weight <= 0) continue;
        if (s->weight >= r) return s;
        r -= s->weight;
    }
    return nullptr;
}

SubPattern* NPattern::chooseGroup() {
    SubPattern* first = groups.firstNode() ? groups.firstNode()->element : nullptr;
    if (groupCountValue == 1 || groupWeights <= 0) return first;
    int64_t r = random.nextBelow(groupWeights);
    for (TQvElementListWalker<SubPattern> w(groups); SubPattern* g = w.next();) {
        if (g->weight <= 0) continue;
        if (g->weight >= r) return g;
        r -= g->weight;
    }
    return first;
}

void NPattern::setCurrent(SubPattern* group) {
    taken = false;
    currentGroup = group;
    if (group) group->elements.resetCursor();
}

int NPattern::restart() {
    if (!groups.firstNode()) return 0;
    SubPattern* chosen = nullptr;

    if (sequences.firstNode()) {
        if (currentSequence) {
            const int plays = currentSequenceElement ? currentSequenceElement->value.c : 0;
            if (plays != 0) ++repeatsDone;
            if (repeatsDone < repeatsWanted || plays == 0) {
                chosen = currentGroup;
            } else {
                SubPatternNode* next = nullptr;
                for (auto* n = currentSequence->elements.firstNode(); n; n = n->next) {
                    if (n->element == currentSequenceElement) {
                        next = n->next ? n->next->element : nullptr;
                        break;
                    }
                }
                if (next) {
                    currentSequenceElement = next;
                    chosen = startSequenceElement(next);
                }
                if (!chosen) {
                    currentSequence = nullptr;
                    currentSequenceElement = nullptr;
                }
            }
        }
        // No sequence playing (or one just ended): the next one starts at once.
        if (!currentSequence) {
            SubPattern* sequence = chooseSequence();
            if (sequence) {
                currentSequence = sequence;
                currentSequenceElement = sequence->elements.firstNode()->element;
                int64_t n = currentSequenceElement->value.a;
                if (currentSequenceElement->value.b > 0) n += random.nextBelow(currentSequenceElement->value.b);
                chosen = groupAt(n);
                repeatsDone = 0;
                repeatsWanted = static_cast<int64_t>(currentSequenceElement->value.c) +
                                random.upTo(currentSequenceElement->value.d);
            }
        }
    }

    if (!chosen) chosen = chooseGroup();
    if (!chosen) chosen = groups.firstNode()->element;
    setCurrent(chosen);
    return chosen ? chosen->mode : 0;
}

SubPatternNode* NPattern::nextElement() {
    if (!currentGroup) return nullptr;
    SubPatternNode* element = currentGroup->elements.nextFromCursor();
    if (element) taken = true;
    return element;
}

int NPattern::mode() const {
    return currentGroup ? currentGroup->mode : 0;
}

int NPattern::basePitch() const {
    return currentGroup ? currentGroup->basePitch : 60;
}

int NPattern::elementVelocity(SubPatternNode* element, int velocity) {
    if (!element || !element->isNote) return velocity;
    int64_t percent = element->value.c;
    if (element->value.d > 0) percent += element->random.nextBelow(element->value.d);
    int64_t v = static_cast<int64_t>(velocity) * percent / 100;
    if (v < 1) v = 1;
    if (v > 127) v = 127;
    return static_cast<int>(v);
}

void NPattern::setElement(SubPatternNode* element, bool noteOn, int duration, int pitch, int degree) {
    if (!element) return;
    element->isNote = noteOn;
    element->value.a = duration;
    const int m = currentGroup ? currentGroup->mode : kPatternInvalid;
    if (m == kPatternDegrees) {
        element->value2.a = noteOn ? degree : 0;
    } else if (m == kPatternFixed) {
        const int64_t magnitude = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
        element->value2.a = clampInt(magnitude - currentGroup->basePitch);
    }
}

void NPattern::recordMutation(SubPatternNode* element, int pitch, int duration, bool noteOn, int degree) {
    if (!currentGroup || !element) return;
    TQvElementList<SubPatternNode>& list = currentGroup->elements;
    list.lock();

    TQvElementList<SubPatternNode>::Node* at = list.firstNode();
    for (; at && at->element != element; at = at->next) {
    }
    if (!at) {
        list.unlock();
        return;
    }

    const int64_t diff = element->duration() - duration;
    if (diff == 0) {
        setElement(element, noteOn, duration, pitch, degree);
    } else if (diff < 0) {
        // The new event is longer: it eats into the elements that follow.
        setElement(element, noteOn, duration, pitch, degree);
        int64_t left = -diff;
        for (auto* n = at->next; n && left > 0;) {
            auto* following = n->next;
            SubPatternNode* e = n->element;
            const int64_t length = e ? e->duration() : 0;
            if (length > left) {
                e->value.a = clampInt(length - left);
                break;
            }
            list.remove(e);
            delete e;
            --currentGroup->elementCount;
            if (length == left) break;
            left -= length;
            n = following;
        }
    } else {
        // The new event is shorter: what remains of the old element stays behind it.
        SubPatternNode* copy = new (std::nothrow) SubPatternNode();
        if (copy) {
            copy->isNote = element->isNote;
            copy->value = element->value;
            copy->value2 = element->value2;
            copy->value.a = clampInt(diff);
            if (list.insertAfter(copy, element) == 0)
                ++currentGroup->elementCount;
            else
                delete copy;
        }
        setElement(element, noteOn, clampInt(absDuration(duration)), pitch, degree);
    }

    // The cursor moves on to just behind the rewritten element, whatever was inserted or removed around it.
    list.resetCursorAfter(at);
    list.unlock();
}

bool NPattern::groupText(int index, QvString& out) const {
    if (index < 0) return false;
    int i = 0;
    for (TQvElementListWalker<SubPattern> w(groups); SubPattern* g = w.next(); ++i) {
        if (i == index) {
            out = g->displayText;
            return true;
        }
    }
    return false;
}

bool NPattern::sequenceText(int index, QvString& out) const {
    if (index < 0) return false;
    int i = 0;
    for (TQvElementListWalker<SubPattern> w(sequences); SubPattern* g = w.next(); ++i) {
        if (i == index) {
            out = g->displayText;
            return true;
        }
    }
    return false;
}
