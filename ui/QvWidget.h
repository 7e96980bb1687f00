#pragma once
// Widgets: rectangles in a tree on a host surface that paint themselves and take pointer and key events.
// A widget is born with one reference (attach, the first step of every initialisation, keeps it), held by
// whoever made it; addChild hands that reference to the parent, which releases its children when it goes.
// Widgets go before their surface. A widget leaves its parent and its surface when it is
// deleted, so a surface never delivers to a widget that is gone.

#include <cstdint>
#include <vector>

#include "base/QvBase.h"

class QvContext;
class QvFont;
class QvGraphicsContext;
class QvGuiAdaptor;
class QvHostSurface;
class QvWidget;
class QssContext;

struct QvPoint {
    int x = 0, y = 0;
};

// A key or internal event. Posted events are copied into the surface's queue.
struct QvKeyEvent {
    uint32_t code = 0;
    intptr_t data = 0;
    QvWidget* target = nullptr;
};

// What a thread other than the widget's holds in place of the widget: its surface and its serial, taken on
// the widget's own thread. A post by handle reads nothing of the widget; the surface resolves the serial
// when it delivers, on its own thread, and drops the event when the widget is gone by then (a widget made
// later never takes an old serial).
struct QvWidgetHandle {
    QvHostSurface* surface = nullptr;
    uint64_t serial = 0;
};

// A pointer event in the receiving widget's own coordinates.
struct QvMouseEvent {
    int x = 0, y = 0;
    int clicks = 1;
    uint32_t modifiers = 0;  // QvKeyModifier bits
    float wheelX = 0.0f, wheelY = 0.0f;
};

class QvWidget : public QvBase {
public:
    explicit QvWidget(QvHostSurface* surface);
    ~QvWidget() override;

    // The first step of every widget's initialisation: tells the surface that its widget set changed.
    // Always true.
    virtual bool attach();
    const char* getName() const override { return "QvWidget"; }

    // ---- Geometry (relative to the parent) ----
    void getSize(int* w, int* h) const;
    int getX() const { return x; }
    int getY() const { return y; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    // Size first, then position; the resize hook runs when the size changed.
    void setBounds(int x, int y, int w, int h);
    void setSize(int w, int h);
    void setPosition(int x, int y);
    void setPosition(const QvPoint& p) { setPosition(p.x, p.y); }
    // The widget's top-left corner in surface coordinates.
    QvPoint surfaceOrigin() const;
    bool containsLocal(int lx, int ly) const { return lx >= 0 && ly >= 0 && lx < width && ly < height; }
    // True when the widget's size equals its surface's size.
    virtual bool coversSurface() const;
    bool fillsSurface() const { return coversSurface(); }

    // ---- Tree ----
    // Higher layers lie above lower ones, and within a layer later children above earlier ones. The parent
    // takes over the caller's reference; adding a widget that has a parent moves it.
    virtual void addChild(QvWidget* child, int layer = 0);
    // Unlinks the child; its reference goes back to the caller.
    virtual void removeChild(QvWidget* child);
    QvWidget* getParent() const { return parent; }
    int getLayer() const { return layer; }
    const std::vector<QvWidget*>& getChildren() const { return children; }

    // ---- Visibility and painting ----
    void setVisible(bool visible);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    bool isVisible() const { return visible; }
    // Visible and every ancestor visible.
    bool isShowing() const;
    virtual void repaint();

    // ---- Where it lives ----
    QvHostSurface* getHostSurface() const { return surface; }
    QvContext* getContext() const;
    QvGuiAdaptor* getGuiAdaptor() const;
    QssContext* getSoundContext() const;
    uint64_t getSerial() const { return serial; }
    QvWidgetHandle getHandle() const { return QvWidgetHandle{surface, serial}; }

    // ---- Focus and pointer ----
    virtual bool takesMouse() const { return mouseFlag; }
    void setTakesMouse(bool on) { mouseFlag = on; }
    virtual bool hasFocus() const;
    virtual void grabFocus();
    // Told when the keyboard focus arrives (true) or leaves (false).
    virtual void focusChanged(bool) {}

    // ---- What subclasses override ----
    virtual void paint(QvGraphicsContext*) {}
    // Moves without a button; drags too unless mouseDrag is overridden.
    virtual void mouseMove(const QvMouseEvent&) {}
    virtual void mouseDrag(const QvMouseEvent& e) { mouseMove(e); }
    // True keeps the following drags and the release.
    virtual bool mouseDown(const QvMouseEvent&) { return false; }
    virtual void mouseUp(const QvMouseEvent&) {}
    virtual void mouseWheel(const QvMouseEvent&) {}
    // True when the event was consumed; keys not consumed go on to the parent.
    virtual bool handleEvent(QvKeyEvent*) { return false; }
    virtual void setUpHostSoftKeys() {}
    virtual void onGadgetPressed(QvWidget*) {}
    virtual bool focusFirstGadget() { return false; }
    virtual void resizeHook() {}
    // The application widget's share of every surface tick, after the due events were delivered.
    virtual void surfaceTick() {}
    // The adaptor's shared font of the design size, scaled as the widget is scaled. The given font comes
    // back as it is when it has that size already and is released otherwise; a widget that does not scale
    // gives it back unchanged.
    virtual QvFont* getScaledFont(QvFont* font, int) { return font; }
    virtual bool isPopup() const { return false; }
    virtual bool isDialog() const { return false; }
    virtual bool isGadget() const { return false; }

    // ---- Posting (never blocks or allocates) ----
    // An event for the widget behind the handle, delivered on the surface's next tick, from any thread: the
    // widget may be deleted meanwhile. False when it was dropped.
    static bool postEvent(const QvWidgetHandle& target, uint32_t code, intptr_t data);
    // The forms that take the widget itself read it: they are for the widget's own thread, where it lives.
    static bool postEvent(QvWidget* widget, uint32_t code, intptr_t data);
    static bool postDelayedKeyEvent(QvWidget* widget, uint32_t code, int delayMs);
    // The release event, due 10 ms later: the surface then releases the widget, unless it is gone.
    static bool postReleaseEvent(QvWidget* widget);
    static bool postDeferredClose(QvWidget* widget) { return postReleaseEvent(widget); }

    static constexpr int kReleaseDelayMs = 10;

private:
    void unlinkFromParent();

    QvHostSurface* surface;
    QvWidget* parent = nullptr;
    std::vector<QvWidget*> children;
    int layer = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = true;
    bool mouseFlag = false;
    uint64_t serial;
};
