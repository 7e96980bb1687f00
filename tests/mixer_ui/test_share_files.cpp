// The sharing dialog with a fake sharing service: the More menu's first item opens it, the server runs exactly
// while it is open, the address shows once a second after it opened and then stays, and a layout that fails
// to load starts nothing.

#include <gtest/gtest.h>

#include <string>

#include "mixer_ui/RaveloxShareFilesDialog.h"
#include "mixer_ui/RaveloxSharing.h"
#include "tests/mixer_ui/MixerHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvKeys.h"

namespace mixeruitest {
namespace {

struct FakeSharing final : IRaveloxSharingService {
    void start(QvContext* c) override {
        ++starts;
        running = true;
        context = c;
    }
    bool stop() override {
        ++stops;
        const bool was = running;
        running = false;
        return was;
    }
    QvString address() override {
        ++asked;
        return QvString(answer.c_str());
    }
    int starts = 0, stops = 0, asked = 0;
    bool running = false;
    QvContext* context = nullptr;
    std::string answer = "http://127.0.0.1:8080";
};

class ShareFiles : public MixerHarness {
protected:
    void SetUp() override {
        MixerHarness::SetUp();
        if (HasFatalFailure()) return;
        previous = raveloxSetSharingService(&fake);
    }
    void TearDown() override {
        raveloxSetSharingService(previous);
        MixerHarness::TearDown();
    }
    QvDialog_ShareFilesOnNetwork* shown() { return dynamic_cast<QvDialog_ShareFilesOnNetwork*>(topDialog()); }
    const char* address(QvDialog* d) { return d->findGadget("ipaddress")->getText(); }
    // Long enough for a closed dialog's deferred release.
    void settle() {
        for (int i = 0; i < 3; ++i) advance(10);
    }
    FakeSharing fake;
    IRaveloxSharingService* previous = nullptr;
};

TEST_F(ShareFiles, TheServerRunsExactlyWhileTheDialogIsOpen) {
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The More menu's first item, "Files via Local Network".
        screen()->runMenuAction(6);
        auto* more = dynamic_cast<QvDialog_PopupMenu*>(topDialog());
        ASSERT_NE(more, nullptr);
        ASSERT_EQ(more->list()->select(0), 0);
        key(juce::KeyPress::returnKey);
        QvDialog_ShareFilesOnNetwork* d = shown();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(fake.starts, round);
        EXPECT_TRUE(fake.running);
        EXPECT_EQ(fake.context, context.get());
        EXPECT_STREQ(address(d), "Waiting...");
        EXPECT_NE(std::string(d->findGadget("sharenetworklabel")->getText()).find("local network"), std::string::npos);
        EXPECT_EQ(hostKeys.first, "Cancel");
        EXPECT_EQ(hostKeys.firstId, static_cast<int>(QV_KEY_SOFT_CANCEL));
        EXPECT_EQ(hostKeys.second, "");
        advance(990);
        EXPECT_EQ(fake.asked, round - 1) << "not before a second has passed";
        advance(20);
        EXPECT_EQ(d->addressUpdates(), 1);
        EXPECT_STREQ(address(d), "http://127.0.0.1:8080");
        // The first round closes with the button, the second with Escape.
        if (round == 1)
            clickGadget(d, "cancelbutton");
        else
            key(juce::KeyPress::escapeKey);
        settle();
        EXPECT_EQ(topDialog(), nullptr);
        EXPECT_EQ(fake.stops, round);
        EXPECT_FALSE(fake.running);
    }
    EXPECT_EQ(hostKeys.first, "Menu") << "the screen's keys are back";
}

TEST_F(ShareFiles, AnEmptyAddressShowsNotConnectedAndKeepsIt) {
    fake.answer = "";
    QvDialog_ShareFilesOnNetwork* d = showShareFilesDialog(screen());
    ASSERT_NE(d, nullptr);
    advance(1001);
    EXPECT_STREQ(address(d), "Not connected");
    // Asked once: a later address would not show.
    fake.answer = "http://127.0.0.1:8080";
    advance(3000);
    EXPECT_EQ(fake.asked, 1);
    EXPECT_STREQ(address(d), "Not connected");
    // The Cancel soft key closes the dialog and stops the server.
    sound->hostMenu()->press(QV_KEY_SOFT_CANCEL);
    settle();
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(fake.stops, 1);
    EXPECT_FALSE(fake.running);
}

TEST_F(ShareFiles, ANoticeOfTheServiceStandsAsItComes) {
    raveloxSetSharingService(nullptr);
    QvDialog_ShareFilesOnNetwork* d = showShareFilesDialog(screen());
    ASSERT_NE(d, nullptr);
    advance(1001);
    EXPECT_STREQ(address(d), kRaveloxNoSharingServer);
    d->close();
    settle();
}

TEST_F(ShareFiles, ALayoutThatFailsToLoadStartsNoServer) {
    write(QvDialog_ShareFilesOnNetwork::kLayout, "<notadialog/>");
    EXPECT_EQ(showShareFilesDialog(screen()), nullptr);
    screen()->runMoreAction(RaveloxScreen::kMoreShareFiles);
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(fake.starts, 0);
    EXPECT_EQ(fake.stops, 0);
}

}  // namespace
}  // namespace mixeruitest
