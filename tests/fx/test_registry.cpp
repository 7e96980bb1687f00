#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "base/QvContext.h"
#include "fx/FxAmplifier.h"
#include "fx/FxJunction.h"
#include "fx/FxNetwork.h"
#include "fx/FxNetworkSet.h"
#include "fx/FxObserver.h"
#include "fx/FxRegistry.h"
#include "sound/QssContext.h"

// Counts every operator new of the program, so that a probe can be shown to allocate nothing.
static std::atomic<long> gNews{0};

void* operator new(size_t n) {
    ++gNews;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    ++gNews;
    return std::malloc(n ? n : 1);
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new[](size_t n, const std::nothrow_t& tag) noexcept {
    return operator new(n, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}

namespace {

TEST(FxRegistry, ClassPathsFindTheirRows) {
    const std::pair<const char*, FxUnitClass> cases[] = {
        {"qss/fx/m/class", FxUnitClass::Network},
        {"QUORVANE/WEMBRIC/M/CLASS", FxUnitClass::Network},
        {"J", FxUnitClass::Junction},
        {"quorvane/wembric/m/j/class", FxUnitClass::Junction},
        {"j/c", FxUnitClass::ControllerJunction},
        {"qss/fx/m/s/class", FxUnitClass::NetworkSet},
        {"Reverb", FxUnitClass::Reverb},
        {"com/nerova_group/reverb", FxUnitClass::Reverb},
        {"fastreverb", FxUnitClass::FastReverb},
        {"mom", FxUnitClass::Equaliser},
        {"equaliser", FxUnitClass::Equaliser},
        {"c/amplifier", FxUnitClass::ControlAmplifier},
        {"amplifier", FxUnitClass::Amplifier},
        {"c/lfo", FxUnitClass::ControlLfo},
        {"quorvane/wembric/p/c/envelope/class", FxUnitClass::ControlEnvelope},
        {"quorvane/wembric/p/observer/class", FxUnitClass::Observer},
        {"tg", FxUnitClass::ToneGenerator},
        {"tg/particle", FxUnitClass::Particle},
        {"qss/fx/p/ombrile/class", FxUnitClass::Composition},
        // Whole names only.
        {"tg/", FxUnitClass::None},
        {"amplifier ", FxUnitClass::None},
        {"c/amp", FxUnitClass::None},
        {"", FxUnitClass::None},
        {nullptr, FxUnitClass::None},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path ? path : "(null)");
        EXPECT_EQ(findFxUnitClass(path), expected);
    }
}

template <typename T> bool creates(const char* path, const QssFxPOpenRecord* record = nullptr) {
    QssFxPOpenRecord empty;
    intptr_t made = createFxUnit(path, record ? record : &empty);
    if (!made || qvIsErrorResult(made)) return false;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    bool ok = dynamic_cast<T*>(unit) != nullptr && unit->getRefCount() == 1;
    unit->release();
    return ok;
}

TEST(FxRegistry, CreatesTheUnitOfTheRow) {
    EXPECT_TRUE(creates<QssFxMJ>("J"));
    EXPECT_TRUE(creates<QssFxMJC>("QSS/FX/M/J/C/CLASS"));
    EXPECT_TRUE(creates<QssFxMS>("qss/fx/m/s/class"));  // no text: an empty set
    EXPECT_TRUE(creates<QssFxPObserver>("qss/fx/p/observer/class"));
    EXPECT_TRUE(creates<QssFxPCAmplifier>("c/amplifier"));
    EXPECT_TRUE(creates<QssFxPAmplifier>("Amplifier"));
    EXPECT_FALSE(creates<QssFxPCAmplifier>("amplifier"));
    std::string text = "<fxm><unit t=\"amplifier\"/></fxm>";
    QssFxPOpenRecord r;
    r.data = text.data();
    r.dataLength = static_cast<int32_t>(text.size());
    EXPECT_TRUE(creates<QssFxM>("quorvane/wembric/m/class", &r));
}

TEST(FxRegistry, FailuresGiveTheErrorResult) {
    QssFxPOpenRecord r;
    EXPECT_EQ(createFxUnit("no/such/class", &r), QV_ERROR);
    EXPECT_EQ(createFxUnit(nullptr, &r), QV_ERROR);
    // A network without text refuses its init; the registry deletes it.
    EXPECT_EQ(createFxUnit("qss/fx/m/class", &r), QV_ERROR);
    // Rows whose units this build lacks fail like unknown paths, also when probed.
    for (const char* path : {"qss/fx/p/ombrile/class"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(isFxUnitClassBuilt(findFxUnitClass(path)));
        r.probe = 0;
        EXPECT_EQ(createFxUnit(path, &r), QV_ERROR);
        r.probe = 1;
        EXPECT_EQ(createFxUnit(path, &r), QV_ERROR);
    }
}

TEST(FxRegistry, ProbeAnswersWithoutAllocating) {
    QssFxPOpenRecord r;
    r.probe = 1;
    long before = gNews.load();
    EXPECT_EQ(createFxUnit("amplifier", &r), 0);
    EXPECT_EQ(createFxUnit("qss/fx/m/class", &r), 0);
    EXPECT_EQ(createFxUnit("nothing", &r), QV_ERROR);
    EXPECT_EQ(gNews.load(), before);

    // A record too short to hold the probe flag is no probe.
    r.size = static_cast<int32_t>(offsetof(QssFxPOpenRecord, probe));
    EXPECT_TRUE(creates<QssFxPAmplifier>("amplifier", &r));
}

// The composition unit's library hands over its constructor; the unit is made with the
// process-wide context of the record's sound-system context, and only with one.
class FakeComposition : public QssFxP {
public:
    explicit FakeComposition(QvContext* c) : context(c) {}
    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override { return refuse ? false : QssFxP::init(record); }
    QvContext* context;
    static inline bool refuse = false;
    static inline int made = 0;
};

QssFxP* makeFakeComposition(QvContext* context) {
    ++FakeComposition::made;
    return new (std::nothrow) FakeComposition(context);
}

TEST(FxRegistry, CompositionUnitIsMadeWithTheProcessWideContext) {
    QvContext base{"Ravelox"};
    QssContext sound;
    ASSERT_TRUE(sound.init(&base));
    QssFxPOpenRecord record;
    record.userData = &sound;

    setFxCompositionConstructor(makeFakeComposition);
    struct Withdraw {
        ~Withdraw() { setFxCompositionConstructor(nullptr); }
    } withdraw;
    EXPECT_TRUE(isFxUnitClassBuilt(FxUnitClass::Composition));

    intptr_t made = createFxUnit("QSS/FX/P/OMBRILE/CLASS", &record);
    ASSERT_FALSE(made == 0 || qvIsErrorResult(made));
    auto* unit = dynamic_cast<FakeComposition*>(reinterpret_cast<QssFxP*>(made));
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->context, &base);
    EXPECT_EQ(unit->info(QssFxP::kInfoUserData), reinterpret_cast<intptr_t>(&sound));
    unit->release();

    // No sound-system context, or a record too short to carry one: nothing is made.
    const int before = FakeComposition::made;
    QssFxPOpenRecord none;
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", &none), QV_ERROR);
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", nullptr), QV_ERROR);
    QssFxPOpenRecord shorter = record;
    shorter.size = static_cast<int32_t>(offsetof(QssFxPOpenRecord, userData));
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", &shorter), QV_ERROR);
    EXPECT_EQ(FakeComposition::made, before);

    // A probe finds the class without making it; a refused init deletes the unit.
    record.probe = 1;
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", &record), 0);
    EXPECT_EQ(FakeComposition::made, before);
    record.probe = 0;
    FakeComposition::refuse = true;
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", &record), QV_ERROR);
    FakeComposition::refuse = false;
    EXPECT_EQ(FakeComposition::made, before + 1);

    setFxCompositionConstructor(nullptr);
    EXPECT_FALSE(isFxUnitClassBuilt(FxUnitClass::Composition));
    EXPECT_EQ(createFxUnit("qss/fx/p/ombrile/class", &record), QV_ERROR);
}

}  // namespace
