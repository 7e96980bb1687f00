// What the recording dialogs and their settings look like over the mixer screen, and the microphone dialog
// while it records.
#include <gtest/gtest.h>

#include "tests/mixer_ui/RecordHarness.h"

namespace mixeruitest {
namespace {

class RecordPictures : public RecordHarness {
protected:
    void SetUp() override {
        RecordHarness::SetUp();
        if (HasFatalFailure()) return;
        // Fixed names: a recording's own carries the time it was made.
        writeRecording("take1.wav");
        writeRecording("intro.wav");
        // Apart in time, so that the newest-first order is fixed.
        const auto now = std::filesystem::file_time_type::clock::now();
        std::filesystem::last_write_time(recordingsDir() + "/take1.wav", now - std::chrono::hours(2));
        std::filesystem::last_write_time(recordingsDir() + "/intro.wav", now - std::chrono::hours(1));
    }
};

TEST_F(RecordPictures, TheFourDialogsAndTheMicrophoneRecording) {
    RaveloxMicRecordDialog* mic = createMicRecordDialog(*screen());
    ASSERT_NE(mic, nullptr);
    settle();
    expectMatchesReference(snapshot(), "mic_record_640x920");
    clickGadget(mic, "recordbutton");
    ASSERT_TRUE(mic->showsRecording());
    settle();
    expectMatchesReference(snapshot(), "mic_record_recording_640x920");
    clickGadget(mic, "stopbutton");
    // The take just made has a name of its time: it goes before the next picture.
    for (const auto& e : std::filesystem::directory_iterator(recordingsDir()))
        if (e.path().filename() != "take1.wav" && e.path().filename() != "intro.wav") std::filesystem::remove(e.path());
    mic->refill();
    ASSERT_NE(createMicRecordSettingsDialog(*screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "mic_record_settings_640x920");
    closeAll();
    ASSERT_NE(createMixdownRecordDialog(*screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "mixdown_record_640x920");
    ASSERT_NE(createMixdownRecordSettingsDialog(*screen()), nullptr);
    settle();
    expectMatchesReference(snapshot(), "mixdown_record_settings_640x920");
}

}  // namespace
}  // namespace mixeruitest
