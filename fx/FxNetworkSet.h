#pragma once
// A network set turns one FX network into a polyphonic instrument: p identical copies of one fxm
// network, each note given to one copy, their outputs mixed into one block. Its text:
//   <fxms l="line" p="copies"> <fxm>...</fxm> </fxms>
// The copy count is read from the opening tag only (a p inside the patch is a parameter text)
// and capped at kMaxNetworks.
//
// Voices are chosen by stamps: a never-used copy first (the last one in order), else the copy
// released longest ago, else the copy whose note started first. A released copy stays in use so
// its release can finish, until all notes off (517) or all sound off (518).

#include <cstdint>

#include "fx/FxNetwork.h"
#include "sound/QssFxP.h"

class QssFxMS : public QssFxP, public IQssFxQuery {
public:
    static constexpr int kMaxNetworks = 256;

    enum Code : int {
        kNoteOn = 512,
        kNoteOff = 513,
        kReset = 514,
        kAllNotesOff = 517,
        kAllSoundOff = 518,
    };

    QssFxMS() = default;
    ~QssFxMS() override;

    using QssFxP::init;
    // Reads the fxms text of the record when it has one; without data the set is empty.
    bool init(const QssFxPOpenRecord* record) override;
    // Configures every copy and allocates the mix block when there are several: 0, or -998.
    int configure(const QssBlockFormat* format) override;
    // The sum of every copy's output. 0.
    int process(int32_t* block, void* info) override;
    // Note commands (512, 513, 517, 518 with a QSS_FXSYNTH_NOTEINFO) and every other code passed
    // to all copies. 0, or -999 for a note command without a record.
    int setParameter(int id, intptr_t value) override;
    // The first copy's answers, so that editors see the set as its patch; 0 when empty.
    intptr_t info(int code) override;
    intptr_t queryIndexed(int code, int index) override;
    intptr_t info2(int code, intptr_t argument) override;
    // Applied to every copy so that they stay identical. 0.
    int editParameter(int node, const char* text) override;

    // Reads an fxms text: 0, -999 (not a set text) or -998. Called by init.
    int readText(const char* text, int length);

    int networkCount() const { return count; }
    QssFxP* network(int index) const;
    // Voice state of one copy: -1 stamps mean never used (on) or sounding (off); key 0 no note.
    int32_t onStamp(int index) const;
    int32_t offStamp(int index) const;
    int32_t noteKey(int index) const;

private:
    void freeAll();
    void resetVoices();
    int noteOn(intptr_t record, int32_t key);
    int noteOff(intptr_t record, int32_t key);
    int32_t largestStamp() const;

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    int count = 0;
    QssFxP** networks = nullptr;
    int32_t* mix = nullptr;
    int32_t mixBytes = 0;
    void* soundContext = nullptr;
    int32_t* onStamps = nullptr;
    int32_t* offStamps = nullptr;
    int32_t* keys = nullptr;
};
