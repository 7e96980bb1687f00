#include "ui/Qv2dComponent_Juce.h"

#include <atomic>

#include "ui/QvKeys.h"

namespace {

std::atomic<QvQuitHook> gQuitHook{nullptr};

uint32_t modifiersOf(const juce::ModifierKeys& m) {
    uint32_t bits = 0;
    if (m.isShiftDown()) bits |= QV_KEY_MOD_SHIFT;
    if (m.isCtrlDown() || m.isCommandDown()) bits |= QV_KEY_MOD_CTRL;
    if (m.isAltDown()) bits |= QV_KEY_MOD_ALT;
    return bits;
}

int px(float v) {
    return juce::roundToInt(v);
}

}  // namespace

void qvSetQuitHook(QvQuitHook hook) {
    gQuitHook.store(hook, std::memory_order_release);
}

void qvRequestQuit() {
    if (QvQuitHook hook = gQuitHook.load(std::memory_order_acquire)) {
        hook();
        return;
    }
    if (auto* app = juce::JUCEApplicationBase::getInstance()) app->systemRequestedQuit();
}

Qv2dComponent_Juce::Qv2dComponent_Juce(QvContext* c) : context(c) {
    setOpaque(true);
}

Qv2dComponent_Juce::~Qv2dComponent_Juce() {
    stopTimer();
    if (surface) surface->markClosing();
    surface.reset();
    adaptor.reset();
}

bool Qv2dComponent_Juce::attach(QvWidget_AppAdaptor* holder) {
    if (!holder) return false;
    adaptor = std::make_unique<QvGuiAdaptor_Juce>(context, [this] { return getLocalBounds(); });
    surface = std::make_unique<QvHostSurface>(context, adaptor.get());
    if (!holder->attach(surface.get(), getWidth(), getHeight())) {
        surface.reset();
        adaptor.reset();
        return false;
    }
    setWantsKeyboardFocus(true);
    if (isShowing()) grabKeyboardFocus();
    repaint();
    startTimer(kTimerMs);
    return true;
}

void Qv2dComponent_Juce::tick() {
    if (!surface) return;
    surface->tick();
    if (surface->takeQuitRequest()) qvRequestQuit();
    if (surface->takeRepaintRequest()) repaint();
}

void Qv2dComponent_Juce::paint(juce::Graphics& g) {
    g.fillAll(juce::Colours::black);
    if (!surface) return;
    QvGraphicsContext_Juce context2d(g);
    surface->paint(&context2d);
}

void Qv2dComponent_Juce::resized() {
    if (!surface) return;
    if (QvWidget* app = surface->getApplication()) app->setBounds(0, 0, getWidth(), getHeight());
}

void Qv2dComponent_Juce::mouseDown(const juce::MouseEvent& e) {
    if (surface) surface->pointerDown(px(e.position.x), px(e.position.y), modifiersOf(e.mods), e.getNumberOfClicks());
}

void Qv2dComponent_Juce::mouseDrag(const juce::MouseEvent& e) {
    if (surface) surface->pointerDrag(px(e.position.x), px(e.position.y), modifiersOf(e.mods));
}

void Qv2dComponent_Juce::mouseUp(const juce::MouseEvent& e) {
    if (surface) surface->pointerUp(px(e.position.x), px(e.position.y), modifiersOf(e.mods));
}

void Qv2dComponent_Juce::mouseMove(const juce::MouseEvent& e) {
    if (surface) surface->pointerMove(px(e.position.x), px(e.position.y), modifiersOf(e.mods));
}

void Qv2dComponent_Juce::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) {
    if (surface)
        surface->pointerWheel(px(e.position.x), px(e.position.y), wheel.deltaX, wheel.deltaY, modifiersOf(e.mods));
}

bool Qv2dComponent_Juce::translateKey(const juce::KeyPress& key, uint32_t* code, intptr_t* data) {
    const int k = key.getKeyCode();
    const uint32_t mods = modifiersOf(key.getModifiers());
    struct Named {
        int juceCode;
        uint32_t code;
    };
    const Named named[] = {
        {juce::KeyPress::escapeKey, QV_KEY_ESCAPE},       {juce::KeyPress::leftKey, QV_KEY_LEFT},
        {juce::KeyPress::rightKey, QV_KEY_RIGHT},         {juce::KeyPress::upKey, QV_KEY_UP},
        {juce::KeyPress::downKey, QV_KEY_DOWN},           {juce::KeyPress::returnKey, QV_KEY_ENTER},
        {juce::KeyPress::tabKey, QV_KEY_TAB},             {juce::KeyPress::backspaceKey, QV_KEY_BACKSPACE},
        {juce::KeyPress::deleteKey, QV_KEY_DELETE},       {juce::KeyPress::homeKey, QV_KEY_HOME},
        {juce::KeyPress::endKey, QV_KEY_END},             {juce::KeyPress::pageUpKey, QV_KEY_PAGE_UP},
        {juce::KeyPress::pageDownKey, QV_KEY_PAGE_DOWN},
    };
    for (const Named& n : named) {
        if (k == n.juceCode) {
            *code = n.code;
            *data = static_cast<intptr_t>(mods);
            return true;
        }
    }
    juce::juce_wchar ch = key.getTextCharacter();
    if (ch >= 32 && ch != 127 && ch <= 0x10FFFF) {
        *code = QV_KEY_CHARACTER;
        *data = static_cast<intptr_t>(ch);
        return true;
    }
    return false;
}

bool Qv2dComponent_Juce::keyPressed(const juce::KeyPress& key) {
    uint32_t code = 0;
    intptr_t data = 0;
    if (!surface || !translateKey(key, &code, &data)) return false;
    // A key no widget used goes on to the window (its shortcuts and focus traversal).
    return surface->dispatchKey(code, data);
}
