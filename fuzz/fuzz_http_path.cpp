// The sharing server's path resolver over raw request paths: whatever it accepts as a page or a file must
// lie under the shared folder once links are resolved, and never be the canary file beside it. Every link
// of an accepted page must resolve to a file in turn. The tree has a file link inside, a folder loop, and a
// folder and a file linked from outside.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/SharingContent.h"

namespace {

namespace fs = std::filesystem;

struct ShareWorld {
    ShareWorld() {
        char pattern[] = "/tmp/ravelox_fuzz_http_XXXXXX";
        if (!mkdtemp(pattern)) abort();
        documents = pattern;
        setenv("RAVELOX_DOCUMENTS", documents.c_str(), 1);
        const fs::path mixer = fs::path(documents) / "quorvane/ravelox";
        fs::create_directories(mixer / "Sub Folder");
        fs::create_directories(mixer / "ui");
        for (const char* name : {"Mix 1.ravelox", "Mix1.ravelox", "a.zip", "b.ZIP", "page.wav", "Sub Folder/t.mid",
                                 "<b>.mid", "ui/x.wav", "100%.wav"})
            std::ofstream(mixer / name) << name;
        std::ofstream(fs::path(documents) / "canary.txt") << "canary";
        fs::create_symlink("Sub Folder/t.mid", mixer / "inside.mid");
        fs::create_symlink(".", mixer / "loop");
        fs::create_symlink("../..", mixer / "out");
        fs::create_symlink("../../canary.txt", mixer / "outside.wav");
        root = raveloxShareRoot();
        canonicalRoot = fs::canonical(root).string();
        canary = fs::canonical(fs::path(documents) / "canary.txt").string();
    }
    ~ShareWorld() {
        std::error_code ignored;
        fs::remove_all(documents, ignored);
    }
    bool under(const std::string& path) const {
        std::error_code error;
        const std::string real = fs::canonical(path, error).string();
        if (error || real == canary) return false;
        return real == canonicalRoot ||
               (real.compare(0, canonicalRoot.size(), canonicalRoot) == 0 && real[canonicalRoot.size()] == '/');
    }

    std::string documents, root, canonicalRoot, canary;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ShareWorld world;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const ShareTarget target = resolveShareRequest(world.root, raw);
    if (target.answer == ShareAnswer::File && !world.under(target.file)) abort();
    if (target.answer != ShareAnswer::Page) return 0;
    if (!world.under(target.folder)) abort();
    const std::string page = buildSharePage(world.root, target.folder);
    for (size_t at = page.find("HREF=\""); at != std::string::npos; at = page.find("HREF=\"", at + 1)) {
        const size_t start = at + 6, end = page.find('"', start);
        if (end == std::string::npos) abort();
        // A link needs no unescaping: its percent-encoded path holds none of the characters the page escapes.
        const ShareTarget linked = resolveShareRequest(world.root, page.substr(start, end - start));
        if (linked.answer != ShareAnswer::File || !world.under(linked.file)) abort();
    }
    return 0;
}
