#include <gtest/gtest.h>

#include <cstring>

#include "base/QvBase.h"

namespace {

struct Counted : QvBase {
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() override { ++*deaths; }
    int* deaths;
};

TEST(QvBase, LifeCycleDeletesOnLastRelease) {
    int deaths = 0;
    auto* o = new Counted(&deaths);
    EXPECT_EQ(o->getRefCount(), -999);
    o->release();  // never initialised: unchanged, alive
    EXPECT_EQ(o->getRefCount(), -999);
    ASSERT_TRUE(o->init());
    EXPECT_EQ(o->getRefCount(), 1);
    o->retain();
    o->retain();
    o->release();
    o->release();
    EXPECT_EQ(deaths, 0);
    o->releaseNoDelete();
    EXPECT_EQ(o->getRefCount(), 0);
    o->release();  // count 0: nothing happens
    EXPECT_EQ(deaths, 0);
    delete o;
    EXPECT_EQ(deaths, 1);

    auto* p = new Counted(&deaths);
    p->init();
    p->release();
    EXPECT_EQ(deaths, 2);
}

TEST(QvBase, ErrorClassification) {
    struct Case { int v; bool err; };
    for (auto c : {Case{-1024, true}, Case{-1, true}, Case{-999, true}, Case{-1025, false}, Case{0, false}, Case{1, false}})
        EXPECT_EQ(qvIsErrorCode(c.v), c.err) << c.v;
    EXPECT_FALSE(qvIsErrorResult(intptr_t{0}));
    EXPECT_TRUE(qvIsErrorResult(intptr_t{-998}));
    int x = 0;
    EXPECT_FALSE(qvIsErrorResult(&x));
    EXPECT_EQ(qvPtrToInt(intptr_t{0x1234567890}), 0x34567890);
}

TEST(QvBase, FillAndRealloc) {
    unsigned char b[10];
    std::memset(b, 0xAA, sizeof b);
    qvFillInt32(b, 7, 10);
    int32_t w;
    std::memcpy(&w, b + 4, 4);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(b[8], 0xAA);
    EXPECT_EQ(b[9], 0xAA);
    qvFillInt32(b, 0, 10);
    for (auto c : b) EXPECT_EQ(c, 0);

    auto* p = static_cast<char*>(qvMalloc(8));
    std::memcpy(p, "abcdefgh", 8);
    p = static_cast<char*>(qvRealloc(p, 8, 3));
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
    qvFree(p);
    qvFree(nullptr);
}

TEST(QvMemoryBuffer, CopyAdoptReset) {
    QvMemoryBuffer m;
    ASSERT_TRUE(m.copyFrom(reinterpret_cast<const unsigned char*>("xyz"), 3));
    EXPECT_EQ(m.size(), 3);
    EXPECT_EQ(std::memcmp(m.data(), "xyz", 3), 0);
    auto* r = m.reset();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m.size(), 0);
    m.adopt(static_cast<unsigned char*>(qvMalloc(4)), 4);
    EXPECT_TRUE(m.owns());
    m.clear();  // frees the adopted block (the leak check would see it otherwise)
    EXPECT_EQ(m.size(), 0);
    EXPECT_TRUE(m.owns());
    EXPECT_NE(m.data(), nullptr);
}

}  // namespace
