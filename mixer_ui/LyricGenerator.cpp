#include "mixer_ui/LyricGenerator.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// First match wins, so the longer endings that share a tail come where their shorter ones would not catch
// them first ("dances" is "ances", "places" is "aces").
const char* const kEndings[] = {
    "aces",  "eces", "ices", "oces", "uces", "ances", "ences", "inces", "onces", "unces", "ants", "ents",
    "ints",  "onts", "unts", "ades", "edes", "ides",  "odes",  "udes",  "uids",  "uits",  "ings", "eads",
    "eeds",  "ads",  "eds",  "ids",  "ods",  "uds",   "igs",   "als",   "els",   "ils",   "ols",  "uls",
    "ens",   "ars",  "ers",  "irs",  "ors",  "urs",   "ats",   "ets",   "ows",   "ays",   "ves",  "outs",
    "ights", "ies",  "ches", "lys",  "rys",  "nys",   "ace",   "ece",   "ice",   "oce",   "uce",  "ance",
    "ence",  "ince", "once", "unce", "ant",  "ent",   "int",   "ont",   "unt",   "ade",   "ede",  "ide",
    "ode",   "ude",  "uid",  "uit",  "ing",  "ead",   "eed",   "ad",    "ed",    "id",    "od",   "ud",
    "ig",    "al",   "el",   "il",   "ol",   "ul",    "en",    "ar",    "er",    "ir",    "or",   "ur",
    "at",    "et",   "ow",   "ay",   "ve",   "out",   "ight",  "ch",    "ly",    "ry",    "ny",
};
constexpr int kEndingCount = static_cast<int>(sizeof(kEndings) / sizeof(kEndings[0]));
static_assert(kEndingCount == 107);


struct PoolWord {
    QvString text;
    int ending = -1;
};

void addWords(std::vector<PoolWord>& pool, const char* text) {
    if (!text) return;
    QvStringArray tokens;
    tokens.split(text, kLyricSeparators);
    for (int i = 0; i < tokens.count(); ++i) {
        const QvString& t = tokens.at(i);
        if (t.length() == 1) {
            char c = t.c_str()[0];
            if (c != 'A' && c != 'a' && c != 'O' && c != 'I') continue;
        }
        pool.push_back({t, Dralune::endingOf(t.c_str())});
    }
}

}  // namespace

void WordMap::load(const char* text) {
    StringToLineAnalyser analysed(text, false);
    lines = 0;
    for (int l = 0; l < kMaxLines; ++l) {
        counts[l] = 0;
        for (QvString& e : entries[l]) e.clear();
    }
    for (int i = 0; i < analysed.getLineCount() && lines < kMaxLines; ++i) {
        int n = analysed.getWordCount(i);
        if (n <= 0) continue;
        if (n > kMaxWords) n = kMaxWords;
        for (int w = 0; w < n; ++w) entries[lines][w] = analysed.getWord(i, w);
        counts[lines++] = n;
    }
}

int WordMap::wordCount(int line) const {
    if (line < 0 || line >= lines) return 0;
    return counts[line] > 0 ? counts[line] : kDefaultWords;
}

const QvString& WordMap::entry(int line, int word) const {
    static const QvString none;
    if (line < 0 || line >= kMaxLines || word < 0 || word >= kMaxWords) return none;
    return entries[line][word];
}

int Dralune::endingOf(const char* word) {
    int n = qvStrlen(word);
    for (int e = 0; e < kEndingCount; ++e) {
        int l = static_cast<int>(std::strlen(kEndings[e]));
        if (l <= n && qvStricmp(word + n - l, kEndings[e]) == 0) return e;
    }
    return -1;
}

const char* Dralune::endingText(int ending) {
    return ending >= 0 && ending < kEndingCount ? kEndings[ending] : nullptr;
}

bool Dralune::generate(const char* text1, const char* text2, const char* text3, QvString* out) {
    std::vector<PoolWord> pool;
    addWords(pool, text1);
    addWords(pool, text2);
    addWords(pool, text3);
    if (pool.empty()) return false;

    // An ending rhymes only when two different words share it.
    int first[kEndingCount];
    bool rhymes[kEndingCount] = {};
    for (int& f : first) f = -1;
    for (int i = 0; i < static_cast<int>(pool.size()); ++i) {
        int e = pool[i].ending;
        if (e < 0) continue;
        if (first[e] < 0)
            first[e] = i;
        else if (pool[i].text.compareNoCase(pool[first[e]].text.c_str()) != 0)
            rhymes[e] = true;
    }
    int k = 0;
    for (PoolWord& w : pool) {
        if (w.ending >= 0 && !rhymes[w.ending]) w.ending = -1;
        if (w.ending >= 0) ++k;
    }

    const int n = static_cast<int>(pool.size());
    int anchor = -1;  // the pool word ending the second line
    QvString text;
    for (int i = 0; i < map.lineCount(); ++i) {
        const int u = map.wordCount(i);
        std::vector<int> placed(static_cast<size_t>(u), -1);
        auto passes = [&](int c, int v) {
            const PoolWord& w = pool[static_cast<size_t>(c)];
            if (v != 0 && w.text.compare("A") == 0) return false;
            if (v == u - 1 && w.text.compare("I") == 0) return false;
            if (v == u - 1) {
                if (i % 2 == 1) {
                    if (k <= 0) return true;
                    if (w.ending < 0) return false;
                    if (anchor < 0) return true;
                    const PoolWord& a = pool[static_cast<size_t>(anchor)];
                    return w.text.compareNoCase(a.text.c_str()) != 0 &&
                           qvStricmp(kEndings[w.ending], kEndings[a.ending]) == 0;
                }
                return w.ending < 0;
            }
            if (n < u) return true;
            for (int later = v + 1; later < u; ++later) {
                int p = placed[static_cast<size_t>(later)];
                if (p == c || pool[static_cast<size_t>(p)].text.compareNoCase(w.text.c_str()) == 0) return false;
            }
            return true;
        };
        for (int v = u - 1; v >= 0; --v) {
            int chosen = 0;
            if (n > 1) {
                int r = rng.nextBelow(n);
                chosen = r;
                for (int t = 1; t < n; ++t) {
                    int c = (r + t) % n;
                    if (passes(c, v)) {
                        chosen = c;
                        break;
                    }
                }
            }
            placed[static_cast<size_t>(v)] = chosen;
        }
        if (i == 1 && anchor < 0 && pool[static_cast<size_t>(placed[static_cast<size_t>(u - 1)])].ending >= 0)
            anchor = placed[static_cast<size_t>(u - 1)];

        QvString line;
        for (int v = 0; v < u; ++v) {
            const QvString& w = pool[static_cast<size_t>(placed[static_cast<size_t>(v)])].text;
            if (v > 0) line.appendByte(' ');
            if (v == 0 && utf8SequenceLength(w.c_str()) == 1 && w.length() < 200) {
                line.appendByte(static_cast<char>(std::toupper(static_cast<unsigned char>(w.c_str()[0]))));
                line.append(w.c_str() + 1);
            } else {
                line.append(w);
            }
        }
        line.append(map.isLastLine(i) ? ".\n" : ",\n");
        if (text.length() + line.length() > kMaxTextBytes) break;
        text.append(line);
    }
    if (text.isEmpty()) return false;  // not even one line fits: the map keeps its shape
    map.load(text.c_str());
    if (out) *out = text;
    return true;
}
