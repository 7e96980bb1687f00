#include "app/AnnounceLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/QvPlatform.h"

namespace {

bool sameFile(const char* a, const char* b) {
    struct stat x {}, y {};
    return stat(a, &x) == 0 && stat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// The folder of the program, or of the plug-in library when this code was loaded as part of one.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bindAnnounceLibrary), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/' && !sameFile(info.dli_fname, "/proc/self/exe")) {
        std::string path = info.dli_fname;
        return path.substr(0, path.rfind('/'));
    }
    return qvProgramFolderPath().c_str();
}

template <typename Function>
Function bind(void* module, const char* name) {
    return reinterpret_cast<Function>(dlsym(module, name));
}

}  // namespace

QvAnnounceLibrary::~QvAnnounceLibrary() {
    if (initialised && deinit) deinit();
    // The library stays loaded: a later server finds it in the process.
    module = nullptr;
}

std::vector<std::string> announceLibraryCandidates() {
    std::vector<std::string> places;
    const char* custom = std::getenv("RAVELOX_LIB_DIR");
    if (custom && *custom) places.push_back(std::string(custom) + "/" + kAnnounceLibraryFile);
    const std::string folder = ownFolder();
    places.push_back(folder + "/" + kAnnounceLibraryFile);
    places.push_back(folder + "/../lib/ravelox/" + kAnnounceLibraryFile);
    return places;
}

bool bindAnnounceLibrary(QvAnnounceLibrary& binding) {
    for (const std::string& place : announceLibraryCandidates()) {
        binding.module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (binding.module) break;
    }
    if (!binding.module) return false;
    binding.init = bind<QvAnnounceLibrary::InitFunction>(binding.module, "qvlibbonjour_init");
    binding.deinit = bind<QvAnnounceLibrary::DeinitFunction>(binding.module, "qvlibbonjour_deinit");
    binding.reportWebserver = bind<QvAnnounceLibrary::ReportFunction>(binding.module, "qvlibbonjour_ReportWebserver");
    binding.getServerIpAddress =
        bind<QvAnnounceLibrary::AddressFunction>(binding.module, "qvlibbonjour_GetServerIpAddress");
    if (!binding.init || !binding.deinit || !binding.reportWebserver || !binding.getServerIpAddress) return false;
    binding.init();
    binding.initialised = true;
    return true;
}
