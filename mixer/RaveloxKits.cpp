#include "mixer/RaveloxKits.h"

#include <strings.h>

#include <cstring>
#include <iterator>
#include <string>

#include "base/QvBase64.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvRandom.h"

namespace {

constexpr const char* kPaksPrefix = "quorvane/ravelox/paks/";

struct KitExclusion {
    const char* pak;
    const char* file;
};

const KitExclusion kRandomKitExclusions[] = {
    {"QV_BellsMetalsArps", "l_Gamelan_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Metal_MajorMinor-arp-aso.wembric"},
    {"QV_BellsMetalsArps", "l_Mantleclock_roll_shift-as.wembric"},
    {"QV_BellsMetalsArps", "l_Octave_bass_shift_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Synth_brass_ripple-as.wembric"},
    {"QV_BellsMetalsArps", "c_Bright_halftime_stab-as.wembric"},
    {"QV_BellsMetalsArps", "c_Dirty_EmPiano_chords-as.wembric"},
    {"QV_BellsMetalsArps", "d_4_on_floor_pumped-as.wembric"},
    {"QV_BellsMetalsArps", "d_Triplet_hats-as.wembric"},
    {"QV_BellsMetalsArps", "l_Bell_wander_no_root-as.wembric"},
    {"QV_BellsMetalsArps", "l_Bottle_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Cowbell_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Drawbar_organ_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Gamelan_roll_shift-as.wembric"},
    {"QV_BellsMetalsArps", "l_Metal_alt_ripple_arp-aso.wembric"},
    {"QV_BellsMetalsArps", "l_Metal_ripple_arp-aso.wembric"},
    {"QV_BellsMetalsArps", "l_Morphing_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Morphing_ripple_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Pin_sharp_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Slow_Gam_bell_wander-as.wembric"},
    {"QV_BellsMetalsArps", "l_Tinkling_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Tinkling_slow_arp-as.wembric"},
    {"QV_BellsMetalsArps", "l_Toy_piano_ripple-as.wembric"},
    {"QV_GenElements1_Synth", "voice syncopattern developer.wembric"},
    {"QV_GenElements1_Synth", "sine wave developer.wembric"},
    {"QV_GenElements1_Synth", "quantise african.wembric"},
    {"QV_GenElements1_Synth", "ambient rhodes drift delays.wembric"},
    {"QV_GenElements1_Synth", "bass memory arp developer.wembric"},
    {"QV_GenElements1_Synth", "bass pattern developer3.wembric"},
    {"QV_GenElements1_Synth", "bass repeat.wembric"},
    {"QV_GenElements1_Synth", "bell rhythm gamelan.wembric"},
    {"QV_GenElements1_Synth", "glockenspiel quantise arp.wembric"},
    {"QV_GenElements1_Synth", "piano deconstructing developer.wembric"},
    {"QV_GenElements1_Synth", "piano groove developer.wembric"},
    {"QV_GenElements1_Synth", "piano quantise chording.wembric"},
    {"QV_GenElements1_Synth", "piano repeat arp.wembric"},
    {"QV_GenElements1_Synth", "strident arpeggio developer.wembric"},
    {"QV_GenMix2_DMaj", "d_Closed hihat developer(chording)-k.wembric"},
    {"QV_GenMix2_DMaj", "d_Closed hihat developer-k.wembric"},
    {"QV_GenMix2_DMaj", "d_Hihat electronica developer-k.wembric"},
    {"QV_GenMix2_DMaj", "d_Nerve drum developer-k.wembric"},
    {"QV_GenMix2_DMaj", "d_Nerve drum filter developer-a.wembric"},
    {"QV_GenMix2_DMaj", "d_Rev cymbal developer-k.wembric"},
    {"QV_GenMix2_DMaj", "d_Snare backbeat developer-k.wembric"},
    {"QV_GenMix2_DMaj", "l_Zell struktur eine-k.wembric"},
    {"QV_GenMix2_DMaj", "l_Zell struktur zwei-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Bass root repeater-a.wembric"},
    {"QV_GenMix2_DMaj", "u_Bass root rez repeater-a.wembric"},
    {"QV_GenMix2_DMaj", "u_Hard cow bell developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Helium pulse electronica developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_High bell developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Low bell developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Shing electronica developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Vintage clave 1 developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_Vintage clave 2 developer-k.wembric"},
    {"QV_GenMix2_DMaj", "u_WuuWuuWuu-a.wembric"},
    {"QV_GenMix3_DMaj", "l_Electronica horror show developer (wide)-k.wembric"},
    {"QV_GenMix3_DMaj", "l_Electronica horrorshow Pt1-k.wembric"},
    {"QV_GenMix3_DMaj", "l_Electronica horrorshow Pt2-k.wembric"},
    {"QV_GenMix3_DMaj", "l_Electronica horrorshow Pt3-k.wembric"},
    {"QV_GenMix3_DMaj", "l_Electronica horrorshow Pt4-k.wembric"},
    {"QV_GenMix4_DMaj", "c_Rare D bell-k.wembric"},
    {"QV_GenMix4_DMaj", "u_Lonely bell-a.wembric"},
    {"QV_GenMix4_DMaj", "u_WuuWuuWuu (occasional)-a.wembric"},
    {"QV_GenMix5_DMaj", "l_Synth octave bouncer-aks.wembric"},
    {"QV_GenMix5_DMaj", "u_Bleeper-aks.wembric"},
    {"QV_GenMix5_DMaj", "u_Changer-aks.wembric"},
    {"QV_GenMix5_DMaj", "u_Cosmic chatter-a.wembric"},
    {"QV_GenMix6", "b_Bass_Throb_(hard)-ks.wembric"},
    {"QV_GenMix6", "b_Bass_Throb_(soft)-ks.wembric"},
    {"QV_GenMix6", "b_Bass_pattern-ks.wembric"},
    {"QV_GenMix6", "b_Electrodidge-ks.wembric"},
    {"QV_GenMix6", "c_Sombre_piano-ks.wembric"},
    {"QV_GenMix6", "l_Bell_construction-ks.wembric"},
    {"QV_GenMix6", "u_Alien_chatter-ks.wembric"},
    {"QV_GenMix6", "u_Insekts-ks.wembric"},
    {"QV_GenMix7", "d_Beat_combo_evolver-ks.wembric"},
    {"QV_GenMix7", "d_Beat_kick_evolver-ks.wembric"},
    {"QV_GenMix7", "d_Gen_Bass_drums-ks.wembric"},
    {"QV_GenMix7", "d_Gen_Hand_drum-ks.wembric"},
    {"QV_GenMix7", "l_ Kalimba solo-ks.wembric"},
    {"QV_GenMix7", "l_Bell_genarp-ks.wembric"},
    {"QV_GenMix7", "u_Ghost_song-ks.wembric"},
    {"QV_GenMix7", "u_Putney_warble(occ)-ks.wembric"},
};

const char* const kDefaultSynthContent[] = {
    "QV_BellsMetalsArps/c_Saw_fizz_stabs-as.wembric",
    "QV_BellsMetalsArps/l_EmPiano_lead-as.wembric",
    "QV_BellsMetalsArps/l_Simple_bright_bell-as.wembric",
    "QV_BellsMetalsArps/l_Simple_bright_bell2-as.wembric",
    "QV_BellsMetalsArps/l_Simple_clear_bell-as.wembric",
    "QV_BellsMetalsArps/l_Simple_clear_bell2-as.wembric",
    "QV_GenElements1_Synth/sine wave developer.wembric",
    "QV_GenElements1_Synth/ambient octave harp chord micro 1.wembric",
    "QV_GenElements1_Synth/glockenspiel pattern developer.wembric",
    "QV_GenMix1_DMaj/c_EP 4ths chord circle-k.ombrile",
    "QV_GenMix1_DMaj/c_EP 4ths circle melody-k.ombrile",
    "QV_GenMix1_DMaj/u_Bowed glass-k.wembric",
    "QV_GenMix2_DMaj/l_Saw plex-k.wembric",
    "QV_GenMix6/c_BC_droplets-ks.wembric",
    "QV_GenMix7/l_Droplet_delay(halftime)-ks.wembric",
    "QV_GenMix7/l_Droplet_delay-ks.wembric",
    "QV_GenMix7/l_Portasynth_delay(halftime)-ks.wembric",
    "QV_GenMix7/l_Soft_melody-ks.wembric",
};

bool containsNoCase(const char* text, const char* part) {
    const size_t n = std::strlen(part);
    for (const char* p = text; *p; ++p)
        if (strncasecmp(p, part, n) == 0) return true;
    return false;
}

bool isGenerativeName(const char* name) {
    return containsNoCase(name, ".wembric") || containsNoCase(name, ".ombrile");
}

}  // namespace

bool isRandomKitExclusion(const char* pakFolder, const char* fileName) {
    if (!pakFolder || !fileName) return false;
    for (const KitExclusion& e : kRandomKitExclusions)
        if (std::strcmp(e.pak, pakFolder) == 0 && std::strcmp(e.file, fileName) == 0) return true;
    return false;
}

int randomKitExclusionCount() { return static_cast<int>(std::size(kRandomKitExclusions)); }

void addDefaultSynthContent(std::vector<QvString>& list) {
    for (const char* path : kDefaultSynthContent) list.push_back(QvString::concat(kPaksPrefix, path));
}

int addPakKitCandidates(std::vector<QvString>& list, const RaveloxPak& pak, const RaveloxRandomOptions& random,
                        QvRandom& generator) {
    if (pak.folderName.compare("ZZZ_Rests") == 0 || !pak.inKitFlag || !pak.listVisible) return 0;
    for (const QvString& name : pak.contentNames) {
        if (isGenerativeName(name.c_str())) {
            if (random.ucf && isRandomKitExclusion(pak.folderName.c_str(), name.c_str())) continue;
            if (random.genpercent < generator.upTo(100)) continue;
        } else if (100 - random.genpercent < generator.upTo(100)) {
            continue;
        }
        QvString path(kPaksPrefix);
        path.append(pak.folderName);
        path.appendByte('/');
        path.append(name);
        list.push_back(path);
    }
    return static_cast<int>(pak.contentNames.size());
}

QvString pakKitKey(const char* folderName) {
    QvString key("k");
    if (folderName) encodeBase64Url(key, folderName, std::strlen(folderName), false, true);
    return key;
}

void listPakMixes(QvContext* context, std::vector<QvString>& list, bool userOnly) {
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    if (!fs) return;
    QV_DIR* paks = fs->openDir("quorvane/ravelox/paks");
    if (!paks) return;
    while (const QV_DIR_Entry* item = paks->next()) {
        const char* folder = item->name.c_str();
        if (std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0) continue;
        if (userOnly && std::strcmp(folder, "User_Content") != 0) continue;
        QvString folderPath = QvString::concat(kPaksPrefix, folder);
        QV_DIR* files = fs->openDir(folderPath.c_str());
        if (!files) continue;
        while (const QV_DIR_Entry* f = files->next()) {
            const char* dot = std::strrchr(f->name.c_str(), '.');
            if (!dot || strcasecmp(dot, ".ravelox") != 0) continue;
            QvString path(folderPath);
            path.appendByte('/');
            path.append(f->name);
            list.push_back(path);
        }
        files->release();
    }
    paks->release();
}

int comparePakMixPaths(QvContext* context, const char* a, const char* b) {
    const bool userA = std::strstr(a, "/User_Content/") != nullptr;
    const bool userB = std::strstr(b, "/User_Content/") != nullptr;
    if (!userA && !userB) {
        const int c = std::strcmp(a, b);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (!userB) return -1;
    if (!userA) return 1;
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    QvFileInfo infoA, infoB;
    if (!fs || fs->getFileInfo(a, &infoA) != 0 || fs->getFileInfo(b, &infoB) != 0) return 0;
    const int64_t d = infoB.modified - infoA.modified;
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}
