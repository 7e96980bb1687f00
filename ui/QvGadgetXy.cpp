#include "ui/QvGadgetXy.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvKeys.h"

namespace {
constexpr QvColour kPadBackground = 0x00181C20;
constexpr QvColour kGrid = 0x00404850;
constexpr QvColour kPoint = 0x0040A0FF;
constexpr QvColour kKeyboardPoint = 0x00FFC040;
}  // namespace

QvGadget_Xy::QvGadget_Xy(QvHostSurface* surface) : QvGadget(surface) {
    focusable = true;
    setTakesMouse(true);
}

bool QvGadget_Xy::create(const QvGadgetCreate& r) {
    if (!QvGadget::create(r)) return false;
    if (r.value > 1) setSteps(r.value, r.value);
    return true;
}

void QvGadget_Xy::setSteps(int xs, int ys) {
    xSteps = std::max(1, xs);
    ySteps = std::max(1, ys);
    setPoint(px, py);
}

void QvGadget_Xy::setRanges(const Axis& x, const Axis& y) {
    auto ordered = [](Axis a) {
        if (a.minimum > a.maximum) std::swap(a.minimum, a.maximum);
        if (a.minimum == a.maximum && a.maximum < INT32_MAX) ++a.maximum;
        return a;
    };
    axisX = ordered(x);
    axisY = ordered(y);
    setSteps(axisX.steps, axisY.steps);
}

void QvGadget_Xy::setPoint(int x, int y) {
    px = std::clamp(x, 0, xSteps);
    py = std::clamp(y, 0, ySteps);
    repaint();
}

void QvGadget_Xy::userMove(int x, int y) {
    setPoint(x, y);
    notifyHandler(px, py);
}

void QvGadget_Xy::leaveKeyboardMode() {
    if (!keyboardMode) return;
    keyboardMode = false;
    repaint();
    notifyHandler(-1, -1);
}

bool QvGadget_Xy::activate() {
    if (!enabled || dialogClosing()) return false;
    if (keyboardMode) {
        leaveKeyboardMode();
    } else {
        keyboardMode = true;
        repaint();
    }
    return true;
}

bool QvGadget_Xy::handleEvent(QvKeyEvent* e) {
    if (!e || !enabled || dialogClosing()) return false;
    if (e->code == QV_KEY_ENTER) return activate();
    if (!keyboardMode) return false;
    int dx = 0, dy = 0;
    switch (e->code) {
    case QV_KEY_LEFT: dx = -1; break;
    case QV_KEY_RIGHT: dx = 1; break;
    case QV_KEY_UP: dy = -1; break;
    case QV_KEY_DOWN: dy = 1; break;
    case QV_KEY_CHARACTER:
        switch (e->data) {
        case '2': dy = 5; break;
        case '8': dy = -5; break;
        case '4': dx = -5; break;
        case '6': dx = 5; break;
        default: return false;
        }
        break;
    default:
        return false;
    }
    userMove(px + dx, py + dy);
    return true;
}

bool QvGadget_Xy::mouseDown(const QvMouseEvent& e) {
    if (!enabled || dialogClosing()) return false;
    if (dialog && canFocus()) dialog->focusGadget(this);
    mouseDrag(e);
    return true;
}

void QvGadget_Xy::mouseDrag(const QvMouseEvent& e) {
    if (!enabled || dialogClosing() || getWidth() <= 1 || getHeight() <= 1) return;
    const long long w = getWidth() - 1, h = getHeight() - 1;
    const int x = static_cast<int>((std::clamp<long long>(e.x, 0, w) * xSteps + w / 2) / w);
    const int y = static_cast<int>((std::clamp<long long>(e.y, 0, h) * ySteps + h / 2) / h);
    userMove(x, y);
}

void QvGadget_Xy::focusChanged(bool on) {
    if (!on) leaveKeyboardMode();
    QvGadget::focusChanged(on);
}

void QvGadget_Xy::paintContent(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    g->fillRect(0, 0, kPadBackground, w, h);
    g->drawLine(w / 2, 0, kGrid, w / 2, h, 1);
    g->drawLine(0, h / 2, kGrid, w, h / 2, 1);
    const int x = static_cast<int>(static_cast<long long>(px) * (w - 1) / xSteps);
    const int y = static_cast<int>(static_cast<long long>(py) * (h - 1) / ySteps);
    const int r = std::max(4, std::min(w, h) / 16);
    g->fillEllipseCentred(x, y, shown(keyboardMode ? kKeyboardPoint : kPoint), 2 * r, 2 * r);
}
