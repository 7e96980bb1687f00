#include "mixer_ui/QssAppHelpViewer.h"

#include <strings.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "content/ListList.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/StringResource.h"

namespace {

constexpr const char* kHelpLink = "<a href=\"help:";
constexpr const char* kFindLink = "<a href=\"find:";
constexpr const char* kLink = "<a href=\"";
constexpr const char* kBold = "<b>";
constexpr const char* kRule = "<hr>";
constexpr const char* kCond = "<cond v=\"";
constexpr const char* kCondEnd = "</cond>";

bool startsNoCase(const char* text, const char* prefix) {
    return text && strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}
bool startsNoCase(const std::string& text, const char* prefix) { return startsNoCase(text.c_str(), prefix); }

bool isBlank(char c) { return c == 9 || c == 10 || c == 11 || c == 13 || c == 32; }

// Bytes of the first `chars` whole characters of the text (a broken sequence ends it).
size_t bytesOfChars(const char* text, size_t length, int chars) {
    size_t at = 0;
    while (chars-- > 0 && at < length) {
        const int n = utf8SequenceLength(text + at);
        if (n <= 0 || at + static_cast<size_t>(n) > length) break;
        at += static_cast<size_t>(n);
    }
    return at;
}
int charsOf(const char* text, size_t length) {
    int chars = 0;
    for (size_t at = 0; at < length; ++chars) {
        const int n = utf8SequenceLength(text + at);
        if (n <= 0) break;
        at += static_cast<size_t>(n);
    }
    return chars;
}
// The text cut to at most `bytes` bytes on a whole character.
std::string cutWhole(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    size_t at = 0;
    for (;;) {
        const int n = utf8SequenceLength(text.c_str() + at);
        if (n <= 0 || at + static_cast<size_t>(n) > bytes) break;
        at += static_cast<size_t>(n);
    }
    return text.substr(0, at);
}

int fitting(const QvFont* font, const std::string& text, int width) {
    return font ? font->charsFittingWidth(text.c_str(), width) : charsOf(text.c_str(), text.size());
}
int widthOf(const QvFont* font, const std::string& text) {
    return font ? font->measureText(text.c_str(), static_cast<int>(text.size())) : 0;
}

// The text after the prefix up to the next double quote, at most kTargetBytes; false without the quote.
bool quoted(const char* row, size_t prefix, std::string& out) {
    const char* start = row + prefix;
    const char* quote = std::strchr(start, '"');
    if (!quote) return false;
    out.assign(start, std::min<size_t>(static_cast<size_t>(quote - start), QssAppHelpViewer::kTargetBytes));
    return true;
}

}  // namespace

QssAppHelpViewer::QssAppHelpViewer(const QssAppHelpViewerSetup& s) : setup(s) {
    char text[300];
    std::snprintf(text, sizeof text, "%s, Linux, %d-bit", setup.version.c_str(), 64);
    version = text;
    wrap = setup.rowWidth - 2 * (setup.barWidth + setup.textIndent);
}

void QssAppHelpViewer::setRowWidth(int width, int bar, int indent) {
    setup.barWidth = bar;
    setup.textIndent = indent;
    const int fresh = width - 2 * (bar + indent);
    if (fresh == wrap) return;
    setup.rowWidth = width;
    wrap = fresh;
    if (!topic.empty()) {
        const std::string shown = topic;
        showTopic(shown.c_str(), nullptr, 1);
    }
}

int QssAppHelpViewer::requestTopic(const char* t, const char* tags, int mode) {
    pending = true;
    pendingTopic = t ? t : "";
    hasPendingTags = tags != nullptr;
    pendingTags = tags ? tags : "";
    pendingMode = mode;
    return 0;
}

int QssAppHelpViewer::showPendingTopic() {
    if (!pending) return 0;
    pending = false;
    const std::string t = pendingTopic, tags = pendingTags;
    return showTopic(t.c_str(), hasPendingTags ? tags.c_str() : nullptr, pendingMode);
}

int QssAppHelpViewer::showTopic(const char* t, const char* tags, int mode) {
    std::string name = t ? t : "", select;
    if (mode == 0) {
        const size_t hash = name.find('#');
        if (hash != std::string::npos) {
            select = name.substr(hash + 1);
            name.resize(hash);
        }
    }
    char key[300];
    std::snprintf(key, sizeof key, setup.topicKeyFormat.c_str(), name.c_str());
    const char* text = setup.catalogue ? setup.catalogue->lookup(key) : "";
    if (!text || !*text) return -1;
    if (tags) topicTags = tags;
    topic = name;
    if (setup.list) setup.list->clearAll();
    loadText(text, select);
    return 0;
}

void QssAppHelpViewer::loadText(const char* text, const std::string& select) {
    inCondition = conditionMet = false;
    lines.clear();
    const char* p = text;
    for (;;) {
        const char* end = p;
        while (*end && *end != '\r' && *end != '\n') ++end;
        if (!*end) {
            if (end > p) lineRule(std::string(p, end));
            break;
        }
        lineRule(std::string(p, end));
        p = end + ((end[0] == '\r' && end[1] == '\n') ? 2 : 1);
    }
    ListList* list = setup.list;
    if (!list) return;
    for (const std::string& row : lines) list->addEntry(row.c_str(), INT_MAX, 0);
    list->showEntries(false);
    for (size_t i = 0; i < lines.size(); ++i)
        if (startsNoCase(lines[i], kRule) && setup.gadget)
            setup.gadget->setRowStyle(static_cast<int>(i), setup.normalFont ? setup.normalFont->getSize() : 0,
                                      setup.backgroundColour, kRuleHeight);
    list->select(0, false);
    if (!select.empty() && list->selectByName(select.c_str(), true) < 0 &&
        list->selectByName((kBold + select).c_str(), true) < 0)
        list->select(0, false);
    if (IContentListView* view = list->listGadget()) view->repaint();
}

bool QssAppHelpViewer::tagMet(const std::string& tags) const {
    auto holds = [](const std::string& list, const std::string& tag) {
        size_t at = 0;
        while (at <= list.size()) {
            const size_t semi = list.find(';', at);
            const size_t end = semi == std::string::npos ? list.size() : semi;
            if (list.compare(at, end - at, tag) == 0) return true;
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
        return false;
    };
    size_t at = 0;
    while (at <= tags.size()) {
        const size_t semi = tags.find(';', at);
        const std::string tag = tags.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        if (!tag.empty() && (holds(setup.platformTags, tag) || (!topicTags.empty() && holds(topicTags, tag)) ||
                             (!deviceTags.empty() && holds(deviceTags, tag))))
            return true;
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    return false;
}

void QssAppHelpViewer::lineRule(const std::string& line) {
    if (startsNoCase(line, kCond)) {
        inCondition = true;
        const size_t start = std::strlen(kCond);
        const size_t quote = line.find('"', start);
        // Without its closing quote the block is met by no tag.
        conditionMet = quote != std::string::npos && tagMet(line.substr(start, quote - start));
        return;
    }
    if (startsNoCase(line, kCondEnd)) {
        inCondition = conditionMet = false;
        return;
    }
    if (inCondition && !conditionMet) return;

    const Measured m = measureRow(line.c_str());
    // The visible text as the line holds it (substitutions are for drawing only).
    const std::string prefix = line.substr(0, static_cast<size_t>(m.markupLength));
    const std::string visible = line.substr(static_cast<size_t>(m.markupLength));
    // A row is drawn with its substitution in place, so that is what must fit.
    if (visible.empty() || fitting(m.font, m.visible, wrap) >= charsOf(m.visible.c_str(), m.visible.size()) ||
        fitting(m.font, visible, wrap) == 0) {
        addRow(line);
        return;
    }
    size_t indentEnd = 0;
    if (visible[0] == '-') ++indentEnd;
    while (indentEnd < visible.size() && isBlank(visible[indentEnd])) ++indentEnd;
    std::string indent = visible.substr(0, indentEnd);
    int indentWidth = indentEnd ? widthOf(m.font, indent) : 0;
    const int indentChars = static_cast<int>(indentEnd);

    size_t at = indentEnd;
    bool first = true;
    while (at < visible.size()) {
        const std::string rest = visible.substr(at);
        int chars;
        if (first)
            chars = fitting(m.font, visible, wrap) - indentChars;
        else
            chars = fitting(m.font, rest, wrap - indentWidth);
        if (chars < 1) chars = 1;
        size_t take = bytesOfChars(rest.c_str(), rest.size(), chars);
        if (take < rest.size()) {
            // Back to the last blank, when one lies after the first character.
            size_t blank = take;
            while (blank > 0 && !isBlank(rest[blank])) --blank;
            if (blank >= 1) take = blank;
        }
        // The characters were counted without the substitution: a row that draws wider with it breaks at
        // an earlier blank.
        while (widthOf(m.font, substitute(indent + rest.substr(0, take))) > wrap) {
            size_t blank = take > 0 ? take - 1 : 0;
            while (blank > 0 && !isBlank(rest[blank])) --blank;
            if (blank < 1) break;
            take = blank;
        }
        addRow(cutWhole(prefix + indent + rest.substr(0, take), kRowBytes));
        at += take;
        if (first && !indent.empty() && indent[0] == '-') {
            indent[0] = ' ';
            indentWidth = widthOf(m.font, indent);
        }
        first = false;
        while (at < visible.size() && isBlank(visible[at])) ++at;
    }
}

void QssAppHelpViewer::addRow(std::string row) { lines.push_back(std::move(row)); }

QssAppHelpViewer::Measured QssAppHelpViewer::measureRow(const char* row) const {
    Measured m;
    m.font = setup.normalFont;
    if (!row) return m;
    if (startsNoCase(row, kRule)) {
        m.markupLength = 4;
        return m;
    }
    if (startsNoCase(row, kBold)) {
        m.markupLength = 3;
        m.font = setup.boldFont ? setup.boldFont : setup.normalFont;
    } else if (startsNoCase(row, kLink)) {
        const char* close = std::strchr(row, '>');
        m.markupLength = close ? static_cast<int>(close - row) + 1 : static_cast<int>(std::strlen(kLink));
    }
    m.visible = substitute(row + m.markupLength);
    return m;
}

std::string QssAppHelpViewer::substitute(const std::string& text) const {
    const size_t amp = text.find('&');
    if (amp == std::string::npos || amp + 2 >= text.size() || text[amp + 2] != ';') return text;
    std::string by;
    switch (text[amp + 1]) {
        case 'v': by = version; break;
        case 'n': by = setup.nameText; break;
        case 'p': by = setup.pText; break;
        case 's': by = std::to_string(setup.surfaceWidth) + "x" + std::to_string(setup.surfaceHeight); break;
        default: return text;
    }
    return text.substr(0, amp) + by + text.substr(amp + 3);
}

void QssAppHelpViewer::paintRow(QvGraphicsContext* g, const QvRect& box, bool selected, const char* text) {
    if (!g || !text) return;
    QvColour colour = setup.textColour;
    if (startsNoCase(text, kHelpLink) || startsNoCase(text, kFindLink))
        colour = setup.helpLinkColour;
    else if (startsNoCase(text, kLink))
        colour = setup.webLinkColour;
    g->fillRect(box.x, box.y, setup.backgroundColour, box.w, box.h);
    if (selected) {
        g->fillRect(box.x, box.y, setup.selectionColour, setup.barWidth, box.h);
        g->fillRect(box.x + box.w - 1 - setup.barWidth, box.y, setup.selectionColour, setup.barWidth, box.h);
    }
    if (startsNoCase(text, kRule)) {
        g->drawLine(box.x, box.y, setup.ruleColour, box.x + box.w - 1, box.y, 1);
        return;
    }
    const Measured m = measureRow(text);
    const QvRect inner{box.x + setup.barWidth + setup.textIndent, box.y, box.w, box.h};
    drawTextThunk(g, m.font, inner.x, inner.y, inner.w, inner.h, m.visible.c_str(), -1, QV_ALIGN_CENTRE_Y, colour);
}

int QssAppHelpViewer::activateSelectedRow() {
    ListList* list = setup.list;
    const char* row = list ? list->selectedName() : nullptr;
    if (!row) return 0;
    std::string target;
    if (startsNoCase(row, kFindLink)) {
        if (!quoted(row, std::strlen(kFindLink), target)) return 0;
        const int remembered = list->selectedIndex();
        list->select(list->itemCount() - 1, false);
        if (list->selectByName(target.c_str(), true) < 0 && list->selectByName((kBold + target).c_str(), true) < 0)
            list->select(remembered, false);
    } else if (startsNoCase(row, kHelpLink)) {
        if (quoted(row, std::strlen(kHelpLink), target)) requestTopic(target.c_str(), nullptr, 0);
    } else if (startsNoCase(row, kLink)) {
        const char* start = row + std::strlen(kLink);
        while (isBlank(*start)) ++start;
        const char* quote = std::strchr(start, '"');
        std::string address = quote ? std::string(start, quote) : std::string(start);
        if (!startsNoCase(address, "http:") && !startsNoCase(address, "file:")) address = "http://" + address;
        openUrl(address.c_str());
    }
    return 0;
}
