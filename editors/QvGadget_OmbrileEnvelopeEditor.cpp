#include "editors/QvGadget_OmbrileEnvelopeEditor.h"

#include <algorithm>
#include <new>

#include "base/QvString.h"
#include "piece/OmbrileFile.h"
#include "sound/QssContext.h"
#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvSkin.h"

QvGadget_OmbrileEnvelopeEditor* QvGadget_OmbrileEnvelopeEditor::create(QvHostSurface* surface,
                                                                       const QvEnvelopeEditorCreate& record) {
    auto* gadget = new (std::nothrow) QvGadget_OmbrileEnvelopeEditor(surface);
    if (!gadget) return nullptr;
    if (!gadget->init(record)) {
        gadget->release();
        return nullptr;
    }
    return gadget;
}

QvGadget_OmbrileEnvelopeEditor::QvGadget_OmbrileEnvelopeEditor(QvHostSurface* surface) : QvGadget(surface) {}

QvGadget_OmbrileEnvelopeEditor::~QvGadget_OmbrileEnvelopeEditor() {
    if (mainFont) mainFont->release();
    if (smallFont) smallFont->release();
}

bool QvGadget_OmbrileEnvelopeEditor::init(const QvEnvelopeEditorCreate& r) {
    if (!initWidget()) return false;
    edited = r.parameter;
    value = (r.flags & 3) ? r.value : 0;

    if (QvGuiAdaptor* adaptor = getGuiAdaptor()) {
        if (r.fontSize != 0) {
            mainFont = adaptor->getFont(r.fontSize, true);
            smallFont = adaptor->getFont(r.fontSize * 8 / 10, true);
        } else {
            mainFont = adaptor->getFontByName(r.fontName, true);
            smallFont = adaptor->getFontByName(r.fontName, true);
        }
    }
    loadFocusColour();

    QvGadgetCreate base;
    base.flags = r.flags & (QV_GADGET_HIDDEN | QV_GADGET_DISABLED | QV_GADGET_NO_FOCUS);
    base.owner = r.owner;
    base.x = r.x;
    base.y = r.y;
    base.width = r.width;
    base.height = r.height;
    QvGadget::create(base);
    setTakesMouse(true);
    focusable = true;
    if (r.owner) r.owner->addChild(this, 0);
    setBounds(r.x, r.y, r.width, r.height);

    fontSizeProperty = r.fontSize;
    property32 = r.extra[0];
    property8 = r.extra[1];
    property16 = r.extra[2];
    listener = r.listener;
    return true;
}

void QvGadget_OmbrileEnvelopeEditor::loadFocusColour() {
    focus = kDefaultFocus;
    QvGuiAdaptor* adaptor = getGuiAdaptor();
    auto* skin = adaptor ? static_cast<QvSkin*>(adaptor->findNamedObject(QvSkin::kNamedObject)) : nullptr;
    if (skin && qvPtrToInt(skin->query(QV_SKIN_QUERY_LOADED, 0)) == 1)
        focus = static_cast<QvColour>(qvPtrToInt(skin->query(QV_SKIN_QUERY_FOCUS_COLOUR, 0)));
}

intptr_t QvGadget_OmbrileEnvelopeEditor::getProperty(int code) {
    switch (code) {
    case 2: return value;
    case 4:
    case 64: return fontSizeProperty;
    case 8: return property8;
    case 16: return property16;
    case 32: return property32;
    default: return 0;
    }
}

void QvGadget_OmbrileEnvelopeEditor::paint(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    g->fillRect(0, 0, kBackground, w, h);
    const int barWidth = w / 100 + 1;
    for (int i = 0; i <= 100; ++i) {
        const float v = edited ? static_cast<float>(edited->envelopeValueAt(i)) : 0.0f;
        const int top = static_cast<int>(static_cast<float>(h) * (1.0f - v / 127.0f));
        const int x = static_cast<int>(static_cast<long long>(w) * i / 100);
        g->fillRect(x, top, kBar, barWidth, h - top);
    }
    drawRectOutline(g, 0, 0, hasFocus() ? focus : 0, w, h);
}

bool QvGadget_OmbrileEnvelopeEditor::mouseDown(const QvMouseEvent& e) {
    grabFocus();
    lastX = e.x;
    setPoints(e);
    return true;
}

void QvGadget_OmbrileEnvelopeEditor::mouseDrag(const QvMouseEvent& e) {
    setPoints(e);
}

void QvGadget_OmbrileEnvelopeEditor::setPoints(const QvMouseEvent& e) {
    const int w = getWidth();
    const int h = getHeight() < 1 ? 0 : getHeight();
    // A gadget not laid out yet has no scale to read a point from: the stroke only moves on.
    if (w <= 0 || h <= 0) {
        lastX = e.x;
        return;
    }
    const double value = 127.0 - std::clamp(static_cast<double>(e.y) / h * 127.0, 0.0, 127.0);
    auto point = [w](int x) { return std::clamp(static_cast<int>(100.0 * x / w), 0, 100); };
    const int current = point(e.x), previous = point(lastX);
    if (Ombrile_File* document = edited ? edited->getDocument() : nullptr) {
        // A playing composition reads the points in place: the stroke writes them between its blocks.
        SoundLock lock(getSoundContext());
        for (int i = std::min(current, previous); i <= std::max(current, previous); ++i)
            document->setEnvelopeValueUndoable(edited, i, value);
    }
    lastX = e.x;
    if (listener) listener->onEnvelopeParameterChanged(edited);
    repaint();
}

QvGadget_OmbrileEnvelopeEditor* createEnvelopeEditorGadget(const QvEnvelopeEditorRequest& request) {
    if (!request.parent) return nullptr;
    QvEnvelopeEditorCreate record;
    record.owner = request.parent;
    record.parameter = request.parameter;
    record.fontSize = request.fontSize;
    record.x = request.x;
    record.y = request.y;
    record.width = request.width;
    record.height = request.height;
    record.listener = request.observer;
    return QvGadget_OmbrileEnvelopeEditor::create(request.parent->getHostSurface(), record);
}
