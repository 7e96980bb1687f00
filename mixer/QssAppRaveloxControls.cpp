// Mute and solo, the application's control events and the periodic update's share of the recordings.

#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxControls.h"
#include "mixer/RaveloxMixFiles.h"
#include "mixer/RaveloxPendingOpen.h"
#include "mixer/RaveloxRecorder.h"
#include "mixer/RaveloxSvr.h"
#include "sound/QssContext.h"

void QssAppRavelox::toggleMuteSolo(int t) {
    if (t < 0 || static_cast<size_t>(t) >= trackMuteSolo.size()) return;
    int& state = trackMuteSolo[static_cast<size_t>(t)];
    state = state != 0 ? 0 : msmt;
    if (mixerServer) mixerServer->settingsChanged();
    ui->refreshControlButton(1);
    ui->repaint();
}

void QssAppRavelox::storeRecallMuteSolo() {
    if (msss == 0)
        trackSavedMuteSolo = trackMuteSolo;
    else if (msss == 1 && trackSavedMuteSolo.size() == trackMuteSolo.size())
        trackMuteSolo = trackSavedMuteSolo;
    if (mixerServer) mixerServer->settingsChanged();
    ui->refreshControlButton(1);
    ui->repaint();
}

bool QssAppRavelox::trackSounds(int t) const { return ravelox::trackSounds(trackMuteSolo, t); }

RaveloxRecorder& QssAppRavelox::recorder() {
    if (!recording) recording = std::make_unique<RaveloxRecorder>(this);
    return *recording;
}

QssRecordQueue* QssAppRavelox::mixRecordQueue() const {
    return recording && recording->mixdown().isRecording() ? recording->mixdown().recordQueue() : nullptr;
}

int QssAppRavelox::mixRecordEncoderFrames() const {
    return recording && recording->mixdown().isRecording() ? recording->mixdown().encoderFrames() : 0;
}

AudioCapture* QssAppRavelox::micCapture() const { return recording ? recording->capture() : nullptr; }

void QssAppRavelox::update() {
    if (recording) {
        recording->stopMixdownWhenDone();
        recording->flushRecordedAudio();
        if (recording->mic()) recording->mic()->update();
    }
    // Whatever changed the mix settings without saying so reaches the blocks here at the latest.
    if (mixerServer) mixerServer->settingsChanged();
    // The cells' events go to a MIDI recording on their track; without one they are of no use later. They come
    // through rings, so the recording is written without holding up the blocks.
    if (auto* server = dynamic_cast<RaveloxSvr*>(mixerServer)) {
        server->drainCellEvents([this](int t, const RaveloxSvr::CellEvent& e) {
            if (!recording) return;
            qv_midi_event event(e.tick, e.bytes[0], e.bytes[1], e.bytes[2], e.length);
            recording->writeCellEvent(event, t);
        });
    }
    int32_t value = 0;
    while (notes && notes->pop(&value)) ui->postEvent(static_cast<uint32_t>(kEventNoteOn), value, 0);
    takePendingOpen();
}

void QssAppRavelox::takePendingOpen() {
    PendingOpenRequest& request = PendingOpenRequest::process();
    request.lock.lock();
    if (request.pending) {
        request.pending = false;
        if (mixfiles::isMixUrl(request.payload.c_str())) {
            openMixUrl(request.payload.c_str(), request.playAfterOpen);
        } else {
            openMixData(request.name.c_str(), request.payload.c_str(), request.payload.length());
        }
    }
    request.lock.unlock();
}

bool QssAppRavelox::postValueEvent(intptr_t value) {
    ui->postEvent(static_cast<uint32_t>(kEventPlayStop), value, 0);
    return true;
}

bool QssAppRavelox::handleEvent(int code, intptr_t data) {
    switch (code) {
        case kEventPlayStop:
            if (data == 1)
                play(0, 1);
            else if (data == 0)
                stop(1);
            return true;
        case kEventCloseMenuAndPlay:
            ui->closeMainMenu();
            play();
            return true;
        case kEventNoteOn:
            return true;
        default:
            return false;
    }
}
