#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dsp/NoteRecords.h"
#include "fx/FxNetwork.h"
#include "fx/FxNetworkSet.h"
#include "fx/FxObserver.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int kFrames = 16;
const QssBlockFormat kStereo{24, 44100, 2, kFrames, kFrames * 2, kFrames * 8};

intptr_t makeSet(const std::string& text, void* context = nullptr) {
    QssFxPOpenRecord record;
    record.data = text.empty() ? nullptr : text.data();
    record.dataLength = static_cast<int32_t>(text.size());
    record.userData = context;
    return createFxUnit("quorvane/wembric/m/s/class", &record);
}

QssFxMS* setOf(const std::string& text, void* context = nullptr) {
    intptr_t made = makeSet(text, context);
    EXPECT_FALSE(made == 0 || qvIsErrorResult(made)) << text;
    if (made == 0 || qvIsErrorResult(made)) return nullptr;
    return static_cast<QssFxMS*>(reinterpret_cast<QssFxP*>(made));
}

TEST(NetworkSetText, CopiesComeFromTheOpeningTag) {
    struct Case {
        const char* text;
        int copies;
    };
    const Case cases[] = {
        {R"(<fxms l="0" p="4"><fxm><unit t="tg/osc"/></fxm></fxms>)", 4},
        {R"(<FXMS L="0" P="3"><FXM><UNIT T="AMPLIFIER"/></FXM></FXMS>)", 3},
        // A p inside the patch is a unit's parameter text, not a count.
        {R"(<fxms l="2" p="2"><fxm><unit t="amplifier" p="1024=.5;"/></fxm></fxms>)", 2},
        // Names count only whole; comments, instructions and other tags before the patch are passed over.
        {R"(<fxms l="0" alp="9" p="2"><!-- <fxm></fxm> --><?pi <fxm>?><x><fxm></fxm></fxms>)", 2},
        {R"(<fxms l="0" p="100000"><fxm></fxm></fxms>)", QssFxMS::kMaxNetworks},
        {R"(<fxms l="" p="1"><fxm></fxm></fxms>)", 1},
    };
    for (const auto& c : cases) {
        QssFxMS* set = setOf(c.text);
        ASSERT_NE(set, nullptr) << c.text;
        EXPECT_EQ(set->networkCount(), c.copies) << c.text;
        for (int i = 0; i < set->networkCount(); ++i) {
            EXPECT_EQ(set->onStamp(i), -1);
            EXPECT_EQ(set->offStamp(i), -1);
            EXPECT_EQ(set->noteKey(i), 0);
        }
        set->release();
    }
}

TEST(NetworkSetText, RefusesTextsThatAreNoSet) {
    const char* texts[] = {
        R"(<fxms l="0" p="0"><fxm></fxm></fxms>)",
        R"(<fxms l="0" p="-3"><fxm></fxm></fxms>)",
        R"(<fxms l="0"><fxm></fxm></fxms>)",
        R"(<fxms l="0"><fxm><unit t="amplifier" p="1024=2;"/></fxm></fxms>)",
        R"(<fxms p="2"><fxm></fxm></fxms>)",
        R"(<fxms xl="0" p="2"><fxm></fxm></fxms>)",
        R"(<fxms l="0" alp="2"><fxm></fxm></fxms>)",
        R"( <fxms l="0" p="2"><fxm></fxm></fxms>)",
        R"(<?xml version="1.0"?><fxms l="0" p="2"><fxm></fxm></fxms>)",
        R"(<fxms l="0" p="2"></fxms>)",
        R"(<fxms l="0" p="2"><fxm><unit t="amplifier"/></fxms>)",
        R"(<fxms l="0" p="2"><!-- <fxm></fxm></fxms>)",
        R"(<fxms l="0" p="2")",
        R"(<fxm>)",
    };
    for (const char* text : texts) EXPECT_EQ(makeSet(text), QV_ERROR) << text;
}

TEST(NetworkSetText, AnEmptySetAnswersNothing) {
    QssFxMS* set = setOf("");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->networkCount(), 0);
    EXPECT_EQ(set->configure(&kStereo), 0);
    EXPECT_EQ(set->setParameter(QssFxMS::kNoteOn, 0), 0);
    EXPECT_EQ(set->info(QssFxM::kInfoNodeCount), 0);
    std::vector<int32_t> block(kStereo.samples, 9);
    EXPECT_EQ(set->process(block.data(), nullptr), 0);
    set->release();
}

TEST(NetworkSet, SeesItselfAsItsPatch) {
    int context = 0;
    QssFxMS* set = setOf(R"(<fxms l="0" p="4"><fxm><unit t="tg/osc"/></fxm></fxms>)", &context);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->info(QssFxM::kInfoNodeCount), 2);
    EXPECT_EQ(set->info(20), reinterpret_cast<intptr_t>(&context));
    EXPECT_STREQ(reinterpret_cast<const char*>(set->info2(QssFxM::kQueryClassPath, 1)), "tg/osc");
    // Edits reach every copy.
    EXPECT_EQ(set->editParameter(1, "1024=.5;"), 0);
    for (int i = 0; i < set->networkCount(); ++i) {
        const QssFxMNode* node = static_cast<QssFxM*>(set->network(i))->node(1);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->parameterText, "1024=.5;");
    }
    set->release();
}

struct Voices {
    Voices() {
        set = setOf(R"(<fxms l="0" p="4"><fxm><unit t="amplifier"/></fxm></fxms>)");
        EXPECT_EQ(set->configure(&kStereo), 0);
    }
    ~Voices() { set->release(); }
    // The copy that took the note: the one whose voice state changed.
    int on(int key) {
        const auto before = state();
        QSS_FXSYNTH_NOTEINFO note;
        note.key = key;
        EXPECT_EQ(set->setParameter(QssFxMS::kNoteOn, reinterpret_cast<intptr_t>(&note)), 0);
        const auto after = state();
        for (int i = 0; i < set->networkCount(); ++i)
            if (after[i] != before[i]) return set->noteKey(i) == key && set->offStamp(i) == -1 ? i : -2;
        return -1;
    }
    void off(int key) {
        QSS_FXSYNTH_NOTEINFO note;
        note.key = key;
        EXPECT_EQ(set->setParameter(QssFxMS::kNoteOff, reinterpret_cast<intptr_t>(&note)), 0);
    }
    std::vector<std::vector<int32_t>> state() const {
        std::vector<std::vector<int32_t>> s;
        for (int i = 0; i < set->networkCount(); ++i) s.push_back({set->onStamp(i), set->offStamp(i), set->noteKey(i)});
        return s;
    }
    std::vector<int32_t> keys() const {
        std::vector<int32_t> k;
        for (int i = 0; i < set->networkCount(); ++i) k.push_back(set->noteKey(i));
        return k;
    }
    QssFxMS* set = nullptr;
};

TEST(NetworkSet, NotesGoToNeverUsedCopiesFromTheLast) {
    Voices v;
    EXPECT_EQ(v.on(60), 3);
    EXPECT_EQ(v.on(62), 2);
    EXPECT_EQ(v.on(64), 1);
    EXPECT_EQ(v.on(65), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.set->onStamp(i), 0);
    // All sound: the copy whose note started first, the first on a tie.
    EXPECT_EQ(v.on(67), 0);
    EXPECT_EQ(v.set->onStamp(0), 1);
    EXPECT_EQ(v.keys(), (std::vector<int32_t>{67, 64, 62, 60}));

    // A released copy is the next one chosen.
    v.off(62);
    EXPECT_EQ(v.set->offStamp(2), 2);
    EXPECT_EQ(v.set->noteKey(2), 0);
    EXPECT_EQ(v.on(69), 2);
    EXPECT_EQ(v.set->onStamp(2), 3);

    // A key that no copy holds changes nothing.
    const auto before = v.keys();
    v.off(99);
    EXPECT_EQ(v.keys(), before);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v.set->offStamp(i), -1);

    // The copy released longest ago goes first.
    v.off(60);
    v.off(64);
    EXPECT_EQ(v.on(71), 3);
    EXPECT_EQ(v.on(72), 1);
}

// Key 0 marks a copy without a note, so a note-off for key 0 reaches every never-used or
// released copy and leaves them released; the sounding ones keep their notes.
TEST(NetworkSet, NoteOffForKeyZeroReleasesTheIdleCopies) {
    Voices v;
    EXPECT_EQ(v.on(60), 3);
    EXPECT_EQ(v.on(62), 2);
    v.off(62);  // copy 2 released with off-stamp 1
    v.off(0);
    EXPECT_EQ(v.keys(), (std::vector<int32_t>{0, 0, 0, 60}));
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(v.set->onStamp(i), 0) << i;
        EXPECT_EQ(v.set->offStamp(i), 2) << i;
    }
    EXPECT_EQ(v.set->onStamp(3), 0);
    EXPECT_EQ(v.set->offStamp(3), -1);
    // No copy is never-used now: the next note goes to the first of the released ones.
    EXPECT_EQ(v.on(64), 0);
    EXPECT_EQ(v.set->onStamp(0), 3);
}

TEST(NetworkSet, AllNotesOrSoundOffStartOver) {
    for (int code : {QssFxMS::kAllNotesOff, QssFxMS::kAllSoundOff}) {
        Voices v;
        v.on(60);
        v.on(61);
        v.off(61);
        QSS_FXSYNTH_NOTEINFO note;
        EXPECT_EQ(v.set->setParameter(code, reinterpret_cast<intptr_t>(&note)), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(v.set->onStamp(i), -1);
            EXPECT_EQ(v.set->offStamp(i), -1);
            EXPECT_EQ(v.set->noteKey(i), 0);
        }
        EXPECT_EQ(v.on(62), 3) << code;
    }
}

TEST(NetworkSet, NoteCommandsNeedARecord) {
    Voices v;
    for (int code : {QssFxMS::kNoteOn, QssFxMS::kNoteOff, QssFxMS::kAllNotesOff, QssFxMS::kAllSoundOff})
        EXPECT_EQ(v.set->setParameter(code, 0), QV_ERROR) << code;
    EXPECT_EQ(v.keys(), (std::vector<int32_t>{0, 0, 0, 0}));
}

// Each copy holds one observer that adds its copy's own value to the block it is given.
struct Source {
    int32_t value = 0;
    static int add(QssFxPObserver*, int32_t* block, void* arg, void*) {
        for (int i = 0; i < kStereo.samples; ++i) block[i] += static_cast<Source*>(arg)->value;
        return 0;
    }
};

TEST(NetworkSet, MixesEveryCopyFromSilence) {
    QssFxMS* set = setOf(R"(<fxms l="0" p="3"><fxm><unit t="qss/fx/p/observer/class"/></fxm></fxms>)");
    ASSERT_NE(set, nullptr);
    Source sources[3];
    for (int i = 0; i < 3; ++i) {
        sources[i].value = (i + 1) * 1000;
        auto* observer = reinterpret_cast<QssFxP*>(callUnitInfo2(set->network(i), QssFxM::kQueryNodeUnit, 1));
        ASSERT_NE(observer, nullptr);
        ASSERT_TRUE(observer->isObserver());
        QssFxObserverTarget target;
        target.argument = &sources[i];
        target.process = Source::add;
        EXPECT_EQ(observer->setObserverTarget(&target), 0);
        observer->release();
    }
    ASSERT_EQ(set->configure(&kStereo), 0);
    for (int round = 0; round < 2; ++round) {
        std::vector<int32_t> block(kStereo.samples, 12345);
        EXPECT_EQ(set->process(block.data(), nullptr), 0);
        EXPECT_EQ(block, std::vector<int32_t>(kStereo.samples, 6000));
    }

    // Without its mix block (a format of no bytes) the set stays silent instead of rendering
    // its copies over memory it does not have.
    QssBlockFormat broken = kStereo;
    broken.bytes = 0;
    EXPECT_EQ(set->configure(&broken), 0);
    std::vector<int32_t> block(kStereo.samples, 12345);
    EXPECT_EQ(set->process(block.data(), nullptr), 0);
    EXPECT_EQ(block, std::vector<int32_t>(kStereo.samples, 0));
    set->release();
}

}  // namespace
