#include "ui/QvGadget.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvLayoutNumbers.h"
#include "ui/QvSkin.h"

namespace {

constexpr QvColour kFace = 0x00404850;
constexpr QvColour kFaceDown = 0x00606C78;
constexpr QvColour kEdge = 0x00A0A8B0;
constexpr QvColour kWell = 0x00101418;
constexpr QvColour kAccent = 0x0040A0FF;
constexpr QvColour kFocusDefault = 0x00FF0000;

QvColour focusColour(const QvWidget* w) {
    QvContext* context = w->getContext();
    QvSkin* skin = context ? context->getSkin() : nullptr;
    return skin ? static_cast<QvColour>(qvPtrToInt(skin->query(QV_SKIN_QUERY_FOCUS_COLOUR, 0))) : kFocusDefault;
}

int clampInt(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// The number after "key=" up to the end of the pair, as a colour: hex, "0x" optional.
QvColour parseColour(const char* text) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    return static_cast<QvColour>(strtoul(text, nullptr, 16));
}

}  // namespace

// ---------------------------------------------------------------- style texts

bool QvStyleText::parse(const char* text, bool button) {
    *this = QvStyleText();
    if (!text) return false;
    const char* p;
    char closer = 0;
    if (strncmp(text, "np=", 3) == 0) {
        p = text + 3;
    } else if (button && (text[0] == '[' || text[0] == '<')) {
        closer = text[0] == '[' ? ']' : '>';
        p = text + 1;
    } else {
        return false;
    }
    present = true;
    while (*p && *p != closer) {
        const char* eq = p;
        while (*eq && *eq != '=' && *eq != ';' && *eq != closer) ++eq;
        const char* end = eq;
        while (*end && *end != ';' && *end != closer) ++end;
        if (*eq == '=') {
            QvString key(p, static_cast<int>(eq - p));
            QvString value(eq + 1, static_cast<int>(end - eq - 1));
            if (key.compare("m") == 0) label = value;
            else if (key.compare("i") == 0) icon = value;
            else if (key.compare("p") == 0) pressedIcon = value;
            else if (key.compare("f") == 0) fontSize = qvLayoutNumber(value.c_str(), 0, 0, kQvLayoutMaxFontSize);
            else if (key.compare("a") == 0) align = atoi(value.c_str());
            else if (key.compare("c") == 0) {
                hasColour = true;
                colour = parseColour(value.c_str());
            } else if (key.compare("url") == 0) {
                if (value.c_str()[0] == '/') {
                    url.set("https://");
                    url.append(kQvHostMixes);
                    url.append(value);
                } else {
                    url = value;
                }
            }
        }
        p = *end == ';' ? end + 1 : end;
    }
    return true;
}

// ---------------------------------------------------------------- base

QvGadget::QvGadget(QvHostSurface* surface) : QvWidget(surface) {}

QvGadget::~QvGadget() {
    if (cachedFont) cachedFont->release();
}

bool QvGadget::create(const QvGadgetCreate& r) {
    record = r;
    // The caller's texts: the gadgets that keep one copy it.
    record.data = nullptr;
    record.fontName = nullptr;
    dialog = r.owner;
    setBounds(r.x, r.y, r.width, r.height);
    setFontSize(r.fontSize > 0 || !r.fontName ? r.fontSize : QvGuiAdaptor::fontNameSize(r.fontName));
    if (r.align) align = r.align;
    if (r.c1) colour = r.c1;
    if (r.flags & QV_GADGET_HIDDEN) setVisible(false);
    if (r.flags & QV_GADGET_DISABLED) enabled = false;
    if (r.flags & QV_GADGET_NO_FOCUS) focusable = false;
    return true;
}

intptr_t QvGadget::getProperty(int) {
    return 0;
}

intptr_t QvGadget::handleMessage(int, intptr_t) {
    return 0;
}

bool QvGadget::setText(const char*) {
    return false;
}

bool QvGadget::setTextById(int) {
    return false;
}

void QvGadget::setEnabled(bool on) {
    if (enabled == on) return;
    enabled = on;
    // The dialog keeps the keys, so that its navigation goes on from here.
    if (!on && hasFocus()) {
        if (dialog) dialog->grabFocus();
        else getHostSurface()->setFocusedWidget(nullptr);
    }
    repaint();
}

void QvGadget::takeText(const char* t, bool button, QvString& out, QvStyleText* style) {
    QvStyleText parsed;
    if (!parsed.parse(t, button)) {
        out.set(t);
    } else {
        out = parsed.label;
        if (parsed.fontSize > 0) setFontSize(parsed.fontSize);
        if (parsed.hasColour) colour = parsed.colour;
        if (parsed.align >= 0) align = parsed.align;
    }
    if (style) *style = parsed;
    repaint();
}

bool QvGadget::canFocus() const {
    return focusable && enabled && isShowing() && !(record.flags & QV_GADGET_NO_FOCUS);
}

void QvGadget::focusChanged(bool on) {
    if (on && dialog) dialog->gadgetFocused(this);
    repaint();
}

QvFont* QvGadget::getScaledFont(QvFont* f, int designSize) {
    return dialog ? dialog->getScaledFont(f, designSize) : f;
}

void QvGadget::paint(QvGraphicsContext* g) {
    paintContent(g);
    if (hasFocus()) g->drawRect(0, 0, focusColour(this), getWidth(), getHeight(), 2);
}

void QvGadget::setFontSize(int size) {
    if (size == fontSize && cachedFont) return;
    fontSize = size;
    if (cachedFont) cachedFont->release();
    cachedFont = nullptr;
}

QvFont* QvGadget::font() {
    if (!cachedFont) {
        QvGuiAdaptor* adaptor = getGuiAdaptor();
        if (adaptor) cachedFont = adaptor->getFont(fontSize > 0 ? fontSize : QvGuiAdaptor::kDefaultFontSize, true);
    }
    return cachedFont;
}

QvColour QvGadget::shown(QvColour c) const {
    return enabled ? c : colourWithOpacity(c, 0.4f);
}

bool QvGadget::notifyHandler(int a, int b) {
    if (!handler) return false;
    handler(this, handlerContext, a, b);
    return true;
}

bool QvGadget::dialogClosing() const {
    return dialog && dialog->isClosing();
}

// ---------------------------------------------------------------- text

bool QvGadget_Text::create(const QvGadgetCreate& r) {
    QvGadget::create(r);
    setText(r.data);
    return true;
}

bool QvGadget_Text::setText(const char* t) {
    takeText(t, false, text);
    return true;
}

void QvGadget_Text::setClickHandler(ClickHandler h, void* context) {
    clicker = h;
    clickerContext = context;
    setTakesMouse(h != nullptr || takesMouse());
}

bool QvGadget_Text::mouseDown(const QvMouseEvent& e) {
    if (!clicker || !enabled || dialogClosing()) return false;
    pressPoint = QvPoint{e.x, e.y};
    clicker(this, clickerContext);
    return true;
}

void QvGadget_Text::paintContent(QvGraphicsContext* g) {
    if (painter) {
        painter(this, g, painterContext);
        return;
    }
    g->drawTextInBox(font(), QvRect{0, 0, getWidth(), getHeight()}, text.c_str(), -1, align, shown(colour));
}

// ---------------------------------------------------------------- text area

bool QvGadget_TextArea::setText(const char* t) {
    QvGadget_Text::setText(t);
    setMaxChars(maxChars);
    return true;
}

bool QvGadget_Text::cutToChars(int n) {
    if (n < 0 || text.getCharCount() <= n) return false;
    QvString copy(text);
    text.assignChars(copy.c_str(), n);
    repaint();
    return true;
}

void QvGadget_TextArea::setMaxChars(int n) {
    maxChars = n;
    cutToChars(n);
}

void QvGadget_TextArea::paintContent(QvGraphicsContext* g) {
    QvFont* f = font();
    if (!f) return;
    const int lineHeight = f->getHeight() > 0 ? f->getHeight() : 1;
    const char* p = text.c_str();
    int y = 0;
    while (*p && y < getHeight()) {
        const char* nl = strchr(p, '\n');
        QvString line(p, nl ? static_cast<int>(nl - p) : static_cast<int>(strlen(p)));
        // Each line wraps at the width; a line that fits no character still shows one.
        const char* q = line.c_str();
        while (*q && y < getHeight()) {
            int n = f->charsFittingWidth(q, getWidth());
            if (n <= 0) n = 1;
            // Break after the last blank that fits, unless the rest fits whole or no blank does.
            const char* cut = utf8Advance(q, n);
            if (*cut && *cut != ' ') {
                int blank = -1, i = 0;
                for (const char* c = q; c < cut && i < n; c = utf8Advance(c, 1), ++i)
                    if (*c == ' ') blank = i;
                if (blank > 0) n = blank + 1;
            }
            g->drawTextInBox(f, QvRect{0, y, getWidth(), lineHeight}, q, n, align & QV_ALIGN_CENTRE_X, shown(colour));
            q = utf8Advance(q, n);
            y += lineHeight;
        }
        if (line.isEmpty()) y += lineHeight;
        p = nl ? nl + 1 : p + strlen(p);
    }
}

// ---------------------------------------------------------------- edit text

QvGadget_EditText::QvGadget_EditText(QvHostSurface* surface) : QvGadget_Text(surface) {
    focusable = true;
    setTakesMouse(true);
    align = QV_ALIGN_CENTRE_Y;
}

bool QvGadget_EditText::setText(const char* t) {
    changed = false;
    QvGadget_Text::setText(t);
    setMaxChars(maxChars);
    caret = text.getCharCount();
    caretMoved();
    return true;
}

void QvGadget_EditText::setMaxChars(int n) {
    maxChars = n;
    if (cutToChars(n)) setCaret(caret);
}

void QvGadget_EditText::setCaret(int index) {
    const int n = text.getCharCount();
    caret = index < 0 ? 0 : (index > n ? n : index);
    caretMoved();
}

bool QvGadget_EditText::isTypable(uint32_t cp) {
    // Control characters, lone surrogates and what lies past Unicode never go into a name.
    return cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

int QvGadget_EditText::caretByte() const {
    return utf8ByteLength(text.c_str(), caret);
}

bool QvGadget_EditText::isCaretShown() const {
    return hasFocus() && ((qvGetTimeMs() - caretShownAt) / kBlinkMs) % 2 == 0;
}

void QvGadget_EditText::caretMoved() {
    caretShownAt = qvGetTimeMs();
    keepCaretInView();
    postBlink();
    repaint();
}

void QvGadget_EditText::postBlink() {
    // One timer at a time, due at the next change of the blink.
    if (blinkPosted || !hasFocus()) return;
    const uint32_t into = (qvGetTimeMs() - caretShownAt) % kBlinkMs;
    blinkPosted = QvWidget::postDelayedKeyEvent(this, QV_EVENT_CARET_BLINK, static_cast<int>(kBlinkMs - into));
}

void QvGadget_EditText::keepCaretInView() {
    QvFont* f = font();
    if (!f) return;
    const int box = getWidth() - 8 - kCaretWidth;
    const int full = f->measureText(text.c_str());
    if (full <= box) {
        scroll = 0;
        return;
    }
    const int at = f->measureText(text.c_str(), caretByte());
    if (at - scroll > box) scroll = at - box;
    if (at < scroll) scroll = at;
    // Scrolled no further than the end needs.
    scroll = clampInt(scroll, 0, full - box);
}

void QvGadget_EditText::report(int code) {
    if (notifyHandler(code, 0)) return;
    if (dialog) dialog->handleGadgetEvent(this, code);
}

bool QvGadget_EditText::handleEvent(QvKeyEvent* e) {
    if (!e) return false;
    if (e->code == QV_EVENT_CARET_BLINK) {
        blinkPosted = false;
        if (hasFocus()) {
            repaint();
            postBlink();
        }
        return true;
    }
    if (!enabled || dialogClosing()) return false;
    const int n = text.getCharCount();
    switch (e->code) {
    case QV_KEY_CHARACTER: {
        const uint32_t cp = static_cast<uint32_t>(e->data);
        if (!isTypable(cp) || (maxChars >= 0 && n >= maxChars)) return true;
        const int at = caretByte();
        QvString edited(text.c_str(), at);
        edited.appendCodePoint(cp);
        edited.append(text.c_str() + at);
        text = edited;
        ++caret;
        break;
    }
    case QV_KEY_BACKSPACE:
    case QV_KEY_DELETE: {
        // The character before the caret, or the one after it.
        const int from = e->code == QV_KEY_BACKSPACE ? caret - 1 : caret;
        if (from < 0 || from >= n) return true;
        const int a = utf8ByteLength(text.c_str(), from);
        const int b = utf8ByteLength(text.c_str(), from + 1);
        QvString edited(text.c_str(), a);
        edited.append(text.c_str() + b);
        text = edited;
        caret = from;
        break;
    }
    case QV_KEY_LEFT:
    case QV_KEY_RIGHT:
        setCaret(caret + (e->code == QV_KEY_LEFT ? -1 : 1));
        return true;
    case QV_KEY_HOME:
    case QV_KEY_END:
        setCaret(e->code == QV_KEY_HOME ? 0 : n);
        return true;
    case QV_KEY_ENTER:
        return activate();
    default:
        return false;
    }
    changed = true;
    caretMoved();
    return true;
}

bool QvGadget_EditText::activate() {
    changed = false;
    report(QV_STATUS_EDIT_COMMITTED);
    return true;
}

bool QvGadget_EditText::mouseDown(const QvMouseEvent&) {
    if (!enabled || !dialog || dialogClosing()) return false;
    dialog->focusGadget(this);
    return true;
}

void QvGadget_EditText::focusChanged(bool on) {
    QvGadget::focusChanged(on);
    if (on) caretMoved();
    if (!on && changed && !dialogClosing()) {
        changed = false;
        report(QV_STATUS_EDIT_CHANGED_LEFT);
    }
}

void QvGadget_EditText::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    g->fillRect(0, 0, shown(kWell), w, h);
    g->drawRect(0, 0, shown(kEdge), w, h, 1);
    QvFont* f = font();
    if (!f) return;
    keepCaretInView();
    const QvRect box{4, 0, w - 8, h};
    const int full = f->measureText(text.c_str());
    // A text that fits stands where its alignment puts it; a longer one is scrolled.
    int x = box.x - scroll;
    if (scroll == 0 && full + kCaretWidth <= box.w) {
        if (align & QV_ALIGN_RIGHT) x = box.x + box.w - full - kCaretWidth;
        else if (align & QV_ALIGN_CENTRE_X) x = box.x + (box.w - full) / 2;
    }
    g->saveAndClip(box);
    g->drawTextInBox(f, QvRect{x, 0, full + kCaretWidth, h}, text.c_str(), -1, align & QV_ALIGN_CENTRE_Y,
                     shown(colour));
    if (isCaretShown()) {
        const int fh = f->getHeight();
        const int top = (align & QV_ALIGN_CENTRE_Y) ? (h - fh) / 2 : 0;
        g->fillRect(x + f->measureText(text.c_str(), caretByte()), top, shown(colour), kCaretWidth, fh);
    }
    g->restore();
}

// ---------------------------------------------------------------- button

QvGadget_Button::QvGadget_Button(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
    align = QV_ALIGN_CENTRE_X | QV_ALIGN_CENTRE_Y;
}

QvGadget_Button::~QvGadget_Button() {
    if (icon) icon->release();
    if (pressedIcon) pressedIcon->release();
}

bool QvGadget_Button::create(const QvGadgetCreate& r) {
    QvGadget::create(r);
    setText(r.data);
    return true;
}

bool QvGadget_Button::setText(const char* t) {
    QvStyleText style;
    takeText(t, true, label, &style);
    url = style.url;
    QvGuiAdaptor* adaptor = getGuiAdaptor();
    for (auto [slot, path] : {std::pair<QvImage**, const QvString*>{&icon, &style.icon}, {&pressedIcon, &style.pressedIcon}}) {
        if (*slot) (*slot)->release();
        *slot = adaptor && path->isNotEmpty() ? adaptor->getCachedImage(path->c_str()) : nullptr;
    }
    return true;
}

bool QvGadget_Button::setTextById(int id) {
    const char* t = dialog ? dialog->lookupText(id) : nullptr;
    return t && setText(t);
}

bool QvGadget_Button::mouseDown(const QvMouseEvent&) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    down = true;
    longPress = false;
    downAt = qvGetTimeMs();
    if (longPressEnabled) QvWidget::postDelayedKeyEvent(this, QV_EVENT_LONG_PRESS, static_cast<int>(kLongPressMs));
    repaint();
    return true;
}

bool QvGadget_Button::heldLongEnough() const {
    return longPressEnabled && qvGetTimeMs() - downAt >= kLongPressMs;
}

bool QvGadget_Button::handleEvent(QvKeyEvent* e) {
    if (!e || e->code != QV_EVENT_LONG_PRESS) return QvGadget::handleEvent(e);
    // The timer of an earlier press finds the button up, or held again for less than the time.
    if (down && !longPress && heldLongEnough() && enabled && !dialogClosing()) {
        longPress = true;
        press();
    }
    return true;
}

void QvGadget_Button::mouseUp(const QvMouseEvent& e) {
    if (!down) return;
    down = false;
    repaint();
    if (longPress) return;  // pressed already, while held
    if (!containsLocal(e.x, e.y) || !enabled || dialogClosing()) return;
    // A timer that came late still makes a long hold a long press.
    longPress = heldLongEnough();
    press();
}

bool QvGadget_Button::activate() {
    if (!enabled) return false;
    longPress = false;
    press();
    return true;
}

void QvGadget_Button::press() {
    // A link button is all its style text: no dialog code handles it.
    if (url.isNotEmpty()) {
        openUrl(getContext(), url.c_str());
        return;
    }
    if (notifyHandler(0, 0)) return;
    if (dialog) dialog->gadgetPressed(this);
}

void QvGadget_Button::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    QvImage* image = down && pressedIcon ? pressedIcon : icon;
    if (image) {
        g->drawImageKeepAspect(image, QvRect{0, 0, w, h}, enabled ? 1.0f : 0.4f);
    } else {
        g->fillRoundedRect(0, 0, shown(down ? kFaceDown : kFace), w, h, 6);
    }
    if (label.isNotEmpty()) g->drawTextInBox(font(), QvRect{0, 0, w, h}, label.c_str(), -1, align, shown(colour));
}

QvGadget_Button* createButtonGadget(QvHostSurface* surface, const QvGadgetCreate& record) {
    if (!surface) return nullptr;
    auto* button = new QvGadget_Button(surface);
    button->initWidget();
    if (!button->create(record)) {
        button->release();
        return nullptr;
    }
    return button;
}

// ---------------------------------------------------------------- check box and radio

QvGadget_Checkbox::QvGadget_Checkbox(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
}

bool QvGadget_Checkbox::create(const QvGadgetCreate& r) {
    QvGadget::create(r);
    setText(r.data);
    checked = r.value == 1;
    return true;
}

bool QvGadget_Checkbox::setText(const char* t) {
    takeText(t, false, label);
    return true;
}

void QvGadget_Checkbox::setChecked(int state) {
    bool on = state == 1;
    if (on == checked) return;
    checked = on;
    repaint();
}

void QvGadget_Checkbox::userToggle() {
    checked = !checked;
}

bool QvGadget_Checkbox::mouseDown(const QvMouseEvent&) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    activate();
    return true;
}

bool QvGadget_Checkbox::activate() {
    if (!enabled) return false;
    userToggle();
    repaint();
    if (!notifyHandler(0, 0) && dialog) dialog->gadgetPressed(this);
    return true;
}

void QvGadget_Checkbox::paintContent(QvGraphicsContext* g) {
    const int side = getHeight() < getWidth() ? getHeight() : getWidth();
    g->fillRect(0, 0, shown(kWell), side, side);
    g->drawRect(0, 0, shown(kEdge), side, side, 1);
    if (checked) g->fillRect(side / 4, side / 4, shown(kAccent), side - side / 2, side - side / 2);
    g->drawTextInBox(font(), QvRect{side + 6, 0, getWidth() - side - 6, getHeight()}, label.c_str(), -1,
                     QV_ALIGN_CENTRE_Y, shown(colour));
}

void QvGadget_Radio::userToggle() {
    checked = true;
}

void QvGadget_Radio::paintContent(QvGraphicsContext* g) {
    const int side = getHeight() < getWidth() ? getHeight() : getWidth();
    g->fillEllipseCentred(side / 2, side / 2, shown(kEdge), side, side);
    g->fillEllipseCentred(side / 2, side / 2, shown(kWell), side - 2, side - 2);
    if (checked) g->fillEllipseCentred(side / 2, side / 2, shown(kAccent), side / 2, side / 2);
    g->drawTextInBox(font(), QvRect{side + 6, 0, getWidth() - side - 6, getHeight()}, label.c_str(), -1,
                     QV_ALIGN_CENTRE_Y, shown(colour));
}

// ---------------------------------------------------------------- frame

void QvGadget_Frame::paintContent(QvGraphicsContext* g) {
    QvFont* f = font();
    const int top = f ? f->getHeight() / 2 : 0;
    g->drawRect(0, top, shown(kEdge), getWidth(), getHeight() - top, 1);
    if (text.isNotEmpty() && f) {
        int tw = f->getStringWidth(text.c_str());
        g->fillRect(8, 0, shown(0x00202020), tw + 8, f->getHeight());
        g->drawText(f, 12, 0, text.c_str(), shown(colour));
    }
}

// ---------------------------------------------------------------- slider and knob

QvGadget_Slider_Base::QvGadget_Slider_Base(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
}

bool QvGadget_Slider_Base::create(const QvGadgetCreate& r) {
    QvGadget::create(r);
    steps = r.value < 2 ? 100 : r.value;
    position = 0;
    return true;
}

void QvGadget_Slider_Base::setStepRange(int min, int max) {
    if (min > 0) {
        max -= min;
        min = 0;
    }
    if (max <= 1) return;
    minimum = min;
    steps = max;
    position = clampInt(position, minimum, steps);
    repaint();
}

bool QvGadget_Slider_Base::setSteps(int n) {
    if (n < 2) return false;
    minimum = 0;
    steps = n;
    position = clampInt(position, 0, steps);
    repaint();
    return true;
}

void QvGadget_Slider_Base::setPosition(int p, bool notify) {
    p = clampInt(p, minimum, steps);
    bool moved = p != position;
    position = p;
    if (moved) repaint();
    if (notify) userMove(p);
}

void QvGadget_Slider_Base::setValueRange(int n, int lo, int hi, bool log) {
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) hi = lo + 1;
    valueMode = true;
    logarithmic = log;
    valueMin = lo;
    valueMax = hi;
    setSteps(n);
}

int QvGadget_Slider_Base::valueFromPosition() const {
    if (!valueMode) return position;
    const double span = steps > 0 ? static_cast<double>(position) / steps : 0.0;
    double v;
    if (logarithmic && valueMin > 0) {
        const double a = std::log10(static_cast<double>(valueMin)), b = std::log10(static_cast<double>(valueMax));
        v = std::pow(10.0, a + span * (b - a));
    } else {
        v = valueMin + span * (static_cast<double>(valueMax) - valueMin);
    }
    return static_cast<int>(v);
}

void QvGadget_Slider_Base::setPositionFromValue(int value) {
    if (!valueMode) {
        setPosition(value, false);
        return;
    }
    double p;
    if (logarithmic && valueMin > 0) {
        // Values at or below 0 have no logarithm: they stand at the bottom of the range.
        if (value <= 0) {
            p = 0;
        } else {
            const double a = std::log10(static_cast<double>(valueMin)), b = std::log10(static_cast<double>(valueMax));
            p = (std::log10(static_cast<double>(value)) - a) / ((b - a) / steps) + 0.5;
        }
    } else {
        p = (static_cast<double>(value) - valueMin) * steps / (static_cast<double>(valueMax) - valueMin);
    }
    if (!(p > minimum)) p = minimum;
    if (p > steps) p = steps;
    setPosition(static_cast<int>(p), false);
}

void QvGadget_Slider_Base::userMove(int p) {
    if (notifyHandler(p, 0)) return;
    if (dialog) dialog->onSliderMoved(this, p);
}

int QvGadget_Slider_Base::positionAt(int x, int) const {
    const int inset = getHeight() / 2;
    const int track = getWidth() - 2 * inset;
    if (track <= 0) return minimum;
    const long long span = static_cast<long long>(steps) - minimum;
    return clampInt(minimum + static_cast<int>((static_cast<long long>(x - inset) * span + track / 2) / track), minimum,
                    steps);
}

bool QvGadget_Slider_Base::handleEvent(QvKeyEvent* e) {
    if (!enabled || dialogClosing()) return false;
    int delta = 0;
    if (e->code == QV_KEY_LEFT) delta = -1;
    else if (e->code == QV_KEY_RIGHT) delta = 1;
    else if (keepsUpDownKeys() && e->code == QV_KEY_UP) delta = 1;
    else if (keepsUpDownKeys() && e->code == QV_KEY_DOWN) delta = -1;
    if (!delta) return false;
    int p = clampInt(position + delta, minimum, steps);
    if (p != position) {
        position = p;
        repaint();
        userMove(p);
    }
    return true;
}

bool QvGadget_Slider_Base::mouseDown(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    dragStartY = e.y;
    dragStartPosition = position;
    mouseDrag(e);
    return true;
}

void QvGadget_Slider_Base::mouseDrag(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return;
    int p = positionAt(e.x, e.y);
    if (p == position) return;
    position = p;
    repaint();
    userMove(p);
}

void QvGadget_Slider_Base::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    const int inset = h / 2;
    const int track = w - 2 * inset;
    g->fillRoundedRect(inset, h / 2 - 3, shown(kWell), track > 0 ? track : 0, 6, 3);
    const long long span = static_cast<long long>(steps) - minimum;
    const int at = inset + (span > 0 && track > 0 ? static_cast<int>((position - minimum) * static_cast<long long>(track) / span) : 0);
    g->fillRoundedRect(inset, h / 2 - 3, shown(kAccent), at - inset, 6, 3);
    g->fillEllipseCentred(at, h / 2, shown(kEdge), h * 3 / 4, h * 3 / 4);
}

void QvGadget_Knob::mouseDrag(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return;
    // A drag over the knob's height turns it through its whole range.
    const int h = getHeight() > 0 ? getHeight() : 1;
    const long long span = static_cast<long long>(steps) - minimum;
    int p = clampInt(dragStartPosition + static_cast<int>((dragStartY - e.y) * span / h), minimum, steps);
    if (p == position) return;
    position = p;
    repaint();
    userMove(p);
}

void QvGadget_Knob::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    const int side = w < h ? w : h;
    const int cx = w / 2, cy = h / 2;
    g->fillEllipseCentred(cx, cy, shown(kFace), side, side);
    g->fillEllipseCentred(cx, cy, shown(kWell), side * 3 / 4, side * 3 / 4);
    // The pointer sweeps 270 degrees, from lower left through the top to lower right.
    const long long span = static_cast<long long>(steps) - minimum;
    const double f = span > 0 ? static_cast<double>(position - minimum) / static_cast<double>(span) : 0.0;
    const double angle = (225.0 - 270.0 * f) * 3.14159265358979 / 180.0;
    const int r = side * 3 / 8;
    g->drawLine(cx, cy, shown(kAccent), cx + static_cast<int>(r * std::cos(angle)), cy - static_cast<int>(r * std::sin(angle)),
                3);
}

// ---------------------------------------------------------------- null-safe forwarders

QvGadget_Slider_Base* asSlider(QvGadget* gadget) {
    if (!gadget) return nullptr;
    QvGadgetKind k = gadget->getKind();
    return k == QvGadgetKind::Slider || k == QvGadgetKind::Knob ? static_cast<QvGadget_Slider_Base*>(gadget) : nullptr;
}

void gadgetSetSteps(QvGadget* gadget, int n) {
    if (auto* s = asSlider(gadget)) s->setSteps(n);
}

void gadgetSetPosition(QvGadget* gadget, int p) {
    if (auto* s = asSlider(gadget)) s->setPosition(p, false);
}

int gadgetGetPosition(QvGadget* gadget) {
    auto* s = asSlider(gadget);
    return s ? s->getPosition() : 0;
}

void gadgetSetValueRange(QvGadget* gadget, int n, int lo, int hi, bool log) {
    if (auto* s = asSlider(gadget)) s->setValueRange(n, lo, hi, log);
}

int gadgetGetValue(QvGadget* gadget) {
    auto* s = asSlider(gadget);
    return s ? s->valueFromPosition() : 0;
}

void gadgetSetValue(QvGadget* gadget, int value) {
    if (auto* s = asSlider(gadget)) s->setPositionFromValue(value);
}

void showSliderValue(QvGadget* label, QvGadget* slider, int offset) {
    auto* s = asSlider(slider);
    if (!label || !s) return;
    char text[24];
    snprintf(text, sizeof text, "%d", (s->isValueMode() ? s->valueFromPosition() : s->getPosition()) + offset);
    label->setText(text);
}
