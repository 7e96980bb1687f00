// The application's state text as a host hands it back: arbitrary bytes searched for the mode, path and pack,
// with a mix in the Documents tree and one in User_Content for the paths that name them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz/mix_app_fuzz.h"

namespace {

struct StateWorld {
    StateWorld() {
        const std::filesystem::path paks = std::filesystem::path(mixes.folder) / "quorvane/ravelox/paks";
        std::filesystem::create_directories(paks / "User_Content");
        const char* mix = R"({"m":[{"g":[0,90,1,"D"]},{"t0":[{"c0":[0,"quorvane/ravelox/paks/QV_Fuzz/a.wav"]}]}]})";
        std::ofstream(paks / "QV_Fuzz/Saved.ravelox") << mix;
        std::ofstream(paks / "User_Content/Mine.ravelox") << mix;
    }
    MixAppWorld mixes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StateWorld world;
    if (!world.mixes.started) return 0;
    QssAppRavelox& app = world.mixes.fresh();
    // The text is bounded by its length alone: no terminating NUL follows it.
    app.readAppState(reinterpret_cast<const char*>(data), static_cast<int>(size));
    app.stop(1);
    return 0;
}
