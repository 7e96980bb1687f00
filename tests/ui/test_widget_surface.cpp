#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "bench/AllocationCounter.h"
#include "tests/ui/GuiHarness.h"
#include "tests/ui/WidgetProbe.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

namespace {

using uitest::DocumentsFixture;
using uitest::GuiHarness;
using uitest::Journal;
using uitest::Probe;
using uitest::RecordingGuiAdaptor;

// A surface without a window, on the fake clock.
class SurfaceEvents : public DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        uitest::gFakeNow = 5000;
        qvSetTimeSource(&uitest::fakeClock);
        adaptor = std::make_unique<RecordingGuiAdaptor>(context.get(), 320, 240);
        makeSurface(QvHostSurface::kQueueCapacity);
    }
    void TearDown() override {
        surface.reset();
        adaptor.reset();
        qvSetTimeSource(nullptr);
        DocumentsFixture::TearDown();
    }
    void makeSurface(size_t capacity) {
        surface.reset();
        surface = std::make_unique<QvHostSurface>(context.get(), adaptor.get(), capacity);
        root = new Probe(surface.get(), journal, "root");
        root->setBounds(0, 0, 320, 240);
        surface->setApplication(root);
    }
    Probe* child(const char* name) {
        auto* p = new Probe(surface.get(), journal, name);
        root->addChild(p, 0);
        return p;
    }
    void advance(int ms) {
        uitest::gFakeNow += static_cast<uint32_t>(ms);
        surface->tick();
    }

    Journal journal;
    std::unique_ptr<RecordingGuiAdaptor> adaptor;
    std::unique_ptr<QvHostSurface> surface;
    Probe* root = nullptr;
};

TEST_F(SurfaceEvents, ReleaseAndDelayedEventsArriveOnTime) {
    Probe* dialog = child("dialog");
    Probe* gone = child("gone");
    EXPECT_TRUE(QvWidget::postReleaseEvent(dialog));
    EXPECT_TRUE(QvWidget::postDeferredClose(gone));
    EXPECT_TRUE(QvWidget::postDelayedKeyEvent(root, QV_KEY_SOFT_OK, 50));
    gone->release();  // gone before its release event: the event finds no widget
    EXPECT_EQ(journal.take(), "gone deleted");
    advance(9);
    EXPECT_EQ(journal.take(), "");
    advance(1);
    EXPECT_EQ(journal.take(), "dialog deleted");
    EXPECT_EQ(root->getChildren().size(), 0u);
    advance(39);
    EXPECT_EQ(journal.take(), "");
    advance(1);
    EXPECT_EQ(journal.take(), "root key 7FFF831D/0 @5050");
    EXPECT_EQ(surface->pendingEventCount(), 0u);
}

TEST_F(SurfaceEvents, EventsForUnknownTargetsAreDropped) {
    Probe* a = child("a");
    const QvWidgetHandle handle = a->getHandle();
    QvWidget::postEvent(a, 42, 1);
    QvWidget::postEvent(a, QV_EVENT_RELEASE, 0);  // even the release code
    a->release();
    journal.take();
    // Taken before, posted after the widget went: queued, never delivered.
    EXPECT_TRUE(QvWidget::postEvent(handle, 44, 3));
    EXPECT_FALSE(QvWidget::postEvent(QvWidgetHandle{}, 45, 4));
    // A new widget may take the freed address: the serial tells them apart.
    Probe* b = child("b");
    advance(0);
    EXPECT_EQ(journal.take(), "");
    EXPECT_EQ(surface->pendingEventCount(), 0u);
    QvWidget::postEvent(b, 43, 2);
    advance(0);
    EXPECT_EQ(journal.take(), "b key 0000002B/2 @5000");
}

TEST_F(SurfaceEvents, AWidgetReleasedInItsOwnHandlerDiesAfterItReturns) {
    Probe* p = child("self");
    p->onEvent = [this](Probe* me, QvKeyEvent*) {
        me->getParent()->removeChild(me);
        me->release();
        journal.add("handler returns");
    };
    QvWidget::postEvent(p, 7, 0);
    advance(0);
    EXPECT_EQ(journal.take(), "self key 00000007/0 @5000 | handler returns | self deleted");
}

TEST_F(SurfaceEvents, PostsFromAnotherThreadKeepTheirOrderAndAllocateNothing) {
    // The counter sees this build's allocations at all.
    static void* volatile sink;
    const long atStart = gAllocations.load();
    sink = std::malloc(16);
    std::free(sink);
    ASSERT_GT(gAllocations.load() - atStart, 0);

    constexpr int kPosts = 600;
    const QvWidgetHandle target = root->getHandle();
    long allocations = -1;
    // This thread only waits meanwhile: what the counter sees is the poster's.
    std::thread poster([&] {
        const long before = gAllocations.load();
        for (int i = 0; i < kPosts; ++i) QvWidget::postEvent(target, 100, i);
        allocations = gAllocations.load() - before;
    });
    poster.join();
    std::vector<intptr_t> seen;
    root->onEvent = [&](Probe*, QvKeyEvent* e) { seen.push_back(e->data); };
    advance(0);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_EQ(surface->droppedEventCount(), 0u);
    EXPECT_EQ(allocations, 0);
}

// Round after round, a poster thread floods a widget's handle while this thread, the surface's own, lets
// some posts arrive and then deletes the widget under it. The poster never reads the widget, so the
// sanitizers see no read of freed memory; every post that follows the deletion is dropped, and no event ever
// reaches a widget that it was not posted to.
TEST_F(SurfaceEvents, PostsRacingTheDeletionOfTheirTargetAreDropped) {
    constexpr int kRounds = 300;
    std::atomic<uint64_t> serial{0};  // the handle's serial; 0 while there is none
    std::atomic<long> posts{0};
    std::atomic<bool> stop{false};
    QvHostSurface* const s = surface.get();
    // The clock is only read meanwhile: the surface ticks directly.
    std::thread poster([&] {
        while (!stop.load(std::memory_order_acquire)) {
            const uint64_t target = serial.load(std::memory_order_acquire);
            if (!target) {
                std::this_thread::yield();
                continue;
            }
            // The data names the serial posted to, so the receiver can tell a stray event.
            if (!QvWidget::postEvent(QvWidgetHandle{s, target}, 100, static_cast<intptr_t>(target))) std::this_thread::yield();
            posts.fetch_add(1, std::memory_order_release);
        }
    });
    struct Joined {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joined() {
            stop.store(true, std::memory_order_release);
            thread.join();
        }
    } joined{stop, poster};
    // Waits are bounded by the wall clock, loosely: a loaded machine may leave the poster unscheduled a while.
    auto within10s = [](auto done, auto step) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) step();
        return done();
    };
    long delivered = 0, strays = 0, postsAfterDeletion = 0;
    root->onEvent = [&](Probe*, QvKeyEvent*) { ++strays; };
    for (int round = 0; round < kRounds; ++round) {
        auto* p = new Probe(surface.get(), journal, "target");
        root->addChild(p, 0);
        p->onEvent = [&](Probe* me, QvKeyEvent* e) {
            ++delivered;
            if (static_cast<uint64_t>(e->data) != me->getSerial()) ++strays;
        };
        const long deliveredBefore = delivered;
        serial.store(p->getHandle().serial, std::memory_order_release);
        ASSERT_TRUE(within10s([&] { return delivered > deliveredBefore; }, [&] { s->tick(); })) << "round " << round;

        // Deleted while the poster goes on posting to it.
        root->removeChild(p);
        p->release();
        const long atDeletion = posts.load(std::memory_order_acquire);
        ASSERT_TRUE(within10s([&] { return posts.load(std::memory_order_acquire) >= atDeletion + 8; },
                              [] { std::this_thread::yield(); }))
            << "round " << round;
        postsAfterDeletion += posts.load(std::memory_order_acquire) - atDeletion;
        serial.store(0, std::memory_order_release);
        const long deliveredAtDeletion = delivered;
        journal.take();
        s->tick();
        s->tick();
        EXPECT_EQ(delivered, deliveredAtDeletion) << "round " << round;
    }
    EXPECT_EQ(strays, 0);
    EXPECT_GE(delivered, kRounds);
    EXPECT_GE(postsAfterDeletion, 8L * kRounds);
}

TEST_F(SurfaceEvents, AFullQueueDropsAndCounts) {
    makeSurface(8);
    int accepted = 0;
    for (int i = 0; i < 20; ++i) accepted += QvWidget::postEvent(root, 100, i) ? 1 : 0;
    EXPECT_EQ(accepted, 8);
    EXPECT_EQ(surface->droppedEventCount(), 12u);
    int delivered = 0;
    root->onEvent = [&](Probe*, QvKeyEvent* e) { EXPECT_EQ(e->data, delivered++); };
    advance(0);
    EXPECT_EQ(delivered, 8);
    EXPECT_TRUE(QvWidget::postEvent(root, 100, 0));  // room again
}

TEST_F(SurfaceEvents, AClosingSurfaceTakesNoMorePosts) {
    Probe* dialog = child("dialog");
    Probe* orphan = new Probe(surface.get(), journal, "orphan");  // in no tree: only its release event frees it
    QvWidget::postReleaseEvent(orphan);
    surface->markClosing();
    EXPECT_FALSE(QvWidget::postEvent(dialog, 5, 0));
    EXPECT_FALSE(QvWidget::postReleaseEvent(dialog));
    advance(100);
    EXPECT_EQ(journal.take(), "");
    EXPECT_EQ(surface->droppedEventCount(), 0u);  // refused, not overflowed
    surface.reset();
    EXPECT_EQ(journal.take(), "orphan deleted | root deleted | dialog deleted");
}

TEST_F(SurfaceEvents, LayersOrderTheChildren) {
    Probe* low = new Probe(surface.get(), journal, "low");
    Probe* high = new Probe(surface.get(), journal, "high");
    Probe* later = new Probe(surface.get(), journal, "later");
    root->addChild(high, 2);
    root->addChild(low, 0);
    root->addChild(later, 0);
    ASSERT_EQ(root->getChildren().size(), 3u);
    EXPECT_EQ(root->getChildren()[0], low);
    EXPECT_EQ(root->getChildren()[1], later);
    EXPECT_EQ(root->getChildren()[2], high);
    for (Probe* p : {low, high, later}) p->setBounds(10, 10, 50, 50);
    EXPECT_EQ(surface->widgetAt(20, 20), high);
    high->hide();
    EXPECT_EQ(surface->widgetAt(20, 20), later);
    EXPECT_TRUE(root->coversSurface());
    EXPECT_TRUE(root->fillsSurface());
    EXPECT_FALSE(low->coversSurface());
}

// ---------------------------------------------------------------- through the component

class Routing : public GuiHarness {
protected:
    Probe* add(const char* name, int x, int y, int w, int h, bool mouse = true, bool accept = true, int layer = 0) {
        auto* p = new Probe(surface(), journal, name, mouse, accept);
        p->setBounds(x, y, w, h);
        app()->addChild(p, layer);
        return p;
    }
    Journal journal;
};

TEST_F(Routing, TheTopmostWidgetThatTakesTheMouseKeepsThePointer) {
    add("bottom", 0, 0, 200, 200);
    add("refuser", 50, 50, 100, 100, true, false);
    add("glass", 0, 0, 320, 240, false);  // over everything, but takes no mouse
    Probe* top = add("top", 100, 100, 50, 50, true, true, 1);
    Probe* hidden = add("hidden", 0, 0, 320, 240, true, true, 5);
    hidden->hide();

    click(120, 110);
    EXPECT_EQ(journal.take(), "top down 20,10 | top up 20,10");
    press(60, 60);  // the refuser says no: the widget below gets the pointer
    release(300, 230);
    EXPECT_EQ(journal.take(), "refuser down 10,10 | bottom down 60,60 | bottom up 300,230");
    // The drags and the up reach the widget of the down even after the pointer left it, wherever the focus is.
    drag(110, 110, 10, 10);
    EXPECT_EQ(journal.take(), "top down 10,10 | top drag -40,-40 | top drag -90,-90 | top up -90,-90");
    top->grabFocus();
    drag(10, 10, 20, 20);
    EXPECT_EQ(journal.take(), "bottom down 10,10 | bottom drag 15,15 | bottom drag 20,20 | bottom up 20,20");
    click(300, 10);  // nothing there takes the mouse
    drag(300, 10, 20, 20);  // nor the drags of a press that nobody took
    EXPECT_EQ(journal.take(), "");
}

TEST_F(Routing, KeysReachTheFocusedWidgetAndGoUpWhenNotConsumed) {
    Probe* dialog = add("dialog", 0, 0, 200, 200);
    auto* gadget = new Probe(surface(), journal, "gadget");
    dialog->addChild(gadget, 0);
    gadget->grabFocus();
    EXPECT_TRUE(gadget->hasFocus());
    struct Case {
        juce::KeyPress key;
        const char* seen;
    } cases[] = {
        {juce::KeyPress(juce::KeyPress::escapeKey), "gadget key 7FFF831C/0 @1000"},
        {juce::KeyPress(juce::KeyPress::returnKey), "gadget key 7FFF8305/0 @1000"},
        {juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), "gadget key 7FFF8306/1 @1000"},
        {juce::KeyPress(juce::KeyPress::pageDownKey), "gadget key 7FFF830C/0 @1000"},
        {juce::KeyPress('a', juce::ModifierKeys(), 'a'), "gadget key 7FFF8300/97 @1000"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(key(c.key));
        EXPECT_EQ(journal.take(), c.seen);
    }
    type("\xC3\xA9");  // one character, one code
    EXPECT_EQ(journal.take(), "gadget key 7FFF8300/233 @1000");
    gadget->consumeKeys = false;
    EXPECT_TRUE(key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(journal.take(), "gadget key 7FFF831C/0 @1000 | dialog key 7FFF831C/0 @1000");
    // A key that no widget uses goes back to the window unused.
    dialog->consumeKeys = false;
    EXPECT_FALSE(key(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(journal.take(), "gadget key 7FFF831C/0 @1000 | dialog key 7FFF831C/0 @1000");
}

TEST_F(Routing, AdvanceDeliversPostedEventsOnTheFakeClock) {
    Probe* p = add("p", 0, 0, 10, 10);
    QvWidget::postDelayedKeyEvent(p, QV_KEY_SOFT_CANCEL, 50);
    advance(49);
    EXPECT_EQ(journal.take(), "");
    advance(1);
    EXPECT_EQ(journal.take(), "p key 7FFF831E/0 @1050");
}

int gQuits = 0;

TEST_F(Routing, CloseStateOneQuitsOnceThenTwo) {
    gQuits = 0;
    qvSetQuitHook([] { ++gQuits; });
    EXPECT_EQ(surface()->getCloseState(), 0);
    advance(20);
    EXPECT_EQ(gQuits, 0);
    surface()->requestClose();
    EXPECT_EQ(surface()->getCloseState(), 1);
    advance(20);
    advance(20);
    EXPECT_EQ(gQuits, 1);
    EXPECT_EQ(surface()->getCloseState(), 2);
    surface()->requestClose();  // already quitting
    advance(20);
    EXPECT_EQ(gQuits, 1);
    qvSetQuitHook(nullptr);
}

}  // namespace
