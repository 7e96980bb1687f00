// The skin of the surface: loaded at start-up and again for every new surface size. A skin for a new size
// replaces the current one only when its grid has the same geometry, and then the cells keep what they hold.

#include <utility>

#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"

namespace {

bool sameGeometry(const AudioGrid& a, const AudioGrid& b) {
    return a.columns == b.columns && a.rows == b.rows && a.trackCount == b.trackCount &&
           a.cellsPerTrack == b.cellsPerTrack && a.firstTrackColumn == b.firstTrackColumn &&
           a.firstTrackRow == b.firstTrackRow && a.serverColumns == b.serverColumns &&
           a.serverCellsPerTrack == b.serverCellsPerTrack && a.trackSlots == b.trackSlots &&
           a.cells.size() == b.cells.size();
}

}  // namespace

std::unique_ptr<RaveloxSkin> QssAppRavelox::loadSkinForSurface() {
    if (!adaptor || !context) return nullptr;
    auto fresh = std::make_unique<RaveloxSkin>(context, adaptor);
    QvString forced;
    if (skinPrefix.isNotEmpty()) forced.format("quorvane/ravelox/skins/%s/skin.xml", skinPrefix.c_str());
    if (fresh->load(forced.c_str(), "", 0) != 0) return nullptr;
    ++skinLoads;
    return fresh;
}

void QssAppRavelox::installSkin(std::unique_ptr<RaveloxSkin> fresh) {
    // The old skin leaves the context as it goes; "[skin]/" paths then resolve in the new one's folder.
    skin = std::move(fresh);
    grid = skin.get();
    plainGrid.reset();
    skin->install();
    loadSkinImages();
}

void QssAppRavelox::loadSkinImages() {
    if (skin && !closing) skin->loadImages();
}

bool QssAppRavelox::setSize(int w, int h) {
    if (w == width && h == height) return false;
    width = w;
    height = h;
    if (closing || !grid) return false;
    std::unique_ptr<RaveloxSkin> fresh = loadSkinForSurface();
    if (!fresh || !sameGeometry(*grid, *fresh)) return false;
    {
        // The audio thread reads the cells' cache entries: they change hands under the lock.
        SoundLock hold(sound);
        for (size_t i = 0; i < fresh->cells.size(); ++i) {
            fresh->cells[i].data = std::move(grid->cells[i].data);
            grid->cells[i].data = CellVariableData();
        }
    }
    installSkin(std::move(fresh));
    return true;
}
