#include "content/ListList.h"

#include <algorithm>
#include <cstring>

#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "content/RaveloxSkin.h"

namespace {

// A text cut to a field of maxBytes on a whole character.
std::string bounded(const char* text, int maxBytes) {
    if (!text) return std::string();
    return std::string(text, static_cast<size_t>(utf8BoundedLength(text, maxBytes)));
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return compareTextNoCase(a.c_str(), b.c_str()) == 0;
}

const char* afterLastSlash(const char* text) {
    const char* slash = std::strrchr(text, '/');
    return slash ? slash + 1 : text;
}

const char* const kXspfNamespace = "http://xspf.org/ns/0/";

}  // namespace

bool isPlayableFile(const char* extension) {
    if (!extension) return false;
    for (const char* e : {".mid", ".midi", ".wembric", ".mod", ".kar", ".rtttl", ".imy", ".mfi", ".ombrile", ".ogg", ".wav",
                          ".au", ".xmf", ".mxmf"})
        if (compareTextNoCase(extension, e) == 0) return true;
    return false;
}

ListList::ListList(int mode, const char* playlist, QvContext* ownerContext, const char* label1, const char* label2,
                   const char* label3)
    : mode_(mode), owner(ownerContext) {
    labels[0] = label1 ? label1 : "";
    labels[1] = label2 ? label2 : "";
    labels[2] = label3 ? label3 : "";
    if (playlist) {
        playlistPath = bounded(playlist, kPlaylistBytes);
        if (mode_ == 3) readXspfPlaylist(playlistPath.c_str());
    }
}

ListList::~ListList() {
    if (mode_ == 3) writeXspfPlaylist(playlistPath.c_str());
}

void ListList::setSortFunction(Compare c, void* context) {
    compare = c ? c : &ListList::compareByName;
    compareContext = context;
    for (Entry& e : extras) e.compareContext = context;
}

void ListList::setSortByDate(int flag) {
    if (flag == 1)
        setSortFunction(&ListList::compareByDate, this);
    else
        setSortFunction(&ListList::compareByName, nullptr);
}

void ListList::setRootFolder(const char* text) {
    root = bounded(text, kFolderBytes);
}

void ListList::setRowPainter(IContentListView::RowPainter p, void* context) {
    painter = p;
    painterContext = context;
}

void ListList::installPainter() {
    if (gadget && painter) gadget->setRowPainter(painter, painterContext);
}

ListList::Entry* ListList::insert(std::vector<Entry>& list, Entry entry, int position) {
    size_t at;
    if (list.empty())
        at = 0;
    else if (position == -1)
        at = 0;
    else if (position >= 0 && static_cast<size_t>(position) < list.size() - 1)
        at = static_cast<size_t>(position) + 1;
    else
        at = list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return &list[at];
}

ListList::Entry* ListList::addExtraEntry(const char* text, int position) {
    if (!text) return nullptr;
    std::string t = bounded(text, kEntryBytes);
    if (mode_ == 2)
        for (Entry& e : extras)
            if (equalNoCase(e.text, t)) return &e;
    Entry e;
    e.text = std::move(t);
    e.compareContext = compareContext;
    return insert(extras, std::move(e), position);
}

ListList::Entry* ListList::addEntry(const char* text, int position, int length) {
    if (!text) return nullptr;
    Entry e;
    if (length == -2) e.display = text;
    if (length > 0) {
        const int n = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
        e.text = bounded(std::string(text, static_cast<size_t>(n)).c_str(), kEntryBytes);
    } else {
        e.text = bounded(text, kEntryBytes);
    }
    if (mode_ == 2 && length != 0) {
        for (Entry& existing : entries) {
            const bool same = length > 0 ? qvStrnicmp(existing.text.c_str(), e.text.c_str(), static_cast<size_t>(length)) == 0
                                         : equalNoCase(existing.text, e.text);
            if (same) return &existing;
        }
    }
    e.compareContext = compareContext;
    return insert(entries, std::move(e), position);
}

ListList::Entry* ListList::addScannedItem(const char* text, int position, bool isFolder) {
    if (!text) return nullptr;
    if (isFolder && !root.empty() && qvStrnicmp(folder.c_str(), root.c_str(), root.size()) == 0 && folder.size() > root.size())
        return nullptr;
    std::string t = bounded(text, kEntryBytes);
    if (mode_ == 2)
        for (Entry& e : scanned)
            if (equalNoCase(e.text, t)) return &e;
    Entry e;
    e.text = std::move(t);
    e.folder = isFolder;
    return insert(scanned, std::move(e), position);
}

void ListList::clearRows() {
    if (gadget) gadget->clearRows();
}

void ListList::clearAll() {
    entries.clear();
    extras.clear();
    clearRows();
}

const char* ListList::shownText(const Entry& e) const {
    const char* text = e.text.c_str();
    switch (mode_) {
        case 2: {
            // The name of the folder that holds the entry.
            thread_local std::string holder;
            const char* slash = std::strrchr(text, '/');
            if (!slash) return text;
            holder.assign(text, static_cast<size_t>(slash - text));
            const size_t last = holder.rfind('/');
            if (last != std::string::npos) holder.erase(0, last + 1);
            return holder.c_str();
        }
        case 5:
            return e.display ? e.display : text;
        case 6:
            return text;
        default:
            return afterLastSlash(text);
    }
}

void ListList::showEntries(bool sort) {
    if (sort) {
        if (compare == &ListList::compareByDate) {
            // One look at each file's time per sort, not one per comparison.
            QvFileSystem* fs = owner ? owner->getFileSystem() : nullptr;
            for (Entry& e : entries) {
                e.modified = INT64_MIN;
                QvFileInfo info;
                QvString path(pathBase);
                path += e.text.c_str();
                if (fs && fs->getFileInfo(path.c_str(), &info) == 0) e.modified = info.modified;
            }
            std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                if (a.modified == INT64_MIN || b.modified == INT64_MIN) return false;
                return a.modified > b.modified;
            });
        } else {
            Compare c = compare;
            std::stable_sort(entries.begin(), entries.end(), [c](const Entry& a, const Entry& b) {
                return c(a, b, a.compareContext) < 0;
            });
        }
    }
    if (!gadget) return;
    for (const Entry& e : extras) gadget->addRow(e.text.c_str(), false);
    for (const Entry& e : entries) {
        if (mode_ == 5 && e.display)
            gadget->addRow(e.display, true);
        else
            gadget->addRow(shownText(e), false);
    }
}

void ListList::fillFromFolder(const char* wanted, FileFilter filter, void* filterContext, const char* const* extraTable,
                              int flags, FileFilter folderFilter) {
    const bool isNew = !wanted || (flags & kRescan) || compareTextNoCase(wanted, folder.c_str()) != 0;
    const std::string listed = wanted ? bounded(wanted, kFolderBytes) : folder;
    QV_DIR* dir = nullptr;
    QvFileSystem* fs = owner ? owner->getFileSystem() : nullptr;
    if (isNew && !(flags & kNoDiskScan) && fs) dir = fs->openDir(listed.c_str());

    const int keptRow = selectedIndex();
    const bool keepSelection = !folder.empty() && compareTextNoCase(listed.c_str(), folder.c_str()) == 0;
    clearAll();
    if (isNew || (flags & kNoDiskScan)) clearScannedItems();
    folder = listed;
    if (extraTable)
        for (const char* const* p = extraTable; *p; ++p) addExtraEntry(*p, 0x7FFFFFFF);
    if (!(flags & kNoParent) && (root.empty() || !equalNoCase(root, folder))) addEntry("(..)", 0x7FFFFFFF, 0);

    if (dir) {
        while (const QV_DIR_Entry* item = dir->next()) {
            const char* name = item->name.c_str();
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            std::string path = folder + "/" + name;
            if (item->isDirectory) {
                if (name[0] == '.' || (flags & kNoSubfolders) || (folderFilter && folderFilter(filterContext, path.c_str()) == 0))
                    continue;
                addScannedItem((std::string("(") + name + ")").c_str(), 0x7FFFFFFF, true);
            } else {
                addScannedItem(path.c_str(), 0x7FFFFFFF, false);
            }
        }
        dir->release();
    }
    if (!(flags & kNoDiskScan)) {
        for (const Entry& item : scanned) {
            if (item.folder) {
                addEntry(item.text.c_str(), 0x7FFFFFFF, 0);
                continue;
            }
            const char* path = item.text.c_str();
            if (filter && !filter(filterContext, (flags & kFilterWholePath) ? path : afterLastSlash(path))) continue;
            if (flags & kNoExtension) {
                const char* dot = std::strrchr(path, '.');
                const char* slash = std::strrchr(path, '/');
                if (dot && (!slash || dot > slash)) {
                    addEntry(path, 0x7FFFFFFF, static_cast<int>(dot - path));
                    continue;
                }
            }
            addEntry(path, 0x7FFFFFFF, 0);
        }
        showEntries(true);
    }
    installPainter();
    if (keepSelection && keptRow >= 0)
        select(keptRow, false);
    else
        selectFirstFile();
    repaint();
}

void ListList::fillFromNames(const char* const* extraTable, const QvStringArray& names, bool sort) {
    clearAll();
    if (extraTable)
        for (const char* const* p = extraTable; *p; ++p) addExtraEntry(*p, 0x7FFFFFFF);
    for (int i = 0; i < names.count(); ++i) addEntry(names.at(i).c_str(), 0x7FFFFFFF, 0);
    showEntries(sort);
    installPainter();
    select(0, false);
}

void ListList::fillFromCallback(const char* const* table, Enumerator enumerate, void* context, bool sort) {
    clearAll();
    if (table)
        for (const char* const* p = table; *p; ++p) addEntry(*p, 0x7FFFFFFF, 0);
    if (enumerate) {
        char buffer[256];
        for (;;) {
            buffer[0] = 0;
            const int r = enumerate(context, buffer);
            if (r < 0) break;
            buffer[255] = 0;
            if (r == 0) addEntry(buffer, 0x7FFFFFFF, 0);
        }
    }
    showEntries(sort);
    installPainter();
    select(0, false);
}

int ListList::itemCount() const {
    return gadget ? gadget->rowCount() : 0;
}

int ListList::selectedIndex() const {
    return gadget ? gadget->selectedRow() : -1;
}

const char* ListList::entryName(int n) const {
    if (n < 0) return nullptr;
    if (static_cast<size_t>(n) < extras.size()) return extras[static_cast<size_t>(n)].text.c_str();
    const size_t i = static_cast<size_t>(n) - extras.size();
    return i < entries.size() ? entries[i].text.c_str() : nullptr;
}

const char* ListList::selectedName() const {
    return entryName(selectedIndex());
}

bool ListList::selectedPath(QvString& out) const {
    const char* name = selectedName();
    if (!name) return false;
    if (std::strchr(name, '/')) {
        out = name;
    } else {
        out = folder.c_str();
        out += "/";
        out += name;
    }
    return true;
}

bool ListList::enterSelectedFolder(const char* text, QvString& out) const {
    if (!text) text = selectedName();
    if (!text) return false;
    if (std::strcmp(text, "(..)") == 0) {
        const size_t slash = folder.rfind('/');
        out = slash == std::string::npos ? "/" : folder.substr(0, slash).c_str();
        return true;
    }
    if (text[0] != '(') return false;
    const char* close = std::strchr(text + 1, ')');
    std::string result = folder;
    if (result.empty() || result.back() != '/') result += '/';
    result.append(text + 1, close ? static_cast<size_t>(close - text - 1) : std::strlen(text + 1));
    out = result.c_str();
    return true;
}

void ListList::select(int n, bool scrollToEndFirst) {
    if (!gadget) return;
    const int rows = gadget->rowCount();
    if (rows <= 0) return;
    if (n < 0) n = 0;
    if (n >= rows) n = rows - 1;
    if (scrollToEndFirst) gadget->makeLastRowCurrent();
    gadget->selectRow(n);
}

int ListList::selectByName(const char* text, bool scroll) {
    if (!text) return -1;
    for (int i = 0; entryName(i); ++i)
        if (compareTextNoCase(entryName(i), text) == 0) {
            select(i, scroll);
            return i;
        }
    return -1;
}

void ListList::selectFirstFile() {
    size_t leading = 0;
    while (leading < entries.size() && entries[leading].text.c_str()[0] == '(') ++leading;
    select(leading == entries.size() ? 0 : static_cast<int>(leading), false);
}

void ListList::selectParentEntry() {
    QvString ignored;
    if (enterSelectedFolder(nullptr, ignored)) {
        const int row = selectByName("(..)", true);
        if (row >= 0) return;
    }
    select(0, false);
}

void ListList::refreshList() {
    dirty = 1;
    repaint();
}

void ListList::beginUpdate() {
    if (gadget) gadget->beginUpdate();
}

void ListList::endUpdate() {
    if (gadget) gadget->endUpdate();
}

void ListList::repaint() {
    if (gadget) gadget->repaint();
}

int ListList::compareByName(const Entry& a, const Entry& b, void*) {
    return compareTextNoCase(a.text.c_str(), b.text.c_str());
}

int ListList::compareByDate(const Entry& a, const Entry& b, void* context) {
    auto* list = static_cast<ListList*>(context);
    QvFileSystem* fs = list && list->owner ? list->owner->getFileSystem() : nullptr;
    if (!fs) return 0;
    QvFileInfo ia, ib;
    QvString pa(list->pathBase), pb(list->pathBase);
    pa += a.text.c_str();
    pb += b.text.c_str();
    if (fs->getFileInfo(pa.c_str(), &ia) != 0 || fs->getFileInfo(pb.c_str(), &ib) != 0) return 0;
    const int64_t d = ib.modified - ia.modified;
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int ListList::readXspfPlaylist(const char* path) {
    clearEntries();
    if (playlistPath.empty() || !path || !owner) return QV_ERROR;
    int size = 0;
    unsigned char* data = owner->loadFile(path, &size);
    if (!data || qvIsErrorResult(reinterpret_cast<intptr_t>(data))) return QV_ERROR;
    if (size <= 0) {
        qvFree(data);
        return QV_ERROR;
    }
    readXspfText(reinterpret_cast<const char*>(data), size);
    qvFree(data);
    return 0;
}

void ListList::readXspfText(const char* text, int size) {
    if (!text || size <= 0) return;
    const char* end = text + size;
    const char* p = text;
    while (p < end) {
        const char* found = utf8FindBounded(p, static_cast<int>(end - p), "location>", 9);
        if (!found) break;
        const char* value = found + 9;
        const char* stop = static_cast<const char*>(std::memchr(value, '<', static_cast<size_t>(end - value)));
        if (!stop) break;
        if (stop - value >= 7 && qvStrnicmp(value, "file://", 7) == 0 && stop - value > 7)
            addEntry(value + 7, 0x7FFFFFFF, static_cast<int>(stop - value - 7));
        p = stop + 1;
    }
}

int ListList::writeXspfPlaylist(const char* path) {
    if (playlistPath.empty() || !path || !*path) return QV_ERROR;
    QvFile file(owner, getDocumentsFilePath(owner, path));
    QvStream* out = createFileReplaceStream(file, true);
    if (!out) return QV_ERROR;
    // A refused write fails the save instead of leaving a cut playlist reported as written.
    bool ok = out->writeString("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") >= 0;
    ok = out->printf("<playlist version=\"1\" xmlns=\"%s\">\n", kXspfNamespace) >= 0 && ok;
    ok = out->writeString("  <tracklist>\n") >= 0 && ok;
    for (const Entry& e : entries)
        ok = out->printf("    <track><location>file://%s</location></track>\n", e.text.c_str()) >= 0 && ok;
    ok = out->writeString("  </tracklist>\n") >= 0 && ok;
    ok = out->writeString("</playlist>\n") >= 0 && ok;
    ok = out->close() == 0 && ok;
    if (!ok) return QV_ERROR;
    return 0;
}

ContentListRowLook paintContentListRow(const ContentListColours& colours, ContentListKind kind, const char* text,
                                       bool selected, bool background) {
    ContentListRowLook look;
    look.textColour = colours.text;
    look.backgroundColour = colours.background;
    look.fillBackground = background;
    if (!text) text = "";
    if (text[0] != '(') {
        if ((text[0] == '+' || text[0] == '-') && text[1] == '<') {
            look.textColour = colours.stecText;
            look.backgroundColour = colours.stecBackground;
            look.font = 1;
        } else {
            const char* p = text;
            while (isSpaceChar(*p)) ++p;
            if (*p == '-' || *p == '<' || *p == '[') {
                if (p == text) {
                    look.textColour = colours.stText;
                    look.backgroundColour = colours.stBackground;
                } else {
                    look.textColour = colours.st2Text;
                    look.backgroundColour = colours.st2Background;
                }
                look.font = 1;
            } else if (kind == ContentListKind::Mixes && std::strstr(text, "/User_Content/")) {
                look.textColour = colours.stText;
                look.backgroundColour = colours.stBackground;
            }
        }
    }
    if (selected) std::swap(look.textColour, look.backgroundColour);
    const char* shown = text;
    if (kind == ContentListKind::Content && text[0] && text[1] == '_') {
        shown = text + 2;
        if (selected)
            look.backgroundColour = colours.contentKindText;
        else
            look.textColour = colours.contentKindText;
    }
    int length = static_cast<int>(std::strlen(shown));
    if (kind == ContentListKind::Content) {
        const char* dot = std::strrchr(shown, '.');
        if (dot && dot > shown) length = static_cast<int>(dot - shown);
    } else if (kind == ContentListKind::Mixes) {
        const char* slash = std::strrchr(shown, '/');
        if (slash) shown = slash + 1;
        const char* dot = std::strrchr(shown, '.');
        length = dot ? static_cast<int>(dot - shown) : static_cast<int>(std::strlen(shown));
    }
    look.text = shown;
    look.length = length;
    return look;
}

ContentListColours contentListColours(const RaveloxSkin* skin) {
    ContentListColours colours;
    if (!skin) return colours;
    colours.text = skin->listStyle.textColour;
    colours.background = skin->listStyle.backgroundColour;
    colours.stText = skin->list.lsttc;
    colours.stBackground = skin->list.lstbc;
    colours.st2Text = skin->list.lst2tc;
    colours.st2Background = skin->list.lst2bc;
    colours.stecText = skin->list.lstectc;
    colours.stecBackground = skin->list.lstecbc;
    colours.contentKindText = skin->colours.cfxtextc;
    return colours;
}
