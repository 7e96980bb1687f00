#pragma once
// The user's message as verses, lines and words, with a cursor that moves a word at a time as the music
// plays or the user taps; drawn centred with the current word highlighted. A jumbled message is one line of
// its words shuffled, some of them swapped for words of the word bank.

#include <memory>
#include <vector>

#include "base/QvString.h"
#include "ui/QvColour.h"

class QvFont;
class QvGraphicsContext;
struct RaveloxVisualOptions;

class Verse {
public:
    explicit Verse(const char* text) : lines(text, false) {}
    int lineCount() { return lines.getLineCount(); }
    int wordCount(int line) { return line >= 0 && line < lineCount() ? lines.getWordCount(line) : 0; }
    const QvString& word(int line, int index);

private:
    StringToLineAnalyser lines;
};

class LyricLoader {
public:
    // Paragraphs (runs of lines with words) become verses; lines without words only separate them.
    void load(const char* text);
    void clear() { verses.clear(); }
    int verseCount() const { return static_cast<int>(verses.size()); }
    Verse* verse(int index) const;

private:
    std::vector<std::unique_ptr<Verse>> verses;
};

// Hands a word to the graphics context: the one place lyric text is drawn.
void drawLyricText(QvGraphicsContext* g, const QvFont* font, int x, int y, const char* text, QvColour colour);

class QvLyricPainter {
public:
    // Where a word of the message goes on screen.
    struct PlacedWord {
        int x, y;
        const QvString* word;
        bool current;
    };
    static constexpr int kMargin = 40;

    // The settings it reads (jumble, mix in the word bank) and the word bank stay the caller's; loads the
    // custom words.
    void attach(const RaveloxVisualOptions* options, const QvString* wordBank, const char* customWords);
    // False before attach and for the text already loaded (compared with case).
    bool load(const char* text);
    // One word on; after the last word of the last verse the first of the first.
    void step();
    // The word under the cursor; " " while there is no verse.
    const char* currentWord() const;
    int verseIndex() const { return verse; }
    int lineIndex() const { return line; }
    int wordIndex() const { return word; }
    const LyricLoader& verses() const { return loader; }

    // The current verse laid out in a W x H widget: lines centred, wrapped at the margins, the block
    // centred vertically.
    void layoutMessage(const QvFont* font, int width, int height, std::vector<PlacedWord>* out) const;
    void drawMessage(QvGraphicsContext* g, const QvFont* font, int width, int height) const;

private:
    const RaveloxVisualOptions* options = nullptr;
    const QvString* wordBank = nullptr;
    QvString text;
    int verse = 0, line = 0, word = 0;
    LyricLoader loader;
    // Kept between frames so that drawing does not allocate once they have grown.
    mutable std::vector<int> rowWidths;
    mutable std::vector<PlacedWord> placed;
};
