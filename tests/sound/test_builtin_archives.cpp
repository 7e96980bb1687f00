#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "base/QvZipFile.h"
#include "sound/QssBuiltinArchives.h"
#include "sound/QssContext.h"
#include "tests/InjectedArchives.h"

#ifndef RAVELOX_GENERATED_GM_BANK
#error "the test needs the path of the generated General MIDI bank"
#endif

namespace {

// A small zip naming itself: "quorvane/test/<label>.txt" holds the label, and "quorvane/test/shared.txt", which
// every such archive holds, the label too.
ZipMembers selfNamed(const char* label) {
    return {{std::string("quorvane/test/") + label + ".txt", label}, {"quorvane/test/shared.txt", label}};
}

// The archives mounted, in mount order, by the file each names itself by.
std::vector<std::string> mountedLabels(QvFileSystem* fs) {
    const std::string folder = "quorvane/test/";
    std::vector<std::string> out;
    for (TQvElementListWalker<QvZipFileMount> walk(fs->getMounts()); QvZipFileMount* m = walk.next();) {
        for (TQvElementListWalker<QvZipItem> items(m->archive->entries()); QvZipItem* item = items.next();) {
            const std::string n = item->name.c_str();
            if (n != folder + "shared.txt") out.push_back(n.substr(folder.size(), n.size() - folder.size() - 4));
        }
    }
    return out;
}

class BuiltinArchives : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sound.init(&base)); }
    QvFileSystem* fs() { return base.getFileSystem(); }
    std::string read(const char* path) {
        int size = 0;
        unsigned char* bytes = fs()->loadFile(path, &size, false);
        std::string out = bytes ? std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(size)) : "";
        qvFree(bytes);
        return out;
    }

    QvContext base{"Ravelox"};
    QssContext sound;
};

TEST_F(BuiltinArchives, EachOperationMountsOnceInWhateverOrderTheyCome) {
    InjectedArchives table;
    for (const char* label : {"ravelox_skin_640x920_zip", "ravelox_core_data_zip", "ravelox_fx_zip"})
        table.add(label, selfNamed(label));
    table.use();
    struct Step {
        void (*operation)(QvContext*);
        int mounts;  // after the step
    };
    const std::vector<std::vector<Step>> orders = {
        {{registerBuiltinArchives, 2}, {registerBuiltinArchives, 2}, {registerSkinArchive, 3}, {registerSkinArchive, 3}},
        {{registerSkinArchive, 1}, {registerSkinArchive, 1}, {registerBuiltinArchives, 3}, {registerBuiltinArchives, 3}},
    };
    for (size_t o = 0; o < orders.size(); ++o) {
        SCOPED_TRACE(o);
        QvContext context("Ravelox");
        QssContext fresh;
        ASSERT_TRUE(fresh.init(&context));
        for (const Step& step : orders[o]) {
            step.operation(&context);
            EXPECT_EQ(context.getFileSystem()->mountCount(), step.mounts);
        }
        EXPECT_TRUE(builtinArchivesRegistered(&context));
        EXPECT_TRUE(fresh.skinArchiveRegistered);
    }
}

TEST_F(BuiltinArchives, ABrokenArchiveIsPassedOverAndTheRestMountInTheirOrder) {
    const std::string whole = zipBytes(selfNamed("ravelox_ui_text_zip"));
    const std::vector<std::pair<const char*, std::string>> broken = {
        {"not a zip", "PK this is no archive at all"},
        {"a zip cut short", whole.substr(0, whole.size() / 2)},
        {"no bytes", std::string()},
    };
    for (const auto& [what, blob] : broken) {
        SCOPED_TRACE(what);
        QvContext context("Ravelox");
        QssContext fresh;
        ASSERT_TRUE(fresh.init(&context));
        // The table's own order is not the mount order (the build lists its archives as it likes), and a label
        // registration does not know is never mounted.
        InjectedArchives table;
        table.add("ravelox_core_data_zip", selfNamed("ravelox_core_data_zip"))
            .add("ravelox_ui_text_zip", blob)
            .add("user_content_zip", selfNamed("user_content_zip"))
            .add("zzz_rests_cv_qv_zip", selfNamed("zzz_rests_cv_qv_zip"))
            .add("stray_zip", selfNamed("stray_zip"))
            .add("ombrileseed_cv_qv_zip", selfNamed("ombrileseed_cv_qv_zip"));
        table.use();
        registerBuiltinArchives(&context);
        EXPECT_EQ(mountedLabels(context.getFileSystem()), (std::vector<std::string>{"ravelox_core_data_zip", "ombrileseed_cv_qv_zip",
                                                    "zzz_rests_cv_qv_zip", "user_content_zip"}));
        EXPECT_FALSE(context.getFileSystem()->exists("quorvane/test/ravelox_ui_text_zip.txt", 1));
    }
}

TEST_F(BuiltinArchives, BuiltinContentCountsOnlyWithAPackBeyondTheCoreOnes) {
    const char* const core[] = {"ravelox_core_data_zip", "ravelox_ui_text_zip", "ombrileseed_cv_qv_zip",
                                "zzz_rests_cv_qv_zip"};
    struct Case {
        const char* what;
        std::vector<const char*> more;
        const char* broken;  // an archive of the table that does not read, or null
        bool content;
    };
    const Case cases[] = {
        {"the core archives and the FX library", {"ravelox_fx_zip"}, nullptr, false},
        {"and one pak more", {"ravelox_fx_zip", "genmix1_dmaj_qv_cv_zip"}, nullptr, true},
        {"a pak last but one", {"loopbeats2_cv_qv_zip", "user_content_zip"}, nullptr, true},
        {"every archive that holds no pak",
         {"gendrumwtable_zip", "ravelox_fx_zip", "ravelox_ui_core_zip", "scwaves_zip", "user_content_zip"}, nullptr,
         false},
        {"the one pak broken", {"ravelox_fx_zip", "genmix1_dmaj_qv_cv_zip"}, "genmix1_dmaj_qv_cv_zip", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvContext context("Ravelox");
        QssContext fresh;
        ASSERT_TRUE(fresh.init(&context));
        InjectedArchives table;
        for (const char* label : core) table.add(label, selfNamed(label));
        for (const char* label : c.more)
            table.add(label, c.broken && std::string(c.broken) == label ? std::string("PK") : zipBytes(selfNamed(label)));
        table.use();
        registerBuiltinArchives(&context);
        EXPECT_EQ(fresh.builtinContentRegistered, c.content);
        EXPECT_TRUE(context.getFileSystem()->exists("quorvane/test/zzz_rests_cv_qv_zip.txt", 1));
    }
}

// The archives the build embeds, as it embeds them.
TEST_F(BuiltinArchives, EveryArchiveOfTheBuildMountsAndTheBankIsTheGeneratedOne) {
    ASSERT_GT(qvBuiltinArchiveCount(), 0);
    registerSkinArchive(&base);
    registerBuiltinArchives(&base);
    // A label the registration does not know, or an archive that does not read, would be missing here.
    EXPECT_EQ(fs()->mountCount(), qvBuiltinArchiveCount());
    std::ifstream in(RAVELOX_GENERATED_GM_BANK, std::ios::binary);
    ASSERT_TRUE(in) << RAVELOX_GENERATED_GM_BANK;
    std::stringstream generated;
    generated << in.rdbuf();
    const std::string bank = read("quorvane/ravelox/data/qv_gm.dls");
    ASSERT_GT(bank.size(), 1000u);
    EXPECT_TRUE(bank == generated.str()) << bank.size() << " bytes read, " << generated.str().size() << " generated";
}

TEST_F(BuiltinArchives, AnInjectedTableGivesWayToTheBuiltOne) {
    const int built = qvBuiltinArchiveCount();
    {
        InjectedArchives table;
        table.use();
        EXPECT_EQ(qvBuiltinArchiveCount(), 0);
        EXPECT_EQ(qvFindBuiltinArchive("ravelox_core_data_zip"), nullptr);
    }
    EXPECT_EQ(qvBuiltinArchiveCount(), built);
    EXPECT_NE(qvFindBuiltinArchive("ravelox_core_data_zip"), nullptr);
}

}  // namespace
