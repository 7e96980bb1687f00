#include "sound/QssBuiltinArchives.h"

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "sound/QssContext.h"

namespace {

// The mount order, whatever order the build's table has. Archives the table does not carry are passed
// over, as a broken one is.
struct OrderedArchive {
    const char* label;
    bool contentPack;  // holds a pack of "quorvane/ravelox/paks/"
};

// The core data and the first two packs, ahead of every other archive.
constexpr OrderedArchive kCoreArchives[] = {
    {"ravelox_core_data_zip", false},
    {"ravelox_ui_text_zip", false},
    {"ombrileseed_cv_qv_zip", true},
    {"zzz_rests_cv_qv_zip", true},
};
constexpr OrderedArchive kOtherArchives[] = {
    {"bellsmetalsarps_qv_cv_zip", true},
    {"dronemaker1_qv_cv_zip", true},
    {"gendrums1_ob_cv_qv_zip", true},
    {"gendrums1_owt_cv_qv_zip", true},
    {"gendrums2_ob_cv_qv_zip", true},
    {"gendrums2_owt_cv_qv_zip", true},
    {"gendrumwtable_zip", false},
    {"genelements1_ob_cv_qv_zip", true},
    {"genelements1_synth_cv_qv_zip", true},
    {"genmix1_dmaj_qv_cv_zip", true},
    {"genmix2_dmaj_qv_cv_zip", true},
    {"genmix3_dmaj_qv_cv_zip", true},
    {"genmix4_dmaj_qv_cv_zip", true},
    {"genmix5_dmaj_qv_cv_zip", true},
    {"genmix6_qv_cv_zip", true},
    {"genmix7_qv_cv_zip", true},
    {"loopbeats1_cv_qv_zip", true},
    {"loopbeats2_cv_qv_zip", true},
    {"ravelox_fx_zip", false},
    {"ravelox_ui_core_zip", false},
    {"scwaves_zip", false},
    {"user_content_zip", false},
};

QssContext* soundOf(QvContext* context) { return context ? context->getSoundContext() : nullptr; }

}  // namespace

void registerSkinArchive(QvContext* context) {
    QssContext* sound = soundOf(context);
    if (!sound || sound->skinArchiveRegistered) return;
    sound->skinArchiveRegistered = true;
    qvMountBuiltinArchive(context->getFileSystem(), "ravelox_skin_640x920_zip");
}

void registerBuiltinArchives(QvContext* context) {
    QssContext* sound = soundOf(context);
    if (!sound || sound->builtinArchivesRegistered) return;
    sound->builtinArchivesRegistered = true;
    QvFileSystem* fs = context->getFileSystem();
    for (const OrderedArchive& a : kCoreArchives) qvMountBuiltinArchive(fs, a.label);
    // The built-in content counts as registered only once a pack beyond the core ones came with the program:
    // the mixer's default pack is one of those, and it must not default to a pack that is not there.
    bool packs = false;
    for (const OrderedArchive& a : kOtherArchives) {
        const bool mounted = qvMountBuiltinArchive(fs, a.label);
        packs = packs || (mounted && a.contentPack);
    }
    sound->builtinContentRegistered = packs;
}

bool builtinArchivesRegistered(QvContext* context) {
    QssContext* sound = soundOf(context);
    return sound && sound->builtinArchivesRegistered;
}
