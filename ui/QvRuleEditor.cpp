#include "ui/QvRuleEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/FixedFormat.h"
#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvKeys.h"

namespace {
constexpr QvColour kBackground = 0x00181C20;
constexpr QvColour kFocusedBar = 0x00FFC040;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

QvGadget_OmbrileRuleEditor::QvGadget_OmbrileRuleEditor(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
}

bool QvGadget_OmbrileRuleEditor::setText(const char* t) {
    numbers.clear();
    const char* p = t ? t : "";
    while (*p) {
        while (isBlank(*p)) ++p;
        const char* start = p;
        while (*p && !isBlank(*p)) ++p;
        if (p == start) break;
        Number n;
        n.written.assign(start, static_cast<size_t>(p - start));
        n.value = strtod(n.written.c_str(), nullptr);
        if (!std::isfinite(n.value)) n.value = 0;
        numbers.push_back(std::move(n));
    }
    focusedBar = std::clamp(focusedBar, 0, std::max(0, getBarCount() - 1));
    rebuildText();
    repaint();
    return true;
}

double QvGadget_OmbrileRuleEditor::getNumber(int bar) const {
    return bar >= 0 && bar < getBarCount() ? numbers[static_cast<size_t>(bar)].value : 0.0;
}

double QvGadget_OmbrileRuleEditor::top() const {
    double t = kDefaultTop;
    for (const Number& n : numbers) t = std::max(t, n.value);
    return t;
}

void QvGadget_OmbrileRuleEditor::rebuildText() {
    text.clear();
    for (size_t i = 0; i < numbers.size(); ++i) {
        if (i) text.appendByte(' ');
        text.append(numbers[i].written.c_str());
    }
}

void QvGadget_OmbrileRuleEditor::setNumber(int bar, double value) {
    if (bar < 0 || bar >= getBarCount()) return;
    // Whole thousandths, never below 0.
    const long long steps = std::max(0LL, std::llround(value / kStep));
    value = static_cast<double>(steps) * kStep;
    Number& n = numbers[static_cast<size_t>(bar)];
    char printed[64];
    formatTrimmedDecimal(printed, sizeof printed, value, 3, false);
    if (n.written == printed) return;
    n.value = value;
    n.written = printed;
    rebuildText();
    repaint();
    if (observer) observer->ruleParameterChanged(text.c_str());
}

int QvGadget_OmbrileRuleEditor::barAt(int x) const {
    const int n = getBarCount();
    if (n == 0 || getWidth() <= 0) return -1;
    return std::clamp(static_cast<int>(static_cast<long long>(x) * n / getWidth()), 0, n - 1);
}

bool QvGadget_OmbrileRuleEditor::handleEvent(QvKeyEvent* e) {
    if (!e || !enabled || dialogClosing() || numbers.empty()) return false;
    switch (e->code) {
    case QV_KEY_LEFT:
    case QV_KEY_RIGHT:
        focusedBar = std::clamp(focusedBar + (e->code == QV_KEY_RIGHT ? 1 : -1), 0, getBarCount() - 1);
        repaint();
        return true;
    case QV_KEY_UP:
    case QV_KEY_DOWN:
        setNumber(focusedBar, getNumber(focusedBar) + (e->code == QV_KEY_UP ? kStep : -kStep));
        return true;
    default:
        return false;
    }
}

bool QvGadget_OmbrileRuleEditor::mouseDown(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    dragBar = barAt(e.x);
    if (dragBar < 0) return true;
    focusedBar = dragBar;
    mouseDrag(e);
    return true;
}

void QvGadget_OmbrileRuleEditor::mouseDrag(const QvMouseEvent& e) {
    if (dragBar < 0 || getHeight() <= 0 || dialogClosing()) return;
    const double fraction = 1.0 - std::clamp(static_cast<double>(e.y) / getHeight(), 0.0, 1.0);
    setNumber(dragBar, fraction * top());
}

void QvGadget_OmbrileRuleEditor::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight(), n = getBarCount();
    g->fillRect(0, 0, kBackground, w, h);
    if (n == 0) return;
    const double t = top();
    for (int i = 0; i < n; ++i) {
        const int x0 = static_cast<int>(static_cast<long long>(i) * w / n);
        const int x1 = static_cast<int>(static_cast<long long>(i + 1) * w / n);
        const int bh = static_cast<int>(std::clamp(getNumber(i) / t, 0.0, 1.0) * h);
        const QvColour c = (i == focusedBar && hasFocus()) ? kFocusedBar : barColour;
        g->fillRect(x0 + 2, h - bh, shown(c), std::max(1, x1 - x0 - 4), bh);
    }
}

QvGadget_OmbrileRuleEditor* createRuleEditorGadget(const QvRuleEditorRequest& r) {
    if (!r.parent) return nullptr;
    auto* gadget = new QvGadget_OmbrileRuleEditor(r.parent->getHostSurface());
    gadget->initWidget();
    QvGadgetCreate record;
    record.owner = r.parent;
    record.fontSize = r.fontSize;
    if (!gadget->create(record)) {
        gadget->release();
        return nullptr;
    }
    gadget->setKindOrId(r.kind);
    if (r.colour) gadget->setBarColour(r.colour);
    gadget->setText(r.text);
    r.parent->registerGadget(gadget, r.x, r.y, r.w, r.h);
    return gadget;
}
