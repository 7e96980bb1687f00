#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "midi/QssMomHooks.h"
#include "midi/QssMomRSoft.h"

// The bank objects are opaque here: a fake bank, passed on as the opaque type, answers from a list of
// (program, bank MSB, bank LSB). Defining the real names here would clash with the synth's own classes.
class QssMomDls;
struct DlsInstrument;

namespace {

struct FakeInstrument {
    int program, msb, lsb;
};
struct FakeBank {
    std::vector<FakeInstrument> instruments;
    QssMomDls* bank() { return reinterpret_cast<QssMomDls*>(this); }
    DlsInstrument* at(size_t i) { return reinterpret_cast<DlsInstrument*>(&instruments[i]); }
};

DlsInstrument* fakeLookup(QssMomDls* bank, const PatchKey* key, int fallback) {
    EXPECT_EQ(fallback, 0);
    for (FakeInstrument& i : reinterpret_cast<FakeBank*>(bank)->instruments)
        if (i.program == key->program && i.msb == key->bankMsb && i.lsb == key->bankLsb)
            return reinterpret_cast<DlsInstrument*>(&i);
    return nullptr;
}

struct Releaser {
    void operator()(QvBase* b) const { b->release(); }
};

StreamOpenRecord record(int mode, int rate = 44100, int frames = 1024) {
    StreamOpenRecord r{};
    r.size = sizeof(r);
    r.mode = mode;
    r.format.sampleRate = rate;
    r.format.channels = 2;
    r.format.blockFrames = frames;
    return r;
}

// Plays what is due, as the DLS renderer does: everything up to the current position.
class DrainingRenderer : public QssMomRSoft {
public:
    void render(int32_t*, MomBlockInfo*) override {
        ++renders;
        freeEventChain(takeEvents(position(), 0, 0));
    }
    int renders = 0;
};

int gDrained = 0;
void onDrained(void*, MomNotifyPayload*) {
    ++gDrained;
}

TEST(MomSoft, ClockAndDrainedNotification) {
    StreamOpenRecord rec = record(1);
    rec.notifyCallback = onDrained;
    std::unique_ptr<DrainingRenderer, Releaser> r(new DrainingRenderer());
    ASSERT_TRUE(r->init(nullptr, &rec));
    EXPECT_EQ(rec.format.blockMs, 23);
    EXPECT_EQ(r->query(1), 23);
    EXPECT_EQ(rec.format.flags & 8, 8);
    gDrained = 0;
    r->sendShortMessage(0x90, 0);
    r->sendShortMessage(0x80, 30);  // due after the second block
    std::vector<int> firedAfter;
    for (int block = 1; block <= 44; ++block) {
        const int before = gDrained;
        r->processBlock(nullptr, nullptr);
        if (gDrained != before) firedAfter.push_back(block);
    }
    EXPECT_EQ(r->position(), 1021);
    // Block 2 renders at position 23 (the event at 30 waits), block 3 at 46 empties the queue.
    EXPECT_EQ(firedAfter, std::vector<int>{3});
    EXPECT_EQ(r->query(13), 1);
    r->start();
    EXPECT_EQ(r->position(), 0);
}

TEST(MomSoft, InitNeedsARecordWithAMode) {
    std::unique_ptr<QssMomRSoft, Releaser> a(new QssMomRSoft());
    StreamOpenRecord rec = record(0);
    EXPECT_FALSE(a->init(nullptr, &rec));
    EXPECT_EQ(rec.format.flags, 8);  // the flag is set before the mode is checked
    std::unique_ptr<QssMomRSoft, Releaser> b(new QssMomRSoft());
    EXPECT_FALSE(b->init(nullptr, nullptr));
    // A record that ends before the format: nothing is written past its end.
    StreamOpenRecord shortRec = record(1);
    shortRec.size = 8;
    std::unique_ptr<QssMomRSoft, Releaser> c(new QssMomRSoft());
    EXPECT_TRUE(c->init(nullptr, &shortRec));
    EXPECT_EQ(shortRec.format.flags, 0);
    EXPECT_EQ(c->position(), 0);  // rate 0 read as absent: no division
    c->processBlock(nullptr, nullptr);
    EXPECT_EQ(c->position(), 0);
}

TEST(MomSoft, BankMapFindsRemappedInstruments) {
    setMomBankLookup(fakeLookup);
    FakeBank a, b;
    a.instruments = {{5, 0, 0}, {9, 0, 0}};
    b.instruments = {{5, 0, 0}, {7, 1, 2}, {3, 0, 0}};
    StreamOpenRecord rec = record(1);
    std::unique_ptr<QssMomRSoft, Releaser> r(new QssMomRSoft());
    ASSERT_TRUE(r->init(nullptr, &rec));

    auto entry = [](QssMomDls* bank, int flags, int targetBank, int targetProgram, int sourceBank, int sourceProgram) {
        return BankMapEntry{static_cast<int32_t>(sizeof(BankMapEntry)),
                            bank,
                            flags,
                            targetBank,
                            targetProgram,
                            sourceBank,
                            sourceProgram};
    };
    EXPECT_EQ(r->mapBank(nullptr), QV_ERROR);
    BankMapEntry noBank = entry(nullptr, 9, 0, 0, 1, 0);
    EXPECT_EQ(r->mapBank(&noBank), QV_ERROR);
    BankMapEntry zeroSize = entry(a.bank(), 9, 0, 0, 1, 0);
    zeroSize.size = 0;
    EXPECT_EQ(r->mapBank(&zeroSize), QV_ERROR);
    BankMapEntry neither = entry(a.bank(), 8, 0, 0, 1, 0);
    EXPECT_EQ(r->mapBank(&neither), QV_FAIL);

    const BankMapEntry e23 = entry(b.bank(), 23, 0, 3, 1, 6);  // bank 1 program 6 plays program 3 of bank 0
    const BankMapEntry e9 = entry(a.bank(), 9, 0, 0, 1, 0);    // bank 1 plays bank 0
    const BankMapEntry e9b = entry(b.bank(), 9, 0, 0, 1, 0);
    const BankMapEntry e5 = entry(b.bank(), 5, 0, 0, 0, 0);
    for (const BankMapEntry* e : {&e23, &e9, &e9b, &e5}) ASSERT_EQ(r->mapBank(e), 0);

    struct Case {
        PatchKey key;
        DlsInstrument* found;
        QssMomDls* bank;
    };
    const Case cases[] = {
        {{5, 0, 1, 0, nullptr}, a.at(0), a.bank()},  // flags 9 remaps (0/1) to (0/0); earlier entry wins
        {{6, 0, 1, 0, nullptr}, b.at(2), b.bank()},  // flags 23 matches program 6 only
        {{7, 1, 2, 0, nullptr}, b.at(1), b.bank()},  // only the flags-5 entry matches bank 1/2
        {{9, 0, 2, 0, nullptr}, nullptr, nullptr},       // no mapped bank holds it
    };
    for (const Case& c : cases) {
        PatchKey key = c.key;
        key.foundBank = a.bank();
        EXPECT_EQ(r->findInstrument(&key), c.found) << int(c.key.program);
        EXPECT_EQ(key.foundBank, c.bank) << int(c.key.program);
    }

    // Flags 2 alone removes nothing; flags 10 with bank a removes only a's entry.
    BankMapEntry remove = entry(a.bank(), 2, 0, 0, 0, 0);
    EXPECT_EQ(r->mapBank(&remove), 0);
    PatchKey key{5, 0, 1, 0, nullptr};
    EXPECT_EQ(r->findInstrument(&key), a.at(0));
    remove.flags = 10;
    EXPECT_EQ(r->mapBank(&remove), 0);
    EXPECT_EQ(r->findInstrument(&key), b.at(0));
    EXPECT_EQ(key.foundBank, b.bank());
    // A removal with a null bank takes every entry; adding afterwards works on the emptied map.
    remove.bank = nullptr;
    remove.flags = 22;
    EXPECT_EQ(r->mapBank(&remove), 0);
    EXPECT_EQ(r->findInstrument(&key), nullptr);
    ASSERT_EQ(r->mapBank(&e9), 0);
    EXPECT_EQ(r->findInstrument(&key), a.at(0));
    setMomBankLookup(nullptr);
}

class CountingLockContext {
public:
    int depth = 0, entries = 0;
};
void ctxLock(QssContext* c) {
    auto* l = reinterpret_cast<CountingLockContext*>(c);
    ++l->depth;
    ++l->entries;
}
void ctxUnlock(QssContext* c) {
    --reinterpret_cast<CountingLockContext*>(c)->depth;
}

class RemovalRecorder : public QssMomRSoft {
public:
    int onBankRemoved(const BankMapEntry* e) override {
        removed.push_back(e->bank);
        return 0;
    }
    std::vector<QssMomDls*> removed;
};

TEST(MomSoft, BankMapTakesTheSoundContextLockAndReportsRemovals) {
    CountingLockContext lockCtx;
    setMomContextLockHooks(ctxLock, ctxUnlock);
    FakeBank fa, fb;
    QssMomDls* a = fa.bank();
    QssMomDls* b = fb.bank();
    StreamOpenRecord rec = record(1);
    std::unique_ptr<RemovalRecorder, Releaser> r(new RemovalRecorder());
    ASSERT_TRUE(r->init(reinterpret_cast<QssContext*>(&lockCtx), &rec));
    BankMapEntry ea{static_cast<int32_t>(sizeof(BankMapEntry)), a, 5, 0, 0, 0, 0};
    BankMapEntry eb = ea;
    eb.bank = b;
    r->mapBank(&ea);
    r->mapBank(&eb);
    r->mapBank(&ea);
    BankMapEntry remove{static_cast<int32_t>(sizeof(BankMapEntry)), a, 6, 0, 0, 0, 0};
    r->mapBank(&remove);
    EXPECT_EQ(r->removed, (std::vector<QssMomDls*>{a, a}));
    EXPECT_EQ(lockCtx.entries, 4);
    EXPECT_EQ(lockCtx.depth, 0);
    r.reset();  // destruction empties the map under the lock too
    EXPECT_EQ(lockCtx.entries, 5);
    EXPECT_EQ(lockCtx.depth, 0);
    setMomContextLockHooks(nullptr, nullptr);
}

class Source : public IMomEventSource {
public:
    int configure(const MomSourceFormat* f) override {
        format = *f;
        return 7;
    }
    int process(int32_t*, MomBlockInfo*) override { return answer; }
    intptr_t query(int32_t code) override { return code == 17 ? finished : -1; }
    MomSourceFormat format{};
    int answer = 0;
    int finished = 0;
};

TEST(MomSoft, AttachedSourceDrivesTheBlock) {
    StreamOpenRecord rec = record(1, 48000, 480);
    std::unique_ptr<DrainingRenderer, Releaser> r(new DrainingRenderer());
    ASSERT_TRUE(r->init(nullptr, &rec));
    Source source;
    EXPECT_EQ(r->control(12, reinterpret_cast<intptr_t>(&source)), 7);
    EXPECT_EQ(source.format.size, 24);
    EXPECT_EQ(source.format.sampleRate, 48000);
    EXPECT_EQ(source.format.blockFrames, 480);
    EXPECT_EQ(source.format.blockSamples, 960);
    EXPECT_EQ(source.format.blockBytes, 3840);
    EXPECT_EQ(r->query(12), reinterpret_cast<intptr_t>(&source));

    struct Case {
        int answer, finished;
        intptr_t status;  // left in the block info
        int renders;
    };
    const Case cases[] = {{0, 0, 0, 1}, {1, 1, 1, 1}, {2, 0, -5, 0}};
    for (const Case& c : cases) {
        source.answer = c.answer;
        source.finished = c.finished;
        MomBlockInfo info{};
        info.status = -5;
        const int before = r->renders;
        EXPECT_EQ(r->processBlock(nullptr, &info), c.finished);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(r->renders - before, c.renders);
        EXPECT_EQ(r->query(13), c.finished);
    }
    EXPECT_EQ(r->position(), 30);  // every block advances the clock
    EXPECT_EQ(r->control(12, 0), 0);
    EXPECT_EQ(r->query(12), 0);
}

QssMom* buildSoft(StreamOpenRecord* rec) {
    auto* r = new QssMomRSoft();
    if (!r->init(rec->soundContext, rec)) {
        delete r;
        return nullptr;
    }
    return r;
}

// Records what reaches the inner object.
class Recorder : public QssMomR {
public:
    int sendMessageBytes(int s, int d1, int d2, int32_t d3, int32_t t) override {
        got = {s, d1, d2, d3, t};
        return 0;
    }
    std::vector<int> got;
};
QssMom* buildRecorder(StreamOpenRecord* rec) {
    auto* r = new Recorder();
    if (!r->init(nullptr, rec)) {
        delete r;
        return nullptr;
    }
    return r;
}

TEST(MomProxy, InitStampsTheFormatAndForwards) {
    QssMomRFactory::setBuilder(buildSoft);
    StreamOpenRecord rec = record(1);
    rec.format.size = 999;
    std::unique_ptr<QssMomP, Releaser> p(createMomProxy(nullptr, &rec));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rec.format.flags, 10);
    EXPECT_EQ(rec.format.size, 112);
    p->sendShortMessage(0x03017F90, 0);
    EXPECT_EQ(p->query(0), 1);
    EXPECT_EQ(p->query(1), 23);
    MomEvent* chain = p->takeEvents(-1, 0, 0);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(momEventPort(chain), 3);
    p->freeEventChain(chain);

    QssMomRFactory::setBuilder(buildRecorder);
    std::unique_ptr<QssMomP, Releaser> q(createMomProxy(nullptr, &rec));
    ASSERT_NE(q, nullptr);
    q->sendMessageBytes(0x1C0, 0x105, 0x7F, 9, 12);
    EXPECT_EQ(static_cast<Recorder*>(q->inner())->got, (std::vector<int>{0xC0, 0x05, 0x7F, 9, 12}));

    QssMomRFactory::setBuilder(nullptr);
    EXPECT_EQ(createMomProxy(nullptr, &rec), nullptr);
    QssMomRFactory::setBuilder(buildSoft);
    StreamOpenRecord mode0 = record(0);
    EXPECT_EQ(createMomProxy(nullptr, &mode0), nullptr);
    EXPECT_EQ(createMomProxy(nullptr, nullptr), nullptr);
    QssMomRFactory::setBuilder(nullptr);
}

}  // namespace
