#include "sound/QssBuiltinArchives.h"

#include <cstring>
#include <iterator>

#include "base/QvBuiltinArchives.h"
#include "base/QvContext.h"
#include "sound/QssContext.h"

namespace {

// The mount order. Archives the program does not carry are passed over, as a broken one would be.
const char* const kCoreArchives[] = {"ravelox_core_data_zip", "ravelox_ui_text_zip", "ombrileseed_cv_qv_zip",
                                     "zzz_rests_cv_qv_zip"};
const char* const kContentArchives[] = {
    "bellsmetalsarps_qv_cv_zip", "dronemaker1_qv_cv_zip",   "gendrums1_ob_cv_qv_zip",       "gendrums1_owt_cv_qv_zip",
    "gendrums2_ob_cv_qv_zip",    "gendrums2_owt_cv_qv_zip", "gendrumwtable_zip",            "genelements1_ob_cv_qv_zip",
    "genelements1_synth_cv_qv_zip", "genmix1_dmaj_qv_cv_zip", "genmix2_dmaj_qv_cv_zip",     "genmix3_dmaj_qv_cv_zip",
    "genmix4_dmaj_qv_cv_zip",    "genmix5_dmaj_qv_cv_zip",  "genmix6_qv_cv_zip",            "genmix7_qv_cv_zip",
    "loopbeats1_cv_qv_zip",      "loopbeats2_cv_qv_zip",    "ravelox_fx_zip",               "ravelox_ui_core_zip",
    "scwaves_zip",               "user_content_zip"};

// The number of labels mounted.
int mountAll(QvContext* context, const char* const* labels, int count) {
    QvFileSystem* fs = context->getFileSystem();
    if (!fs) return 0;
    int mounted = 0;
    for (int i = 0; i < count; ++i) mounted += qvMountBuiltinArchive(fs, labels[i]) ? 1 : 0;
    return mounted;
}

// Archives of the content list that hold no content pack.
bool isContentPack(const char* label) {
    for (const char* other : {"ravelox_fx_zip", "ravelox_ui_core_zip", "user_content_zip"})
        if (std::strcmp(label, other) == 0) return false;
    return true;
}

}  // namespace

void registerSkinArchive(QvContext* context) {
    QssContext* sound = context ? context->getSoundContext() : nullptr;
    if (!sound || sound->skinArchiveRegistered) return;
    sound->skinArchiveRegistered = true;
    const char* const skin[] = {"ravelox_skin_640x920_zip"};
    mountAll(context, skin, 1);
}

void registerBuiltinArchives(QvContext* context) {
    QssContext* sound = context ? context->getSoundContext() : nullptr;
    if (!sound || sound->builtinArchivesRegistered) return;
    sound->builtinArchivesRegistered = true;
    mountAll(context, kCoreArchives, static_cast<int>(std::size(kCoreArchives)));
    // The built-in content counts as registered only when a content pack came with the program; otherwise
    // the application must not pick a default pack that is not there.
    bool packs = false;
    for (const char* label : kContentArchives) {
        const bool mounted = mountAll(context, &label, 1) > 0;
        packs = packs || (mounted && isContentPack(label));
    }
    sound->builtinContentRegistered = packs;
}

bool builtinArchivesRegistered(QvContext* context) {
    QssContext* sound = context ? context->getSoundContext() : nullptr;
    return sound && sound->builtinArchivesRegistered;
}
