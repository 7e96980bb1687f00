// What the screen answers of the application's user interface beside painting: events it posts come back to it
// when due, questions are answered once (or go unanswered with the screen), pop-up menus reach their callback
// or their owner, the periodic update runs on every tick; and the sharing service as the dialogs will see it.
#include <gtest/gtest.h>

#include "mixer/RaveloxControls.h"
#include "mixer_ui/RaveloxSharing.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadgetList.h"
#include "ui/QvStdDialogs.h"

namespace mixeruitest {
namespace {

class ScreenServices : public MixerHarness {};

TEST_F(ScreenServices, PostedEventsReachTheApplicationWhenDue) {
    // The close-menu-and-play event, 10 ms later, as a template mix posts it.
    screen()->postEvent(QssAppRavelox::kEventCloseMenuAndPlay, 0, 10);
    advance(5);
    EXPECT_FALSE(mixer()->isPlaying());
    advance(10);
    EXPECT_TRUE(mixer()->isPlaying());
    advance(20);
    EXPECT_EQ(hostKeys.second, "Stop");
    // The plug-in's value event stops.
    EXPECT_TRUE(mixer()->postValueEvent(0));
    EXPECT_TRUE(mixer()->isPlaying());
    advance(1);
    EXPECT_FALSE(mixer()->isPlaying());
    EXPECT_EQ(hostKeys.second, "Play");
}

TEST_F(ScreenServices, TheUpdateRunsOnEveryTick) {
    // Notes the audio thread queued become events for the user interface on the surface's next tick, which
    // delivers them on the tick after (the surface is ticked here without the toolkit's timer).
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(mixer()->noteQueue()->push(60 * 256 + 100));
        ASSERT_TRUE(mixer()->noteQueue()->push(62 * 256 + 100));
        EXPECT_EQ(surface()->pendingEventCount(), 0u);
        surface()->tick();
        EXPECT_EQ(surface()->pendingEventCount(), 2u);
        surface()->tick();
        EXPECT_EQ(surface()->pendingEventCount(), 0u);
    }
}

// Counts its answers and whether it went.
struct Answer final : IQvAlertResult {
    Answer(int* told, int* gone) : told(told), gone(gone) {}
    ~Answer() override { ++*gone; }
    void alertResult(int, bool confirmed) override {
        *told += confirmed ? 1 : 100;
        delete this;
    }
    int* told;
    int* gone;
};

TEST_F(ScreenServices, AQuestionIsAnsweredOnceOrGoesUnansweredWithTheScreen) {
    int told = 0, gone = 0;
    screen()->showAlertOkCancel(new Answer(&told, &gone), 7, "Title", "Question?");
    ASSERT_NE(topDialog(), nullptr);
    EXPECT_STREQ(topDialog()->findButton("okbutton")->getText(), "Ok");
    key(juce::KeyPress::returnKey);
    advance(50);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(hostKeys.first, "Menu");

    // Still open when the screen goes: deleted, never told.
    screen()->showAlertOkCancel(new Answer(&told, &gone), 8, "Title", "Question?");
    ASSERT_NE(topDialog(), nullptr);
    component.reset();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(gone, 2);
}

struct MenuOwner final : IPopupMenu {
    void popupMenuResult(int menuId, int itemId) override { answers.emplace_back(menuId, itemId); }
    std::vector<std::pair<int, int>> answers;
};

int gActivated = 0;

TEST_F(ScreenServices, PopupMenusAskTheirCallbackOrAnswerTheirOwner) {
    // With a callback: its texts are shown and an activation runs it.
    gActivated = 0;
    RaveloxPopupMenuRequest r;
    r.items = {{4, 0, "four"}, {9, 0, "nine"}};
    r.owner = mixer();
    r.callback = [](RaveloxMenuCall& call) {
        if (call.flags & 1) {
            call.text = "item " + std::to_string(call.item->id);
            return 0;
        }
        gActivated = call.item->id;
        return 0;
    };
    screen()->showPopupMenu(r);
    auto* menu = dynamic_cast<QvDialog_PopupMenu*>(topDialog());
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->rowText(1), "item 9");
    ASSERT_TRUE(menu->chooseRow(1));
    advance(50);
    EXPECT_EQ(gActivated, 9);
    EXPECT_EQ(topDialog(), nullptr);

    // Without one the owner hears the item's id, or -1 when cancelled.
    MenuOwner owner;
    RaveloxPopupMenuRequest plain;
    plain.items = {{2, 0, "two"}, {3, 0, "three"}};
    plain.menuId = 5;
    plain.receiver = &owner;
    screen()->showPopupMenu(plain);
    menu = dynamic_cast<QvDialog_PopupMenu*>(topDialog());
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->rowText(0), "two");
    ASSERT_TRUE(menu->chooseRow(1));
    advance(50);
    screen()->showPopupMenu(plain);
    key(juce::KeyPress::escapeKey);
    advance(50);
    EXPECT_EQ(owner.answers, (std::vector<std::pair<int, int>>{{5, 3}, {5, -1}}));
    EXPECT_EQ(gActivated, 9);
}

// A sharing service that records its calls.
struct FakeSharing final : IRaveloxSharingService {
    void start(QvContext* c) override { started.push_back(c); }
    bool stop() override { return ++stops == 1; }
    QvString address() override { return QvString("http://127.0.0.1:8080/"); }
    std::vector<QvContext*> started;
    int stops = 0;
};

TEST(SharingService, WithoutOneNothingRunsAndTheAddressSaysSo) {
    ASSERT_EQ(raveloxSharingService(), nullptr);
    QvContext context("Ravelox");
    startSharingServer(&context);
    EXPECT_FALSE(stopSharingServer());
    EXPECT_STREQ(sharingServerAddress().c_str(), kRaveloxNoSharingServer);

    FakeSharing fake;
    EXPECT_EQ(raveloxSetSharingService(&fake), nullptr);
    startSharingServer(&context);
    EXPECT_EQ(fake.started, (std::vector<QvContext*>{&context}));
    EXPECT_TRUE(stopSharingServer());
    EXPECT_FALSE(stopSharingServer());
    EXPECT_STREQ(sharingServerAddress().c_str(), "http://127.0.0.1:8080/");
    EXPECT_EQ(raveloxSetSharingService(nullptr), &fake);
    EXPECT_STREQ(sharingServerAddress().c_str(), kRaveloxNoSharingServer);
}

}  // namespace
}  // namespace mixeruitest
