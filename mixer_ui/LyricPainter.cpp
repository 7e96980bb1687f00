#include "mixer_ui/LyricPainter.h"

#include <algorithm>

#include "base/QvRandom.h"
#include "mixer/RaveloxOptions.h"
#include "mixer_ui/LyricGenerator.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

const QvString& Verse::word(int l, int index) {
    static const QvString none;
    if (index < 0 || index >= wordCount(l)) return none;
    return lines.getWord(l, index);
}

void LyricLoader::load(const char* text) {
    verses.clear();
    StringToLineAnalyser analysed(text, false);
    QvString collected;
    for (int i = 0; i < analysed.getLineCount(); ++i) {
        if (analysed.getWordCount(i) > 0) {
            collected.append(analysed.getLine(i));
            collected.appendByte('\n');
        } else if (collected.isNotEmpty()) {
            verses.push_back(std::make_unique<Verse>(collected.c_str()));
            collected.clear();
        }
    }
    if (collected.isNotEmpty()) verses.push_back(std::make_unique<Verse>(collected.c_str()));
}

Verse* LyricLoader::verse(int index) const {
    return index >= 0 && index < verseCount() ? verses[static_cast<size_t>(index)].get() : nullptr;
}

void drawLyricText(QvGraphicsContext* g, const QvFont* font, int x, int y, const char* text, QvColour colour) {
    g->drawText(font, x, y, text, colour);
}

void QvLyricPainter::attach(const RaveloxVisualOptions* o, const QvString* bank, const char* customWords) {
    options = o;
    wordBank = bank;
    load(customWords ? customWords : "");
}

bool QvLyricPainter::load(const char* newText) {
    if (!options || text.compare(newText ? newText : "") == 0) return false;
    text = newText;
    verse = line = word = 0;
    if (!options->rm) {
        loader.load(text.c_str());
        return true;
    }
    QvStringArray words, bank;
    words.split(text.c_str(), kLyricSeparators);
    if (options->mwwyw && wordBank) bank.split(wordBank->c_str(), kLyricSeparators);
    QvRandom& random = qvVisualRandom();
    std::vector<QvString> shuffled;
    for (int i = 0; i < words.count(); ++i) shuffled.push_back(words.at(i));
    for (int i = static_cast<int>(shuffled.size()) - 1; i > 0; --i)
        std::swap(shuffled[static_cast<size_t>(i)], shuffled[static_cast<size_t>(random.nextBelow(i + 1))]);
    QvString joined;
    for (size_t i = 0; i < shuffled.size(); ++i) {
        if (i > 0) joined.appendByte(' ');
        if (options->mwwyw && random.nextBelow(100) <= 25 && bank.count() > 0) {
            joined.append(bank.at(random.nextBelow(bank.count())));
        } else {
            QvString w = shuffled[i];
            w.toLowerAscii();
            joined.append(w);
        }
    }
    loader.load(joined.c_str());
    return true;
}

void QvLyricPainter::step() {
    Verse* v = loader.verse(verse);
    if (!v) return;
    if (++word < v->wordCount(line)) return;
    word = 0;
    if (++line < v->lineCount()) return;
    line = 0;
    if (++verse < loader.verseCount()) return;
    verse = 0;
}

const char* QvLyricPainter::currentWord() const {
    Verse* v = loader.verse(verse);
    if (!v || word >= v->wordCount(line)) return " ";
    return v->word(line, word).c_str();
}

void QvLyricPainter::layoutMessage(const QvFont* font, int width, int height, std::vector<PlacedWord>* out) const {
    out->clear();
    Verse* v = loader.verse(verse);
    if (!v || !font) return;
    const int space = font->getStringWidth(" ");
    const int lineHeight = font->getHeight() * 3 / 2;
    // Both passes break rows at the same words: a word that would cross the right margin starts a row,
    // unless it is the first on its row.
    rowWidths.clear();
    int y = 0;
    for (int l = 0; l < v->lineCount(); ++l) {
        int x = kMargin;
        for (int w = 0; w < v->wordCount(l); ++w) {
            int ww = font->getStringWidth(v->word(l, w).c_str());
            if (x + ww > width - kMargin && x != kMargin) {
                rowWidths.push_back(x - kMargin);
                x = kMargin;
                y += lineHeight;
            }
            x += ww + space;
        }
        rowWidths.push_back(x - kMargin);
        y += lineHeight;
    }
    y = (height - y) / 2;
    size_t row = 0;
    for (int l = 0; l < v->lineCount(); ++l) {
        int measured = kMargin;
        int x = std::max(kMargin, (width - rowWidths[row]) / 2);
        for (int w = 0; w < v->wordCount(l); ++w) {
            const QvString& text = v->word(l, w);
            int ww = font->getStringWidth(text.c_str());
            if (measured + ww > width - kMargin && measured != kMargin) {
                measured = kMargin;
                y += lineHeight;
                ++row;
                x = (width - rowWidths[row]) / 2;
            }
            out->push_back({x, y, &text, l == line && w == word});
            measured += ww + space;
            x += ww + space;
        }
        ++row;
        y += lineHeight;
    }
}

void QvLyricPainter::drawMessage(QvGraphicsContext* g, const QvFont* font, int width, int height) const {
    layoutMessage(font, width, height, &placed);
    for (const PlacedWord& p : placed)
        drawLyricText(g, font, p.x, p.y, p.word->c_str(), p.current ? 0x00FF00u : 0xFFFFFFu);
}
