#pragma once
// Draws the mixer's grid from the installed skin: the blank background, the cell lines, every cell by its kind
// (control buttons, FX cells, content cells with their frames, overlays, icons and numbers, the track cells),
// the top bar's boxes and the tempo and root. What changes while a mix plays or the user moves about (the
// selection and the playing bars) is drawn apart, over it, without allocating.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "content/RaveloxSkin.h"
#include "ui/QvColour.h"

class QssAppRavelox;
class QvFont;
class QvGraphicsContext;
class QvGuiAdaptor;
class QvImage;
struct mm_cellinfo;

struct RaveloxCellRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class RaveloxGridPainter {
public:
    explicit RaveloxGridPainter(QvGuiAdaptor* adaptor) : adaptor(adaptor) {}
    ~RaveloxGridPainter();
    RaveloxGridPainter(const RaveloxGridPainter&) = delete;
    RaveloxGridPainter& operator=(const RaveloxGridPainter&) = delete;

    // Lets go of the pictures and fonts taken for the previous skin when the skin changed.
    void useSkin(const RaveloxSkin* skin);

    // Everything that stays until the mix or the grid changes, over the whole size.
    void paintGrid(QvGraphicsContext* g, QssAppRavelox& app, int width, int height);
    // The pak's splash in the skin's splash box.
    void paintSplash(QvGraphicsContext* g, QssAppRavelox& app, const char* pakPath);
    // The selected cell's frame (or that of a selected box) and a bar in each cell that plays.
    void paintLive(QvGraphicsContext* g, QssAppRavelox& app, const RaveloxCellRect* selectedBox);

    // The box a cell is drawn in.
    static RaveloxCellRect cellRect(const mm_cellinfo& cell);
    // The FX text an FX cell's label is chosen by: the cell's own, or, for a cell that names a network file,
    // the units of the network its slot plays (a new mix names one; the label is what it shows once opened).
    static std::string fxLabelText(QssAppRavelox& app, int column, int row, const mm_cellinfo& cell);
    // The control-button style a cell of that kind shows now ("" for kinds without one).
    static std::string buttonKey(QssAppRavelox& app, int column, int row, int kind);

    // A style of the skin with its picture loaded; the picture is null when the path does not load, is
    // absolute or leaves the skin's folder.
    struct Style {
        RaveloxStyle text;
        QvImage* picture = nullptr;
    };
    const Style& style(const char* styleText);

private:
    QvFont* font(int size);
    void paintCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row, mm_cellinfo& cell);
    void paintContentCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row, mm_cellinfo& cell);
    void paintFxCell(QvGraphicsContext* g, QssAppRavelox& app, int column, int row, mm_cellinfo& cell);
    void paintTrackCell(QvGraphicsContext* g, QssAppRavelox& app, int row, mm_cellinfo& cell);
    void paintTopBar(QvGraphicsContext* g, QssAppRavelox& app);
    // The picture in the box, shrunk by the inset on every side.
    static void drawInset(QvGraphicsContext* g, const QvImage* image, double inset, const RaveloxCellRect& box,
                          float opacity = 1.0f);
    void drawSlot(QvGraphicsContext* g, int id, const RaveloxCellRect& box, float opacity = 1.0f);
    // A count (generative bars, repeats) with its icon; the number stands left of the icon.
    void drawCounter(QvGraphicsContext* g, int picture, const RaveloxCellRect& icon, int value);
    void drawStyleText(QvGraphicsContext* g, QssAppRavelox& app, const RaveloxStyle& s, const RaveloxCellRect& box,
                       float opacity);
    void releaseAll();

    QvGuiAdaptor* adaptor;
    const RaveloxSkin* skin = nullptr;
    std::map<std::string, Style, std::less<>> styles;  // by style text
    std::map<int, QvFont*> fonts;         // by size, one reference each
};
