#pragma once
// The surface a widget tree lives on: it owns the application object at the root, knows every widget made
// on it, routes pointer and key input, and delivers posted events on the user-interface thread when its
// tick comes. It needs no window: a component of the toolkit may host it, tests drive it directly.
//
// Posting is safe from any thread (the audio thread posts note-ons): events go into a preallocated ring
// without locks or allocation; when the ring is full the event is dropped and counted. Posts of one thread
// keep their order. A post names its target by serial and never reads the widget, which another thread may
// be deleting meanwhile: the surface resolves the serial when it delivers, and an event whose target it no
// longer knows is dropped, whatever its code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/QvMutex.h"
#include "ui/QvWidget.h"

class QvContext;
class QvGraphicsContext;
class QvGuiAdaptor;

class QvHostSurface {
public:
    static constexpr size_t kQueueCapacity = 1024;

    // The adaptor gives the surface its size and must outlive it.
    QvHostSurface(QvContext* context, QvGuiAdaptor* adaptor, size_t queueCapacity = kQueueCapacity);
    // Marks the surface closing, carries out the release events still queued, then releases the application.
    virtual ~QvHostSurface();
    QvHostSurface(const QvHostSurface&) = delete;
    QvHostSurface& operator=(const QvHostSurface&) = delete;

    QvContext* getContext() const { return context; }
    QvGuiAdaptor* getGuiAdaptor() const { return adaptor; }
    int getWidth() const;
    int getHeight() const;

    // The root widget; the surface takes over the caller's reference (a previous one is released).
    void setApplication(QvWidget* application);
    QvWidget* getApplication() const { return application; }

    // ---- Events ----
    // Queues an event for the widget of the serial, due after the delay. A closing surface or a full queue
    // drops it (false). Any thread.
    bool queueEvent(uint64_t serial, uint32_t code, intptr_t data, int delayMs);
    // Delivers every event that is due, in the order posted, then gives the application its tick. The
    // user-interface thread calls it.
    void tick();
    uint32_t droppedEventCount() const { return dropped.load(std::memory_order_relaxed); }
    // Events in the ring or waiting for their time.
    size_t pendingEventCount() const;

    // ---- Input, in surface coordinates ----
    void pointerDown(int x, int y, uint32_t modifiers = 0, int clicks = 1);
    void pointerDrag(int x, int y, uint32_t modifiers = 0);
    void pointerUp(int x, int y, uint32_t modifiers = 0);
    void pointerMove(int x, int y, uint32_t modifiers = 0);
    void pointerWheel(int x, int y, float dx, float dy, uint32_t modifiers = 0);
    // A press goes to the topmost showing widget under the point that takes the mouse and accepts it (else
    // the next one down); drags and the release go to the widget that accepted it. The topmost popup on the
    // application (a dialog) is modal: nothing below it takes the pointer.
    // A key goes to the focused widget (else the application) and on up its parents until one consumes it;
    // true when one did.
    bool dispatchKey(uint32_t code, intptr_t data);
    // The topmost showing widget under the point that takes the mouse and is not below the modal popup, or null.
    QvWidget* widgetAt(int x, int y) const;
    // The topmost showing child of the application that is a popup, or null.
    QvWidget* topPopup() const;

    void setFocusedWidget(QvWidget* widget);
    QvWidget* getFocusedWidget() const { return focused; }

    // ---- Painting ----
    void paint(QvGraphicsContext* g);
    // Called when a widget wants to be drawn again; the host repaints on its next tick.
    void invalidate();
    bool takeRepaintRequest();
    // Marked by attach and by changes of the tree.
    void markWidgetsChanged();

    // ---- Closing ----
    bool isClosing() const { return closing.load(std::memory_order_acquire); }
    void markClosing() { closing.store(true, std::memory_order_release); }
    // 0 running, 1 the application asked to close, 2 quitting.
    int getCloseState() const { return closeState; }
    void requestClose() {
        if (closeState == 0) closeState = 1;
    }
    // True once when the close state was 1; it is then 2.
    bool takeQuitRequest();
    // The application is quitting already: closing, and a close request asks nobody to quit again.
    void markQuitting() {
        markClosing();
        closeState = 2;
    }

    QvMutex& getLock() { return lock; }

    // Bookkeeping of QvWidget.
    uint64_t registerWidget(QvWidget* widget);
    void forgetWidget(QvWidget* widget);
    bool knows(const QvWidget* widget, uint64_t serial) const;
    // The widget of the serial while it lives, else null. The surface's own thread.
    QvWidget* resolve(uint64_t serial) const;

private:
    struct Posted {
        uint64_t serial = 0;
        uint32_t code = 0;
        intptr_t data = 0;
        uint32_t due = 0;
    };
    struct Cell {
        std::atomic<size_t> sequence{0};
        Posted posted;
    };

    void deliverDue();
    bool push(const Posted& posted);
    bool pop(Posted& out);
    void deliver(const Posted& posted);
    void paintTree(QvWidget* widget, QvGraphicsContext* g);
    template <typename Call> void withTarget(QvWidget* widget, Call call);

    QvContext* context;
    QvGuiAdaptor* adaptor;
    QvWidget* application = nullptr;
    QvWidget* focused = nullptr;
    QvWidget* captured = nullptr;  // the widget that accepted the pointer's down
    std::unordered_map<uint64_t, QvWidget*> widgets;  // by serial
    uint64_t nextSerial = 1;

    std::unique_ptr<Cell[]> ring;
    size_t mask;
    std::atomic<size_t> enqueuePos{0};
    std::atomic<size_t> dequeuePos{0};
    std::atomic<uint32_t> dropped{0};
    std::vector<Posted> waiting;  // taken from the ring, not yet due; never grows past the ring's size

    std::atomic<bool> closing{false};
    std::atomic<bool> repaintWanted{false};
    bool widgetsChanged = false;
    int closeState = 0;
    QvMutex lock;
};
