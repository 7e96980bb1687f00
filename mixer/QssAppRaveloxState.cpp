// The application's state text and the first start: what a host keeps for the application and gives back,
// and what a new session opens when there is nothing to give back. The state form is described beside
// saveAppState in QssAppRavelox.h.

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/QvAttributes.h"
#include "base/QvContext.h"
#include "base/QvFileSystem.h"
#include "content/AudioGrid.h"
#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxMixFiles.h"

namespace {

// A state text comes from outside (a host's chunk): its path may name only a mix below the Documents tree
// or inside a mounted archive, never a file elsewhere on the disk.
bool isSafeStatePath(const std::string& path) {
    if (path.empty() || path.size() > static_cast<size_t>(mixfiles::kMaxMixPathBytes)) return false;
    // A NUL would cut the path short of what was checked; a backslash is a separator to the file system; a
    // colon makes a drive or a URL.
    if (path.find_first_of(std::string("\\:\0", 3)) != std::string::npos || path[0] == '/') return false;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && strcasecmp(path.c_str() + dot, ".ravelox") == 0;
}

std::string attributeText(const std::string& text, const char* name) {
    QvString raw;
    if (!getAttributeString(text.data(), static_cast<int>(text.size()), name, raw, "")) return std::string();
    return xmlUnescapeText(raw.c_str(), static_cast<int>(raw.length()));
}

}  // namespace

QvString QssAppRavelox::saveAppState() const {
    std::string text = "<rvstate mode=\"" + std::to_string(viewMode) + "\" path=\"";
    appendXmlEscapedText(text, mixPath.c_str());
    text += "\" pack=\"";
    appendXmlEscapedText(text, hasCurrentPak ? pak.path.c_str() : "");
    text += "\"/>";
    return QvString(text.c_str(), static_cast<int>(text.size()));
}

void QssAppRavelox::readAppState(const char* text, int length) {
    noState = !text || length <= 0;
    std::string state = noState ? std::string() : std::string(text, static_cast<size_t>(length));
    if (!started) {
        pendingState = std::move(state);
        return;
    }
    applyAppState(state);
}

void QssAppRavelox::applyAppState(const std::string& text) {
    if (text.empty()) {
        // The first start: the autosave of the last session, else the starter mix, which plays as a mix URL does.
        if (!pluginForm && loadAutosave()) return;
        if (mixFiles->loadMixFromFile(kStarterMix) && !pluginForm) play(0, 1);
        return;
    }
    const std::string path = attributeText(text, "path");
    const std::string pack = attributeText(text, "pack");
    const int mode = getAttributeInt(text.data(), static_cast<int>(text.size()), "mode", 0);
    bool opened = false;
    if (isSafeStatePath(path)) {
        // Saving writes every mix to User_Content whatever pak its path names.
        for (const QvString& candidate : {QvString(path.c_str()), RaveloxMixes::userContentPathFor(path.c_str())}) {
            if (context->getFileSystem()->exists(candidate.c_str(), 1)) {
                opened = mixFiles->loadMixFromFile(candidate.c_str());
                break;
            }
        }
    }
    if (!opened) selectPak(pack.c_str(), 1);
    if (mode == 1)
        mixFiles->showPakMixList();
    else
        viewMode = 0;
}

bool QssAppRavelox::loadAutosave() {
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    QV_DIR* dir = fs ? fs->openDir(mixfiles::kUserContentFolder) : nullptr;
    if (!dir) return false;
    std::string newest;
    int64_t newestTime = 0;
    while (const QV_DIR_Entry* e = dir->next()) {
        const char* name = e->name.c_str();
        const char* dot = std::strrchr(name, '.');
        if (e->isDirectory || !dot || strcasecmp(dot, ".autosave") != 0) continue;
        const std::string path = std::string(mixfiles::kUserContentFolder) + "/" + name;
        QvFileInfo info;
        if (fs->getFileInfo(path.c_str(), &info) != 0) continue;
        // Equal times go to the later name, so that the choice does not follow the listing's order.
        if (newest.empty() || info.modified > newestTime || (info.modified == newestTime && path > newest)) {
            newest = path;
            newestTime = info.modified;
        }
    }
    dir->release();
    return !newest.empty() && mixFiles->loadMixFromFile(newest.c_str());
}

bool QssAppRavelox::mixHasContent() {
    if (!grid) return false;
    for (const mm_cellinfo& cell : grid->cells)
        if (cell.kind == kCellContent && cell.data.contentPath.isNotEmpty()) return true;
    return false;
}
