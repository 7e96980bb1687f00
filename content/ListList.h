#pragma once
// The model behind every file list of the mixer: a folder of the virtual file system with a parent entry,
// subfolder entries and filtered files, or entries from a name table or an enumerator; sorted by name or by
// date, shown through a list view and asked which entry is selected. In playlist mode the entries are read from
// an XSPF playlist at construction and written back at destruction.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvString.h"

class QvContext;

// The rows of a list gadget as the model fills them; the user interface adapts its list gadget to it.
class IContentListView {
public:
    using RowPainter = void (*)(void* context, int row, const char* text, bool background);
    virtual ~IContentListView() = default;
    // A copy of the text, or (reference) the text itself, which outlives the row.
    virtual void addRow(const char* text, bool reference) = 0;
    virtual void clearRows() = 0;
    virtual int rowCount() const = 0;
    virtual void selectRow(int row) = 0;
    virtual int selectedRow() const = 0;  // negative when none
    virtual const char* rowText(int row) const = 0;
    virtual void makeLastRowCurrent() = 0;
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual void repaint() = 0;
    virtual void setRowPainter(RowPainter painter, void* context) = 0;
};

class ListList {
public:
    static constexpr int kEntryBytes = 255;
    static constexpr int kFolderBytes = 255;
    static constexpr int kPlaylistBytes = 254;

    enum Flags : int {
        kRescan = 1,
        kNoDiskScan = 2,
        kNoParent = 4,
        kNoSubfolders = 8,
        kNoExtension = 0x20,
        kFilterWholePath = 0x40,
    };

    struct Entry {
        std::string text;
        const char* display = nullptr;  // mode 5: shown in place of the text
        void* compareContext = nullptr;
        int64_t modified = 0;  // read once per date sort
        bool folder = false;
    };
    using Compare = int (*)(const Entry& a, const Entry& b, void* context);
    using FileFilter = int (*)(void* context, const char* name);
    using Enumerator = int (*)(void* context, char* buffer256);

    ListList(int mode, const char* playlistPath, QvContext* owner, const char* label1 = nullptr,
             const char* label2 = nullptr, const char* label3 = nullptr);
    virtual ~ListList();
    ListList(const ListList&) = delete;
    ListList& operator=(const ListList&) = delete;

    void setListGadget(IContentListView* view) { gadget = view; }
    IContentListView* listGadget() const { return gadget; }
    void setSortFunction(Compare compare, void* context);
    void setSortByDate(int flag);
    void setRootFolder(const char* folder);
    void setRowPainter(IContentListView::RowPainter painter, void* context);

    void fillFromFolder(const char* folder, FileFilter filter, void* filterContext, const char* const* extras, int flags,
                        FileFilter folderFilter);
    void fillFromNames(const char* const* extras, const QvStringArray& names, bool sort);
    void fillFromCallback(const char* const* table, Enumerator enumerate, void* context, bool sort);

    // Positions as linkListInsert takes them: -1 in front, n after entry n, past the end appends.
    Entry* addExtraEntry(const char* text, int position);
    // length > 0 copies that many bytes, <= 0 the whole text, -2 keeps text as the shown text.
    Entry* addEntry(const char* text, int position, int length);
    Entry* addScannedItem(const char* text, int position, bool folder);
    void clearAll();
    void clearEntries() { entries.clear(); }
    void clearExtraEntries() { extras.clear(); }
    void clearScannedItems() { scanned.clear(); }
    void clearRows();
    void showEntries(bool sort);

    int itemCount() const;
    int selectedIndex() const;
    const char* selectedName() const;
    const char* entryName(int n) const;
    bool selectedPath(QvString& out) const;
    const char* currentFolder() const { return folder.c_str(); }
    bool enterSelectedFolder(const char* text, QvString& out) const;
    void select(int n, bool scrollToEndFirst);
    int selectByName(const char* text, bool scroll);
    void selectFirstFile();
    void selectParentEntry();
    void refreshList();
    void beginUpdate();
    void endUpdate();
    void repaint();
    bool isDirty() const { return dirty != 0; }

    int readXspfPlaylist(const char* path);
    int writeXspfPlaylist(const char* path);
    // The "file://" locations of a playlist text, added as entries.
    void readXspfText(const char* text, int size);

    static int compareByName(const Entry& a, const Entry& b, void* context);
    static int compareByDate(const Entry& a, const Entry& b, void* context);

    int mode() const { return mode_; }
    const std::vector<Entry>& entryList() const { return entries; }
    const std::vector<Entry>& extraList() const { return extras; }
    const char* label(int i) const { return i >= 0 && i < 3 ? labels[i].c_str() : ""; }

private:
    Entry* insert(std::vector<Entry>& list, Entry entry, int position);
    const char* shownText(const Entry& e) const;
    void installPainter();

    int mode_;
    QvString pathBase;
    std::string playlistPath;
    std::string folder;
    Compare compare = &ListList::compareByName;
    void* compareContext = nullptr;
    int dirty = 0;
    QvContext* owner;
    QvString labels[3];
    std::vector<Entry> extras;
    std::vector<Entry> entries;
    std::vector<Entry> scanned;
    IContentListView* gadget = nullptr;
    std::string root;
    IContentListView::RowPainter painter = nullptr;
    void* painterContext = nullptr;
};

// The fourteen extensions (with their dot) that a file list plays.
bool isPlayableFile(const char* extension);

// Colours 0xTTRRGGBB of the content lists, from the grid skin.
class RaveloxSkin;

struct ContentListColours {
    uint32_t text = 0, background = 0;              // ltc, lbc
    uint32_t stText = 0, stBackground = 0;          // lsttc, lstbc
    uint32_t st2Text = 0, st2Background = 0;        // lst2tc, lst2bc
    uint32_t stecText = 0, stecBackground = 0;      // lstectc, lstecbc
    uint32_t contentKindText = 0;                    // cfxtextc
};

enum class ContentListKind { Other, Content, Mixes };

// What a row of the application's lists looks like: its colours, its font and the span of its text to draw,
// 5 pixels in from the row's left edge and 10 pixels narrower than the row.
struct ContentListRowLook {
    uint32_t textColour = 0;
    uint32_t backgroundColour = 0;
    int font = 0;  // 0 the list's font, 1 the second font
    const char* text = nullptr;
    int length = 0;
    bool fillBackground = false;
};

// The grid skin's colours of the content lists (none without a skin).
ContentListColours contentListColours(const RaveloxSkin* skin);
ContentListRowLook paintContentListRow(const ContentListColours& colours, ContentListKind kind, const char* text,
                                       bool selected, bool background);
