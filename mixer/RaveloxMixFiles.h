#pragma once
// The road of a mix to and from the user's files: opening from a file, from data or from a share URL (the form
// found by its first bytes), saving as one line of share-URL text over a zipped JSON document, new and random
// mixes, and the list of saved mixes. Message thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"
#include "base/QvRandom.h"
#include "base/QvString.h"
#include "mixer/RaveloxMixJson.h"

class QssAppRavelox;
class QvStream;
struct RaveloxPak;

namespace mixfiles {

constexpr int kMaxMixPathBytes = 254;
// A mix is read whole on the message thread: a mix file, or the entry of a zip, above this is refused rather
// than read or inflated.
constexpr int kMaxMixBytes = 16 * 1024 * 1024;
constexpr const char* kUserContentFolder = "quorvane/ravelox/paks/User_Content";
constexpr const char* kAmbienceFx = "quorvane/ravelox/fx/Reverb-Light ambience.fxm";
constexpr const char* kDefaultPattern = "<100 B 240 0>";

// "http://<mix host>/?rvk3" or "/?rvk4".
std::string sharePrefix(bool rvk4);
// Whether the text (length bytes) starts with a share header in its http or its "ravelox://?" form; the
// payload offset is where the Base64 text starts in the text itself.
bool checkMixUrlHeader(const char* text, int length, bool* rvk3, bool* rvk4, int* payloadOffset = nullptr);
bool isMixUrl(const char* text);

// A new NUL-terminated buffer (qvFree) and its length, or null with *status a negative code. Synth-layer and
// composition share URLs are their own data.
unsigned char* readContentFile(QssAppRavelox& app, const char* path, int* length, int* status);
// The audio cache's load callback shape: owner is the application; null on failure.
unsigned char* readContentFileCallback(void* owner, const char* path, int* length);

}  // namespace mixfiles

// A mix found in a file, a link or data and checked, before anything of the open mix changes: the path with
// its extension, the JSON or older text, and whether the link carried words or tunes.
struct RaveloxMixDocument {
    std::string working;
    std::string text;
    bool rvk4 = false;
};

// The answer to the question an import with a message asks: OK takes the pending words as the mix's own,
// Cancel drops them; the mix stays either way. One object per question; it deletes itself when answered.
class IQvAlertResult_RaveloxQueryUseCustomMessage final : public IQvAlertResult {
public:
    explicit IQvAlertResult_RaveloxQueryUseCustomMessage(QssAppRavelox& app) : app(app) {}
    void alertResult(int kind, bool confirmed) override;

private:
    QssAppRavelox& app;
};

// The operations of the mix files over one application: opening, saving, new and random mixes and the mix
// list. The application owns the one it answers through (QssAppRavelox::mixes). What they change (the mix,
// the mix list and its mode) is the application's; an object holds only its random generator and the
// missing paks of its last load.
class RaveloxMixes {
public:
    explicit RaveloxMixes(QssAppRavelox& app, uint32_t seed = 0) : app(app), random(seed) {}

    // ---- Opening ----
    // True when openMix gave 0; without data a path the file system does not find gives false.
    bool loadMixFromFile(const char* path, const char* data = nullptr, int length = 0);
    int openMix(const char* path, const char* data = nullptr, int length = 0, bool importConfirmation = false);
    // 0 read completely, -1 read with errors, -999 nothing read (nothing reset): a file above kMaxMixBytes,
    // which is not read at all, and data that is no mix (a link that does not decode, a zip without the mix,
    // broken JSON, any other text).
    int loadMixFile(const char* path, const char* data = nullptr, int length = 0, bool importConfirmation = false);
    bool loadMixFromBuffer(const char* path, const char* data, int length, RaveloxMissingPaks* missing,
                           bool importConfirmation);
    // The document of a path or of data, decoded and checked; 0 or -999. Nothing of the open mix changes.
    int readMixDocument(const char* path, const char* data, int length, RaveloxMixDocument& document);
    // Resets the open mix and reads the document into it; 0, or -1 when read with errors.
    int applyMixDocument(const char* path, const RaveloxMixDocument& document, bool importConfirmation);
    void resetMix();
    bool selectPakOfMixPath(const char* mixPath);
    // The scheme forms rewritten, the text from its first http prefix opened as "faked.ravelox"; "Import
    // failed" / "Format error" when it does not open. 0 or a negative code; 2 when the text is no mix URL.
    // With importConfirmation a mix carrying words or tunes asks whether to take its words (the question
    // comes through the user interface; the mix is open whatever the answer).
    int importMixText(const char* text, bool importConfirmation);
    // A negative length: data is a NUL-terminated text. Data that does not open (none, too short, no mix)
    // keeps the open mix and shows "Open failed".
    int openMixData(const char* name, const char* data, int length);
    int openMixUrl(const char* text, bool playAfterOpen);
    // The missing paks of the last load, in ascending order.
    const RaveloxMissingPaks& lastMissingPaks() const { return missing; }

    // ---- Saving ----
    bool exportMix(const char* mixPath, QvStream* out);
    // Into the stream, or into the User_Content file by way of a temporary file renamed over it, each synced
    // to the disk, so that a save cut off at any point leaves the old or the new mix whole. False (with the
    // save-failed alert when writing a file) when nothing was saved.
    bool saveMix(const char* mixPath, QvStream* out, bool autosave);
    bool saveMixAs(const char* extension, bool autosave);
    bool autosaveMix();
    void makeNewMixPath();
    void updateMixDisplayName();
    // "quorvane/ravelox/paks/User_Content/" and the path's file name.
    static QvString userContentPathFor(const char* path);
    bool mixHasCustomPatterns();
    int renameFileByCopy(const char* from, const char* to, bool report);

    // ---- New and random mixes ----
    int newMixFromPak(const RaveloxPak& pak, bool fullRandom, bool takeScale, bool synthTrackOnly);
    // 1 synth track and ambience, 2 full random (both then play 10 ms later), 3 the mix list to take a mix
    // from; -1 or no pak: nothing. The result.
    int onNewDialogResult(int result, const RaveloxPak* pak);
    void randomizeTempoAndRoot();
    void randomFillMix(bool volumeAndPan, int firstTrack);
    void randomFillUsedCells();
    void addAllPakKitCandidates(std::vector<QvString>& list);
    int randomBetween(int a, int b);
    bool pickRandomCandidate(const std::vector<QvString>& list, QvString& out);
    int randomVariation(int value, int percentage);
    // The track the fills treat as the synth track: 11 in grids of 12 tracks or more, else the last one.
    int synthTrack() const;
    QvRandom& generator() { return random; }

    // ---- The mix list (the application's mixList) ----
    // Fills it: the fixed entries of the mode, then the mix paths in their order; the remembered mix selected.
    void refreshMixList();
    // The fixed entries before the mixes.
    int fixedRowCount() const;
    void showPakMixList();
    // On the list's selected row: 2 when none is selected or a mix was opened, else 0.
    int onMixListChosen();
    // The left and right keys: the selected row's index, or 0 after row 0 folded or unfolded the options.
    int onMixListEvent();
    void deleteSelectedMix();

private:
    // The share link decoded, the zip's mix entry taken, and the text found to be a whole JSON mix or one of
    // the older form.
    bool decodeMixData(const char* data, int length, RaveloxMixDocument& document);
    // "Open failed" naming the path's file.
    void showOpenFailed(const char* path);
    bool readMixText(const char* path, const RaveloxMixDocument& document, RaveloxMissingPaks* missingPaks,
                     bool importConfirmation);

    QssAppRavelox& app;
    QvRandom random;
    RaveloxMissingPaks missing;
};
