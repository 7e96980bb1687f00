#include "ui/QvDialog.h"

#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGadgetPicture.h"
#include "ui/QvGadgetXy.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"
#include "ui/QvLayoutNumbers.h"
#include "ui/QvUiPath.h"
#include "ui/QvXml.h"
#include "ui/StringResource.h"

namespace {

QvPictureGadgetFactory gPictureFactory = &createPictureGadget;

// A layout number, clamped to lo..hi; the default range takes any int.
int intAttribute(const TiXmlElement* e, const char* name, int fallback, int lo = INT_MIN, int hi = INT_MAX) {
    return qvLayoutNumber(e->Attribute(name), fallback, lo, hi);
}
int positionAttribute(const TiXmlElement* e, const char* name) {
    return intAttribute(e, name, 0, -kQvLayoutMaxLength, kQvLayoutMaxLength);
}
int lengthAttribute(const TiXmlElement* e, const char* name, int fallback) {
    return intAttribute(e, name, fallback, 0, kQvLayoutMaxLength);
}
int fontAttribute(const TiXmlElement* e, const char* name, int fallback) {
    return intAttribute(e, name, fallback, 0, kQvLayoutMaxFontSize);
}

QvColour colourAttribute(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    if (!v || !*v) return 0;
    if (v[0] == '#') ++v;
    else if (v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v += 2;
    return static_cast<QvColour>(strtoul(v, nullptr, 16));
}

bool flagAttribute(const TiXmlElement* e, const char* name) {
    const char* v = e->Attribute(name);
    return v && (strcmp(v, "1") == 0 || strcasecmp(v, "true") == 0 || strcasecmp(v, "yes") == 0);
}

// Design pixels to surface pixels.
int scaled(int v, float f) {
    return qvLayoutScaled(v, f);
}

QvGadget* makeGadget(const char* type, QvHostSurface* surface) {
    struct Maker {
        const char* type;
        QvGadget* (*make)(QvHostSurface*);
    };
    static const Maker makers[] = {
        {"text", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Text(s); }},
        {"textarea", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_TextArea(s); }},
        {"edittext", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_EditText(s); }},
        {"button", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Button(s); }},
        {"checkbox", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Checkbox(s); }},
        {"radio", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Radio(s); }},
        {"frame", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Frame(s); }},
        {"gadget", [](QvHostSurface* s) -> QvGadget* { return new QvGadget(s); }},
        {"slider", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Slider(s); }},
        {"knob", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Knob(s); }},
        {"list", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_List(s); }},
        {"xy", [](QvHostSurface* s) -> QvGadget* { return new QvGadget_Xy(s); }},
    };
    for (const Maker& m : makers) {
        if (strcmp(m.type, type) == 0) return m.make(surface);
    }
    return nullptr;
}

// What a list item says beyond the record: rowh (else value) the row height, sep, border, keepopen, follow.
QvListOptions listOptions(const TiXmlElement* item, int value) {
    QvListOptions o;
    o.rowHeight = lengthAttribute(item, "rowh", value > 0 ? value : 40);
    o.separators = flagAttribute(item, "sep");
    o.border = flagAttribute(item, "border");
    o.keepOpen = flagAttribute(item, "keepopen");
    const char* follow = item->Attribute("follow");
    o.follow = !follow || !(strcmp(follow, "0") == 0 || strcasecmp(follow, "false") == 0);
    return o;
}

}  // namespace

void qvSetPictureGadgetFactory(QvPictureGadgetFactory factory) {
    gPictureFactory = factory ? factory : &createPictureGadget;
}

QvDialog::QvDialog(QvHostSurface* surface) : QvGadget(surface) {
    focusable = false;
    // A press on an empty part of the dialog must not reach what lies below it.
    setTakesMouse(true);
}

QvDialog::~QvDialog() = default;

void QvDialog::clearLayout() {
    for (const Placed& p : placed) {
        if (p.widget->getParent() == this) {
            removeChild(p.widget);
            p.widget->release();
        }
    }
    placed.clear();
    gadgets.clear();
    remembered = nullptr;
}

bool QvDialog::loadLayout(QvWidget* parent, int, const QvLayoutRequest& request) {
    initWidget();
    const char* path = request.path;
    QvContext* context = getContext();
    if (!path || !*path || !context || qvPathLeavesFolder(path)) return false;
    int size = 0;
    unsigned char* data = context->loadFile(path, &size);
    if (!data) return false;
    std::string folder(path);
    size_t slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    bool ok = loadLayoutText(parent, request, reinterpret_cast<const char*>(data), size, folder.c_str());
    qvFree(data);
    return ok;
}

bool QvDialog::loadLayoutText(QvWidget* parent, const QvLayoutRequest& request, const char* text, int length,
                              const char* folder) {
    initWidget();
    clearLayout();
    QvXml xml;
    if (!xml.parse(text, length)) return false;
    const TiXmlElement* root = xml.root();
    if (strcmp(root->Value(), "dialog") != 0) return false;

    const int parentW = parent ? parent->getWidth() : (getHostSurface() ? getHostSurface()->getWidth() : 0);
    const int parentH = parent ? parent->getHeight() : (getHostSurface() ? getHostSurface()->getHeight() : 0);
    int sw = lengthAttribute(root, "sw", 0), sh = lengthAttribute(root, "sh", 0);
    if (sw <= 0) sw = parentW > 0 ? parentW : 1;
    if (sh <= 0) sh = parentH > 0 ? parentH : 1;
    designWidth = lengthAttribute(root, "dw", sw);
    designHeight = lengthAttribute(root, "dh", sh);
    if (designWidth <= 0) designWidth = sw;
    if (designHeight <= 0) designHeight = sh;
    defaultFont = fontAttribute(root, "df", 0);
    const char* flagsText = root->Attribute("flags");
    background = !(flagsText && strstr(flagsText, "ub=0"));
    scaleX = qvLayoutScale(parentW, sw);
    scaleY = qvLayoutScale(parentH, sh);

    // A refused catalogue path reads nothing: the texts then look up as empty.
    catalogue.reset();
    if (const char* cat = root->Attribute("cat")) {
        catalogue = std::make_unique<StringResource>();
        if (*cat && !qvPathLeavesFolder(cat)) {
            std::string catPath = folder && *folder ? std::string(folder) + "/" + cat : std::string(cat);
            catalogue->load(catPath.c_str(), getContext());
        }
    }

    for (const TiXmlElement* item = root->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        if (!buildItem(item, request)) {
            clearLayout();
            return false;
        }
    }

    const int w = scaled(designWidth, scaleX), h = scaled(designHeight, scaleY);
    loadingScale = true;
    setBounds((parentW - w) / 2, (parentH - h) / 2, w, h);
    loadingScale = false;
    for (const Placed& p : placed) place(p);
    setVisible(showWhenPlaced());
    return true;
}

bool QvDialog::buildItem(const TiXmlElement* item, const QvLayoutRequest& request) {
    const char* type = item->Attribute("type");
    if (!type) type = "";
    const char* rawText = item->Attribute("text");
    const char* text = rawText ? (catalogue ? catalogue->lookup(rawText) : rawText) : "";
    Placed p{nullptr, positionAttribute(item, "x"), positionAttribute(item, "y"), lengthAttribute(item, "w", 0),
             lengthAttribute(item, "h", 0), fontAttribute(item, "fs", defaultFont), 0, false};

    QvGadget* gadget = nullptr;
    if (strcmp(type, "picture") == 0) {
        if (!gPictureFactory) return true;
        QvPictureGadgetRequest r;
        r.parent = this;
        r.text = text;
        r.x = scaled(p.x, scaleX);
        r.y = scaled(p.y, scaleY);
        r.w = scaled(p.w, scaleX);
        r.h = scaled(p.h, scaleY);
        r.c1 = colourAttribute(item, "c1");
        gadget = gPictureFactory(r);
        if (!gadget) return true;
        if (gadget->getParent() != this) addChild(gadget, 0);
        gadget->setDialog(this);
        // A picture without a width or height took its image's.
        p.ownSize = p.w == 0 || p.h == 0;
    } else {
        gadget = makeGadget(type, getHostSurface());
        if (!gadget) {
            qvDebugPrintf("layout: item type \"%s\" is not known here; skipped\n", type);
            return true;
        }
        QvGadgetCreate r;
        r.owner = this;
        r.data = text;
        // Steps, a tick state or a row height: none of them means anything past a surface's length.
        r.value = intAttribute(item, "value", 0, -kQvLayoutMaxLength, kQvLayoutMaxLength);
        r.x = scaled(p.x, scaleX);
        r.y = scaled(p.y, scaleY);
        r.width = scaled(p.w, scaleX);
        r.height = scaled(p.h, scaleY);
        r.fontSize = qvLayoutScaledFont(p.fontSize, scaleY);
        r.c1 = colourAttribute(item, "c1");
        r.c2 = colourAttribute(item, "c2");
        r.c3 = colourAttribute(item, "c3");
        r.align = intAttribute(item, "align", 0);
        if (flagAttribute(item, "hidden")) r.flags |= QV_GADGET_HIDDEN;
        if (flagAttribute(item, "disabled")) r.flags |= QV_GADGET_DISABLED;
        if (flagAttribute(item, "nofocus")) r.flags |= QV_GADGET_NO_FOCUS;
        gadget->initWidget();
        if (!gadget->create(r)) {
            gadget->release();
            return false;
        }
        if (QvGadget_List* list = asList(gadget)) {
            QvListOptions o = listOptions(item, r.value);
            p.rowHeight = o.rowHeight;
            o.rowHeight = std::max(1, scaled(o.rowHeight, scaleY));
            list->setOptions(o);
        }
        addChild(gadget, 0);
    }
    const char* name = item->Attribute("name");
    gadget->setLayoutName(name);
    if (name && *name && request.handlers) {
        for (const QvGadgetHandlerEntry* e = request.handlers; e->name; ++e) {
            if (strcasecmp(e->name, name) == 0) {
                gadget->setEventTarget(e->handler, request.context);
                break;
            }
        }
    }
    p.widget = gadget;
    placed.push_back(p);
    gadgets.push_back(gadget);
    return true;
}

void QvDialog::place(const Placed& p) {
    const int w = p.ownSize && p.w == 0 ? p.widget->getWidth() : scaled(p.w, scaleX);
    const int h = p.ownSize && p.h == 0 ? p.widget->getHeight() : scaled(p.h, scaleY);
    p.widget->setBounds(scaled(p.x, scaleX), scaled(p.y, scaleY), w, h);
    if (!p.widget->isGadget()) return;
    auto* g = static_cast<QvGadget*>(p.widget);
    if (p.fontSize > 0) g->setFontSize(qvLayoutScaledFont(p.fontSize, scaleY));
    if (p.rowHeight > 0) {
        if (QvGadget_List* list = asList(g)) list->setRowHeight(std::max(1, scaled(p.rowHeight, scaleY)));
    }
}

void QvDialog::resizeHook() {
    if (loadingScale || designWidth <= 0 || designHeight <= 0) return;
    scaleX = qvLayoutScale(getWidth(), designWidth);
    scaleY = qvLayoutScale(getHeight(), designHeight);
    for (const Placed& p : placed) place(p);
}

void QvDialog::registerGadget(QvWidget* widget, int x, int y, int w, int h) {
    if (!widget) return;
    if (widget->getParent() != this) addChild(widget, 0);
    QvGadget_List* list = widget->isGadget() ? asList(static_cast<QvGadget*>(widget)) : nullptr;
    Placed p{widget, x, y, w, h, 0, list ? list->getRowHeight() : 0, false};
    placed.push_back(p);
    if (widget->isGadget()) {
        auto* g = static_cast<QvGadget*>(widget);
        g->setDialog(this);
        gadgets.push_back(g);
    }
    place(p);
}

bool QvDialog::moveGadget(QvWidget* widget, int x, int y, int w, int h) {
    for (Placed& p : placed) {
        if (p.widget != widget) continue;
        p.x = x, p.y = y, p.w = w, p.h = h;
        p.ownSize = false;
        place(p);
        return true;
    }
    return false;
}

bool QvDialog::designBox(const QvWidget* widget, int* x, int* y, int* w, int* h) const {
    for (const Placed& p : placed) {
        if (p.widget != widget) continue;
        *x = p.x, *y = p.y, *w = p.w, *h = p.h;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- lookups

QvGadget* QvDialog::findGadget(const char* name, bool byText) const {
    if (!name) return nullptr;
    for (QvGadget* g : gadgets) {
        if (strcmp(byText ? g->getText() : g->getName(), name) == 0) return g;
    }
    return nullptr;
}

namespace {
template <typename T> T* findKind(const QvDialog* d, const char* name, QvGadgetKind a, QvGadgetKind b) {
    QvGadget* g = d->findGadget(name);
    return g && (g->getKind() == a || g->getKind() == b) ? static_cast<T*>(g) : nullptr;
}
}  // namespace

QvGadget_Button* QvDialog::findButton(const char* name, int) const {
    return findKind<QvGadget_Button>(this, name, QvGadgetKind::Button, QvGadgetKind::Button);
}
QvGadget_Slider_Base* QvDialog::findSlider(const char* name, int) const {
    return findKind<QvGadget_Slider_Base>(this, name, QvGadgetKind::Slider, QvGadgetKind::Knob);
}
QvGadget_Checkbox* QvDialog::findCheckbox(const char* name, int) const {
    return findKind<QvGadget_Checkbox>(this, name, QvGadgetKind::Checkbox, QvGadgetKind::Checkbox);
}
QvGadget_Text* QvDialog::findText(const char* name, int) const {
    return findKind<QvGadget_Text>(this, name, QvGadgetKind::Text, QvGadgetKind::Text);
}
QvGadget_EditText* QvDialog::findEditText(const char* name, int) const {
    return findKind<QvGadget_EditText>(this, name, QvGadgetKind::EditText, QvGadgetKind::EditText);
}
QvGadget_List* QvDialog::findList(const char* name, int) const {
    return findKind<QvGadget_List>(this, name, QvGadgetKind::List, QvGadgetKind::List);
}

const char* QvDialog::lookupText(int id) const {
    const std::string key = std::to_string(id);
    QvContext* context = getContext();
    const StringResource* shared =
        context ? static_cast<const StringResource*>(context->getNamedValue(kTextCatalogue)) : nullptr;
    const StringResource* sources[] = {catalogue.get(), shared};
    for (const StringResource* texts : sources) {
        if (texts && texts->contains(key.c_str())) return texts->lookup(id);
    }
    return nullptr;
}

QvFont* QvDialog::getScaledFont(QvFont* font, int designSize) {
    QvGuiAdaptor* adaptor = getGuiAdaptor();
    if (!adaptor || designHeight <= 0) return font;
    const long long size = static_cast<long long>(designSize) * getHeight() / designHeight;
    const int wanted = QvGuiAdaptor::normaliseFontSize(static_cast<int>(std::clamp(size, -2000LL, 2000LL)));
    if (font && font->getSize() == wanted) return font;
    QvFont* scaledFont = adaptor->getFont(wanted, true);
    if (font) font->release();
    return scaledFont;
}

QvGadget* QvDialog::getGadget(int index) const {
    return index >= 0 && index < getGadgetCount() ? gadgets[static_cast<size_t>(index)] : nullptr;
}

void QvDialog::hideGadget(const char* name) {
    hideKeepingKeys(findGadget(name));
}

void QvDialog::hideKeepingKeys(QvGadget* g) {
    if (!g) return;
    if (g->hasFocus()) grabFocus();
    g->hide();
}
void QvDialog::showGadget(const char* name) {
    if (QvGadget* g = findGadget(name)) g->show();
}
void QvDialog::disableGadget(const char* name) {
    if (QvGadget* g = findGadget(name)) g->setEnabled(false);
}
void QvDialog::enableGadget(const char* name) {
    if (QvGadget* g = findGadget(name)) g->setEnabled(true);
}
void QvDialog::hideGadgetByText(const char* text) {
    hideKeepingKeys(findGadget(text, true));
}

// ---------------------------------------------------------------- focus and keys

int QvDialog::focusGadget(QvGadget* gadget) {
    if (!gadget || closing || std::find(gadgets.begin(), gadgets.end(), gadget) == gadgets.end() ||
        !gadget->canFocus())
        return kAbsent;
    remembered = gadget;
    gadget->grabFocus();
    return 0;
}

void QvDialog::gadgetFocused(QvGadget* gadget) {
    if (std::find(gadgets.begin(), gadgets.end(), gadget) != gadgets.end()) remembered = gadget;
}

bool QvDialog::focusFirstGadget() {
    if (remembered && focusGadget(remembered) == 0) return true;
    for (QvGadget* g : gadgets) {
        if (focusGadget(g) == 0) return true;
    }
    return false;
}

QvGadget* QvDialog::getFocusedGadget() const {
    QvHostSurface* s = getHostSurface();
    QvWidget* f = s ? s->getFocusedWidget() : nullptr;
    for (QvGadget* g : gadgets) {
        if (g == f) return g;
    }
    return nullptr;
}

int QvDialog::focusIndex() const {
    QvGadget* f = getFocusedGadget();
    auto it = std::find(gadgets.begin(), gadgets.end(), f);
    return it == gadgets.end() ? -1 : static_cast<int>(it - gadgets.begin());
}

bool QvDialog::moveFocus(int direction) {
    const int n = getGadgetCount();
    if (n == 0) return false;
    int at = focusIndex();
    if (at < 0) at = direction > 0 ? -1 : n;
    for (int step = 1; step <= n; ++step) {
        int i = ((at + direction * step) % n + n) % n;
        if (focusGadget(gadgets[static_cast<size_t>(i)]) == 0) return true;
    }
    return false;
}

bool QvDialog::pressShown(const char* name) {
    QvGadget_Button* b = findButton(name);
    if (!b || !b->isShowing()) return false;
    return b->activate();
}

bool QvDialog::handleEvent(QvKeyEvent* event) {
    if (!event || closing) return false;
    QvGadget* focused = getFocusedGadget();
    switch (event->code) {
    case QV_KEY_TAB:
        return moveFocus((event->data & QV_KEY_MOD_SHIFT) ? -1 : 1);
    case QV_KEY_DOWN:
    case QV_KEY_UP:
        if (focused && focused->keepsUpDownKeys()) return false;
        return moveFocus(event->code == QV_KEY_DOWN ? 1 : -1);
    case QV_KEY_ENTER:
        return focused && focused->activate();
    case QV_KEY_CHARACTER:
        return event->data == ' ' && focused && focused->activate();
    case QV_KEY_ESCAPE:
    case QV_KEY_SOFT_CANCEL:
        return pressShown("cancelbutton");
    case QV_KEY_SOFT_OK:
        return pressShown("okbutton");
    default:
        return false;
    }
}

// ---------------------------------------------------------------- showing and closing

void QvDialog::showIn(QvWidget* parent) {
    if (!parent || closing) return;
    if (getParent() != parent) parent->addChild(this, 0);
    show();
}

void QvDialog::showFocused(QvWidget* parent) {
    showIn(parent);
    if (closing || getParent() != parent) return;
    grabFocus();
    focusFirstGadget();
    // A popup takes the host's soft keys; a dialog embedded in another leaves them to its host.
    if (isPopup()) setupSoftKeys();
}

void QvDialog::close() {
    if (closing) return;
    closing = true;
    QvHostSurface* s = getHostSurface();
    bool hadFocus = false;
    if (s) {
        for (QvWidget* w = s->getFocusedWidget(); w && !hadFocus; w = w->getParent()) hadFocus = w == this;
        if (hadFocus) s->setFocusedWidget(nullptr);
    }
    hide();
    // The parent's reference comes back here and goes with the deferred release: the gadget whose handler
    // called close is still running, and its dialog must outlive it.
    if (QvWidget* parent = getParent()) parent->removeChild(this);
    // The keys go on to the dialog below, to the gadget they last reached there, and so do the soft keys.
    QvWidget* below = hadFocus ? s->topPopup() : nullptr;
    if (below) {
        below->grabFocus();
        below->focusFirstGadget();
        below->setUpHostSoftKeys();
    }
    if (!QvWidget::postReleaseEvent(this)) release();
}

void QvDialog::paint(QvGraphicsContext* g) {
    if (background) g->fillRect(0, 0, backgroundColour, getWidth(), getHeight());
}
