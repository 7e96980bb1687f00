// The grid skin reader over arbitrary skin.xml bytes: every grid element and list, the style maps, and the
// scaling to a surface of another size; then every cell record and resource the mixer may ask for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/QvContext.h"
#include "content/RaveloxSkin.h"
#include "ui/QvGuiAdaptor.h"

namespace {

class NullFont : public QvFont {
public:
    NullFont(QvGuiAdaptor* a, int size) : QvFont(a, size) {}
    int measureText(const char*, int) const override { return 0; }
};

class NullAdaptor : public QvGuiAdaptor {
public:
    explicit NullAdaptor(QvContext* c) : QvGuiAdaptor(c) {}
    int getSurfaceWidth() const override { return 320; }
    int getSurfaceHeight() const override { return 460; }

protected:
    QvImage* decodeImage(const char*, const unsigned char*, int) override { return nullptr; }
    QvFont* createFont(int size) override { return new NullFont(this, size); }
};

struct World {
    World() {
        // Every input is written out once: a folder in memory keeps the file system's own work out of the rate.
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/ravelox_fuzz_skin_XXXXXX";
        folder = mkdtemp(tmpl.data()) ? tmpl : base;
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        context = new QvContext("Ravelox");
        adaptor = new NullAdaptor(context);
        path = folder + "/skin.xml";
    }
    ~World() {
        delete adaptor;
        delete context;
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    std::string path;
    QvContext* context;
    NullAdaptor* adaptor;
};

void exercise(RaveloxSkin& skin) {
    for (int r = -1; r <= skin.rows; ++r)
        for (int c = -1; c <= skin.columns; ++c) {
            mm_cellinfo* cell = skin.cellRecord(c, r);
            if (cell && (cell->kind == 15 || cell->kind == 17)) cell->data.resetWhenEmpty();
        }
    for (int i = 0; i < RaveloxSkin::resourceCount(); ++i) {
        QvString out;
        skin.resourcePath(RaveloxSkin::resourceIdAt(i), out);
    }
    QvString style;
    bool empty = false;
    skin.fxCellStyle("<fxm><unit t=\"filter\"/></fxm>", style, &empty);
    skin.fxCellStyle("", style, &empty);
    for (int t = -1; t <= RaveloxSkin::kMaxTracks; ++t) skin.trackColour(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size > (1u << 20)) return 0;
    // Loading the file parses these very bytes as the grid skin (and does the rest of a load), so a parse of
    // the bytes from memory beforehand would only repeat it; an empty input still reaches the reader with
    // nothing to read.
    if (size == 0) {
        RaveloxSkin skin(world.context, world.adaptor);
        skin.parseSkin("", 0, 0);
        exercise(skin);
        return 0;
    }
    FILE* f = fopen(world.path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    RaveloxSkin skin(world.context, world.adaptor);
    if (skin.load(world.path.c_str(), "", 0) == 0) exercise(skin);
    return 0;
}
