#pragma once
// Short rhyming verses from a pool of words. Each verse keeps the shape of the one before it (four lines of
// four words at first); the second, fourth, ... lines end in words of one shared ending, the others in words
// without a rhymable ending. The visualiser takes the words one by one from the word map.

#include "base/QvRandom.h"
#include "base/QvString.h"

// Where the generator's pool and a jumbled message split a text into words.
inline constexpr const char* kLyricSeparators = " ,\t\n\r\";?).][";

// The shape and the words of the last verse.
class WordMap {
public:
    static constexpr int kMaxLines = 50;
    static constexpr int kMaxWords = 20;
    static constexpr int kDefaultWords = 4;

    // Replaces the lines and words by those of the text; lines without words are skipped. A text of more
    // than 50 such lines keeps its first 50, a line of more than 20 words its first 20.
    void load(const char* text);
    int lineCount() const { return lines; }
    // The words of a line; kDefaultWords for a line that holds none; 0 outside the map.
    int wordCount(int line) const;
    // The word at a position; an empty text outside the map.
    const QvString& entry(int line, int word) const;
    bool isLastLine(int line) const { return line + 1 == lines; }

private:
    int lines = 4;
    int counts[kMaxLines] = {};
    QvString entries[kMaxLines][kMaxWords];
};

class Dralune {
public:
    // The longest verse written, in bytes: the lines that would pass it are left out.
    static constexpr int kMaxTextBytes = 31999;

    // Its generator starts from the object's own address.
    Dralune() = default;

    // A verse in the shape of the word map from the words of the three texts (any may be null); the map
    // takes it as its new shape. False, with the map as it was, when the texts hold no usable word.
    bool generate(const char* text1, const char* text2, const char* text3, QvString* out = nullptr);

    const WordMap& wordMap() const { return map; }
    // Tests fix the sequence through it.
    QvRandom& random() { return rng; }

    // The table ending a word takes (the first that matches, without case), or -1.
    static int endingOf(const char* word);
    static const char* endingText(int ending);

private:
    QvRandom rng;
    WordMap map;
};
