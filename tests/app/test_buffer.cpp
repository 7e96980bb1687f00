#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/QvBase.h"
#include "base/QvBase64.h"
#include "base/QvString.h"
#include "mixer/RaveloxMixFiles.h"
#include "tests/app/AppHarness.h"

namespace apptest {
namespace {

// A block of the base allocator holding the text (without its terminator).
unsigned char* blockOf(const char* text) {
    const size_t n = std::strlen(text);
    auto* block = static_cast<unsigned char*>(qvMalloc(n));
    std::memcpy(block, text, n);
    return block;
}

bool holds(const QvMemoryBuffer& b, const char* text) {
    const size_t n = std::strlen(text);
    return b.data() && b.size() == static_cast<int>(n) && std::memcmp(b.data(), text, n) == 0;
}

// A release missing shows in the leak check at the end of the program, one too many as a double free, a
// release of a borrowed block as a use after free when its owner reads it.
TEST(MemoryBuffer, OwnershipCases) {
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"default: empty, owns nothing",
         [] {
             QvMemoryBuffer b;
             EXPECT_EQ(b.size(), 0);
             EXPECT_EQ(b.data(), nullptr);
             EXPECT_FALSE(b.owns());
         }},
        {"borrowing: the block stays its owner's",
         [] {
             unsigned char* block = blockOf("abcd");
             { QvMemoryBuffer b(block, 4, false); EXPECT_TRUE(holds(b, "abcd")); }
             EXPECT_EQ(std::memcmp(block, "abcd", 4), 0);
             qvFree(block);
         }},
        {"owning: released once, with the buffer",
         [] {
             QvMemoryBuffer b(blockOf("abcd"), 4, true);
             EXPECT_TRUE(b.owns());
             EXPECT_TRUE(holds(b, "abcd"));
         }},
        {"clear: size 0 over a block of its own",
         [] {
             QvMemoryBuffer b(blockOf("abcd"), 4, true);
             b.clear();
             EXPECT_EQ(b.size(), 0);
             EXPECT_NE(b.data(), nullptr);
             EXPECT_TRUE(b.owns());
         }},
        {"copyFrom: a copy of its own with an extra 0",
         [] {
             const char source[] = {'x', 'y', 'z', '!'};
             QvMemoryBuffer b;
             ASSERT_TRUE(b.copyFrom(reinterpret_cast<const unsigned char*>(source), 3));
             EXPECT_TRUE(holds(b, "xyz"));
             EXPECT_NE(static_cast<const void*>(b.data()), static_cast<const void*>(source));
             EXPECT_EQ(b.data()[3], 0);
             // Refilled: the old copy goes, the new one ends with 0 too.
             ASSERT_TRUE(b.copyFrom(reinterpret_cast<const unsigned char*>(source), 0));
             EXPECT_EQ(b.size(), 0);
             EXPECT_EQ(b.data()[0], 0);
         }},
        {"adopt: the previous block released, the new one owned",
         [] {
             QvMemoryBuffer b(blockOf("old"), 3, true);
             b.adopt(blockOf("newer"), 5);
             EXPECT_TRUE(holds(b, "newer"));
         }},
        {"move construction: the target releases it, the source is empty",
         [] {
             QvMemoryBuffer a(blockOf("abcd"), 4, true);
             QvMemoryBuffer b(std::move(a));
             EXPECT_TRUE(holds(b, "abcd"));
             EXPECT_TRUE(b.owns());
             EXPECT_EQ(a.data(), nullptr);  // NOLINT(bugprone-use-after-move): the moved-from state is the point
             EXPECT_EQ(a.size(), 0);
             EXPECT_FALSE(a.owns());
         }},
        {"move assignment: the target's own block released, the borrowing kept borrowing",
         [] {
             unsigned char* borrowed = blockOf("lent");
             QvMemoryBuffer target(blockOf("mine"), 4, true);
             QvMemoryBuffer lender(borrowed, 4, false);
             target = std::move(lender);
             EXPECT_TRUE(holds(target, "lent"));
             EXPECT_FALSE(target.owns());
             QvMemoryBuffer& self = target;
             target = std::move(self);
             EXPECT_TRUE(holds(target, "lent"));
             target = QvMemoryBuffer(blockOf("last"), 4, true);
             EXPECT_TRUE(holds(target, "last"));
             EXPECT_EQ(std::memcmp(borrowed, "lent", 4), 0);
             qvFree(borrowed);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
    }
}

TEST(StringArray, AppendKeepsItsCopy) {
    QvStringArray names;
    auto caller = std::make_unique<QvString>("Wave Out \xC3\xA9");
    names.append(*caller);
    caller.reset();
    ASSERT_EQ(names.count(), 1);
    EXPECT_STREQ(names.at(0).c_str(), "Wave Out \xC3\xA9");
}

class ShareLoader : public AppHarness {};

// A share URL's payload is refused unless it has more than 3 bytes and does not start with 0.
TEST_F(ShareLoader, RefusesShortOrZeroLedPayloads) {
    QssAppRavelox mixer(context.get(), 640, 920);
    ASSERT_TRUE(mixer.start(sound));
    const std::string doc = R"({"m":[{"g":[0,77,1,"E"]},{"t0":[0,50]}]})";
    struct Case {
        const char* what;
        std::string payload;
        bool loads;
    };
    const Case cases[] = {
        {"three bytes", "{\"m", false},
        {"a 0 first", std::string(1, '\0') + doc, false},
        {"a mix", doc, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvMemoryBuffer payload;
        ASSERT_TRUE(payload.copyFrom(reinterpret_cast<const unsigned char*>(c.payload.data()),
                                     static_cast<int>(c.payload.size())));
        QvString encoded;
        ASSERT_EQ(base64EncodeToString(payload, encoded, false, false), 0);
        const std::string url = mixfiles::sharePrefix(false) + encoded.c_str();
        mixer.tempo.bpm = 120;
        EXPECT_EQ(mixer.mixes().loadMixFromBuffer("shared", url.c_str(), static_cast<int>(url.size()), nullptr, false),
                  c.loads);
        EXPECT_EQ(mixer.tempo.bpm, c.loads ? 77 : 120);
    }
}

}  // namespace
}  // namespace apptest
