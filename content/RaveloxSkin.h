#pragma once
// The mixer's grid skin. skin.xml describes the grid (how many columns and rows, where each cell lies and what
// kind of control it is), the tracks, the hot areas, where the top-bar controls, texts and icons go, fonts,
// colours, the list look, the splash and the closing screen; its four style maps say how FX cells, control
// buttons, overlays and composition cells are drawn. Pixel measures follow the surface: a skin designed for
// another size is scaled by the ratio of the two, each way on its own.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/QvString.h"
#include "content/AudioGrid.h"
#include "ui/SkinBase.h"

class QvContext;
class QvFont;
class QvGuiAdaptor;
class QvImage;
class QvWidget;
class StringResource;

struct SkinRect {
    int x = 0, y = 0, w = 0, h = 0;
};

struct RaveloxTrackStyle {
    uint32_t colour = 0;
    int labelTextId = 0;  // a skin text id; -1 for none
    int labelAlignment = 0;
};

struct RaveloxHotArea {
    int x = 0, y = 0, w = 0, h = 0;
    char key = 0;
};

// How the mixer's lists are drawn.
struct RaveloxListStyle {
    uint32_t backgroundColour = 0;  // lbc
    uint32_t textColour = 0;        // ltc
    int scrollBarWidth = 0;         // sbw
    int scrollBarHeight = 0;
    int itemDepth = 0;              // litemdepth
    int separatorFlag = 0;
    uint32_t separatorColour = 0;
    int leph = 0;
    uint32_t cornerTransparentColour = 0;
    uint32_t grabberTransparentColour = 0;
    uint32_t fixedColours[4] = {};
    uint32_t fixedValue = 0;
};

struct RaveloxVolCell {
    int cellind = 0, volpixheight = 0, y = 0, x = 0, w = 0, alwaysshowslider = 0, increment = 10;
};

struct RaveloxListArea {
    SkinRect box;
    uint32_t lstbc = 0xD2D8D4, lsttc = 0x505050, lst2bc = 0xD2D8D4, lst2tc = 0x505050;
    uint32_t lstecbc = 0xD2D8D4, lstectc = 0x505050, lsbfc = 0xD6D6D6, lsbbc = 0x505050;
    int lsbdrf = 0;
    uint32_t lsbdrc = 0, lsgbc = 0x505050, lsgfc = 0x9CA6A5;
};

struct RaveloxKSplash {
    SkinRect box;
    uint32_t c = 0;
};

struct RaveloxCaption {
    SkinRect box;
    int f = 0;
    uint32_t c = 0;
    int m = 0;  // an application text id
};

struct RaveloxSplash {
    RaveloxCaption version;  // no text id
    QvString iconPath;
    SkinRect icon;
    RaveloxCaption string1, string2;
};

struct RaveloxDraw {
    SkinRect menuButton, visSetButton, cancelButton, visButton, helpText, timeText;
    int trackvx = 0, trackvy = 0, playx = 0, playy = 0, recx = 0, recy = 0, rtx = 0, rty = 0, midioffx = 0;
    int pbx = 0, pby = 0;
    uint32_t pbc = 0;
    int pbf = 0, pbsi = 0, pba = 3;
    int mote1x = 0, mote2x = 0, mote3x = 0, mote4x = 0, motey = 0, moteh = 0;
    SkinRect bar;
    uint32_t barcGeneral = 0xFF, barcInf = 0xFF, barcLoop = 0xFF;
    SkinRect gen, repeat;
    uint32_t cellplay = 0xFF;
};

struct RaveloxUi {
    int fontmainmenu = 0, fontlist = 0, fontcell = 0, fonttempo = 0, fonttitle = 0, fonttime = 0, fonthelp = 0;
    int fontviewhelp = 0;
    int helpitemdepth = 0;
    uint32_t focuscol = 0, tfocuscol = 0, focuslockcol = 0, macrotargcol = 0, specialcol = 0, nonreccol = 0;
    int boxborderwidth = 1;
    int focuswidth = 1;
};

struct RaveloxColours {
    uint32_t titletextc = 0, timetextc = 0, helptextc = 0, fxbarfillc = 0, volbarfillc = 0, panbarfillc = 0xFF0000;
    uint32_t tempotextc = 0, keytextc = 0, filecelltextc = 0, ombrilecelltextc = 0, mainfxtextc = 0;
    uint32_t trackfxtextc = 0, mainfxfillc = 0, trackfxfillc = 0xA0A0A0, timetextfillc = 0, cfxtextc = 0xFF;
};

struct RaveloxClose {
    int tfs = 9;
    uint32_t tc = 0;
    int ta = 0, ox = 0, oy = 0, tx = 0, ty = 0, ts = 11;
    int ti[4] = {-1, -1, -1, -1};
};

struct RaveloxPanel {
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// One picture slot of the resource table.
struct RaveloxImageSlot {
    QvImage* image = nullptr;
    int width = 0;
    int height = 0;
};

// A style text of the skin's maps, as its painters read it: items separated by ';', a first item without '='
// (or i=) the picture's path, p the inset fraction, m a text or an application text id, t and f numbers, c a
// colour; np and other keys are skipped.
struct RaveloxStyle {
    std::string picture;
    bool hasInset = false;
    double inset = 0.0;
    std::string text;  // m
    int t = 0;
    int fontSize = 0;  // f
    bool hasColour = false;
    uint32_t colour = 0;

    static RaveloxStyle parse(const char* style);
};

// One row of the skin's resource table.
struct RaveloxResource {
    int id;
    const char* key;
    const char* file;
};

// A holder of one font of the GUI layer, released with the holder.
class MyFont {
public:
    explicit MyFont(QvFont* f = nullptr) : font(f) {}
    ~MyFont();
    MyFont(const MyFont&) = delete;
    MyFont& operator=(const MyFont&) = delete;
    QvFont* get() const { return font; }
    void reset(QvFont* f);

private:
    QvFont* font;
};

// The shared font of that size from the widget's adaptor (sizes below 10 give 10), one more reference for the
// caller; null without an adaptor.
QvFont* getCachedFont(QvWidget* widget, int size);
QvFont* getCachedFont(QvGuiAdaptor* adaptor, int size);

class RaveloxSkin : public SkinBase, public AudioGrid {
public:
    static constexpr int kMaxColumns = 20;
    static constexpr int kMaxRows = 20;
    static constexpr int kMaxTracks = 20;
    static constexpr int kMaxHotAreas = 5;
    static constexpr int kResourceSlots = 200;
    static constexpr const char* kSkinsFolder = "quorvane/ravelox/skins";

    RaveloxSkin(QvContext* context, QvGuiAdaptor* adaptor, const char* skinsFolder = kSkinsFolder);
    ~RaveloxSkin() override;

    // Reads skin.xml (the file at skinPath, or the skin of skinClass that suits the surface), its catalogue,
    // the grid and the style maps, preloads the folder's pictures and scales to the surface. 0 or -999.
    int load(const char* skinPath, const char* skinClass, int flag = 0);
    // The grid elements and the style maps of a skin.xml text. 0, or -999 when a required element is missing
    // or the grid is larger than the skin can hold.
    int parseSkin(const char* text, int length, int flag = 0);

    uint32_t trackColour(int track) const;

    // Besides the generic questions: 4 and 5, the width and height of the current cell in the skin's design
    // pixels; the current cell is the first track's first cell (0 when the grid has none there).
    intptr_t query(int code, intptr_t arg) override;

    // ---- Pictures, styles and texts ----
    // The id of the resource table's row, negative past the last row.
    static int resourceIdAt(int index);
    static int resourceCount();
    // The row of the id and the text its picture resolves from (out is left alone for an id without a row).
    const RaveloxResource* resourcePath(int id, QvString& out) const;
    // Loads every row's picture into its slot, with the inset its style gives.
    bool loadImages();
    // Keeps every ".png" below the skin folder in the adaptor's image cache while the skin lives.
    void preloadFolderImages();
    // The style of an FX cell from its FX text or file path; an FX cell without a unit takes the style "empty".
    void fxCellStyle(const char* fxText, QvString& outStyle, bool* outIsEmpty) const;
    // The skin text "rv_<id>", or null when the skin has no catalogue.
    const char* textById(int id, int* outLength) const;
    // Compositions and synth-layer pieces draw in ombrilecelltextc, other content in filecelltextc.
    uint32_t contentTextColour(const char* contentPath, const char* extension) const;

    const RaveloxImageSlot& imageSlot(int id) const;
    int imageRowsLoaded() const { return imageRows; }
    int preloadedImageCount() const { return static_cast<int>(preloaded.size()); }
    StringResource* catalogue() const { return strings; }

    // The style maps: key to style text.
    using StyleMap = std::map<std::string, QvString>;
    StyleMap fxCellStyles, cellButtonStyles, cellOverlays, ombrileCellStyles;
    // The key tables of the style maps, null-terminated; FX cells list (class key, attribute) pairs.
    static const char* const kFxCellKeys[][2];
    static const char* const kCellButtonKeys[];
    static const char* const kOverlayKeys[];
    static const char* const kOmbrileCellKeys[];

    // The attributes of the grid elements that were absent and took their defaults, as "element/name" (an
    // authored skin gives them all).
    const std::vector<std::string>& absentAttributes() const { return absent; }

    // ---- Values of the grid elements ----
    int columnBounds[kMaxColumns][2] = {};
    int rowBounds[kMaxRows][2] = {};
    RaveloxTrackStyle trackSpecs[kMaxTracks];
    RaveloxHotArea hotAreas[kMaxHotAreas];
    int hotAreaCount = 0;
    std::vector<int> cellLines;  // x0, y0, x1, y1, colour per line
    int fxColumn = 0;
    uint32_t kitLockedColour = 0xB0DF08;
    uint32_t kitMissingColour = 0xFF0000;
    RaveloxPanel helpPanel;
    RaveloxPanel globalVolumeArea;  // no element gives it
    RaveloxVolCell volCell;
    RaveloxListArea list;
    RaveloxListStyle listStyle;
    RaveloxKSplash ksplash;
    RaveloxSplash splash;
    SkinRect vis;
    RaveloxDraw draw;
    RaveloxUi ui;
    RaveloxColours colours;
    RaveloxClose close;
    float scaleX = 1.0f;
    float scaleY = 1.0f;

    const char* getName() const override { return "RaveloxSkin"; }

private:
    int parseGridElements(const char* text, int length);
    void parseStyleMaps(const char* text, int length);
    void scaleToSurface();
    void releaseImages();

    StringResource* strings = nullptr;
    RaveloxImageSlot slots[kResourceSlots];
    int imageRows = 0;
    std::vector<QvImage*> preloaded;
    std::vector<std::string> absent;
};
