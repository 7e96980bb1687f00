#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "mixer/RaveloxKits.h"

namespace {

RaveloxPak makePak(const char* folder, std::vector<const char*> names, int inKit = 1, int visible = 1) {
    RaveloxPak pak;
    pak.folderName = folder;
    for (const char* n : names) pak.contentNames.emplace_back(n);
    pak.inKitFlag = inKit;
    pak.listVisible = visible;
    return pak;
}

std::vector<std::string> draw(const RaveloxPak& pak, const RaveloxRandomOptions& random, uint32_t seed,
                              int* result = nullptr) {
    std::vector<QvString> list;
    QvRandom generator(seed);
    const int n = addPakKitCandidates(list, pak, random, generator);
    if (result) *result = n;
    std::vector<std::string> out;
    for (const QvString& s : list) out.emplace_back(s.c_str());
    return out;
}

TEST(RandomKits, TablesHoldTheirRows) {
    EXPECT_EQ(randomKitExclusionCount(), 84);
    EXPECT_TRUE(isRandomKitExclusion("QV_GenMix7", "l_ Kalimba solo-ks.wembric"));
    EXPECT_FALSE(isRandomKitExclusion("QV_GenMix7", "l_Kalimba solo-ks.wembric"));
    EXPECT_FALSE(isRandomKitExclusion("qv_genmix7", "u_Ghost_song-ks.wembric"));
    std::vector<QvString> synth;
    addDefaultSynthContent(synth);
    ASSERT_EQ(synth.size(), 18u);
    EXPECT_STREQ(synth.front().c_str(), "quorvane/ravelox/paks/QV_BellsMetalsArps/c_Saw_fizz_stabs-as.wembric");
    EXPECT_STREQ(synth.back().c_str(), "quorvane/ravelox/paks/QV_GenMix7/l_Soft_melody-ks.wembric");
    EXPECT_STREQ(pakKitKey("QV_GenMix7").c_str(), "kUVZfR2VuTWl4Nw==");
}

// genpercent 100 keeps every generative file and an other file only on a draw of 0; genpercent 0 the reverse.
TEST(RandomKits, Draws) {
    RaveloxRandomOptions all;
    all.genpercent = 100;
    RaveloxRandomOptions none;
    none.genpercent = 0;
    RaveloxRandomOptions ucfOff = all;
    ucfOff.ucf = 0;
    const RaveloxPak gen = makePak("QV_BellsMetalsArps", {"l_Gamelan_arp-as.wembric", "a.WEMBRIC", "b.ombrile"});
    const RaveloxPak oggs = makePak("QV_Other", {"a.ogg", "b.ogg", "c.ogg", "d.ogg"});
    struct Case {
        const char* what;
        RaveloxPak pak;
        RaveloxRandomOptions random;
        int result;
        std::vector<std::string> kept;
    };
    const std::string p = "quorvane/ravelox/paks/QV_BellsMetalsArps/";
    const Case cases[] = {
        {"rests never", makePak("ZZZ_Rests", {"x.wembric"}), all, 0, {}},
        {"not in kits", makePak("QV_A", {"x.wembric"}, 0), all, 0, {}},
        {"hidden from the list", makePak("QV_Loops1", {"x.wembric"}, 1, 0), all, 0, {}},
        {"ucf excludes, capitals count", gen, all, 3, {p + "a.WEMBRIC", p + "b.ombrile"}},
        {"ucf off", gen, ucfOff, 3, {p + "l_Gamelan_arp-as.wembric", p + "a.WEMBRIC", p + "b.ombrile"}},
        {"genpercent 0 keeps every ogg", oggs, none, 4,
         {"quorvane/ravelox/paks/QV_Other/a.ogg", "quorvane/ravelox/paks/QV_Other/b.ogg",
          "quorvane/ravelox/paks/QV_Other/c.ogg", "quorvane/ravelox/paks/QV_Other/d.ogg"}},
    };
    for (const Case& c : cases) {
        int result = -1;
        EXPECT_EQ(draw(c.pak, c.random, 7, &result), c.kept) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
    }
    // genpercent 100 keeps an ogg only when its draw is 0; genpercent 0 keeps a generative file only then.
    int keptOgg = 0, keptGen = 0;
    for (uint32_t seed = 1; seed < 200; ++seed) {
        keptOgg += static_cast<int>(draw(oggs, all, seed).size());
        keptGen += static_cast<int>(draw(makePak("QV_A", {"x.wembric"}), none, seed).size());
    }
    EXPECT_LT(keptOgg, 40);
    EXPECT_LT(keptGen, 20);
}

TEST(RandomKits, OneSeedOneListAndExcludedFilesTakeNoDraw) {
    RaveloxRandomOptions half;
    std::vector<const char*> names;
    std::vector<std::string> store;
    for (int i = 0; i < 40; ++i) store.push_back("f" + std::to_string(i) + (i % 2 ? ".ogg" : ".wembric"));
    for (const std::string& s : store) names.push_back(s.c_str());
    const RaveloxPak pak = makePak("QV_GenMix7", names);
    const auto first = draw(pak, half, 1234);
    EXPECT_EQ(first, draw(pak, half, 1234));
    EXPECT_GT(first.size(), 5u);
    EXPECT_LT(first.size(), 35u);

    // An excluded file in front changes nothing of what follows: it took no draw.
    std::vector<const char*> withExcluded = names;
    withExcluded.insert(withExcluded.begin(), "u_Ghost_song-ks.wembric");
    EXPECT_EQ(draw(makePak("QV_GenMix7", withExcluded), half, 1234), first);
}

TEST(RandomKits, MixPathOrder) {
    EXPECT_EQ(comparePakMixPaths(nullptr, "quorvane/ravelox/paks/User_Content/a.ravelox", "quorvane/ravelox/paks/A/b.ravelox"), -1);
    EXPECT_EQ(comparePakMixPaths(nullptr, "quorvane/ravelox/paks/A/b.ravelox", "quorvane/ravelox/paks/User_Content/a.ravelox"), 1);
    EXPECT_EQ(comparePakMixPaths(nullptr, "quorvane/ravelox/paks/A/b.ravelox", "quorvane/ravelox/paks/B/a.ravelox"), -1);
    EXPECT_EQ(comparePakMixPaths(nullptr, "quorvane/ravelox/paks/User_Content/a.ravelox",
                                 "quorvane/ravelox/paks/User_Content/b.ravelox"), 0);
}

}  // namespace

#include <filesystem>

#include "tests/mixer/MixerFixture.h"

namespace mixertest {
namespace {

class PakMixes : public MixerFixture {};

TEST_F(PakMixes, ListedByExtensionAndSortedUserFirstNewestFirst) {
    writePak("QV_B", "", {"b.ravelox", "A.RAVELOX", "c.ravelox.bak", "d.ogg"});
    writePak("User_Content", "", {"old.ravelox", "new.ravelox"});
    const std::filesystem::path user = std::filesystem::path(root) / "quorvane/ravelox/paks/User_Content";
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(user / "old.ravelox", now - std::chrono::hours(2));
    std::filesystem::last_write_time(user / "new.ravelox", now);

    std::vector<QvString> found;
    listPakMixes(base.get(), found, false);
    std::vector<std::string> names;
    for (const QvString& s : found)
        if (std::string(s.c_str()).find("/QV_B/") != std::string::npos || std::string(s.c_str()).find("/User_Content/") != std::string::npos)
            names.emplace_back(s.c_str());
    std::sort(names.begin(), names.end(), [this](const std::string& a, const std::string& b) {
        return comparePakMixPaths(base.get(), a.c_str(), b.c_str()) < 0;
    });
    const std::vector<std::string> want = {
        "quorvane/ravelox/paks/User_Content/new.ravelox", "quorvane/ravelox/paks/User_Content/old.ravelox",
        "quorvane/ravelox/paks/QV_B/A.RAVELOX", "quorvane/ravelox/paks/QV_B/b.ravelox"};
    EXPECT_EQ(names, want);

    std::vector<QvString> userOnly;
    listPakMixes(base.get(), userOnly, true);
    EXPECT_EQ(userOnly.size(), 2u);
}

}  // namespace
}  // namespace mixertest
