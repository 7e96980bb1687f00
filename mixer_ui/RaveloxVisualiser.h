#pragma once
// A visualiser on screen: a widget over the mixer (full-screen, interactive) or inside the visual settings
// dialog's panel (a preview: no corner boxes, no touch play). It paints its kind's picture from a private
// copy of the last mixed block, then its particles; note-ons and touches add particles, and touches play
// on the tap tracks. The two top corners lead to the main menu and to the visual settings.

#include <cstdint>
#include <memory>
#include <vector>

#include "mixer_ui/NoteParticles.h"
#include "mixer_ui/RaveloxVisualiserPicture.h"
#include "ui/QvWidget.h"

class QssAppRavelox;
class QvFont;

// What a visualiser's corners and keys lead to: the screen answers.
class IRaveloxVisualiserHost {
public:
    virtual ~IRaveloxVisualiserHost() = default;
    virtual void closeVisualiser() = 0;
    // A tap on the left corner: the visualiser closes and the main menu opens.
    virtual void showMainMenuFromVisualiser() = 0;
    // A tap on the right corner: the visualiser closes and the visual settings open.
    virtual void showVisualSettingsFromVisualiser() = 0;
    // A hold on the left corner: "New mix?".
    virtual void askNewRandomMix() = 0;
};

class RaveloxVisualiser : public QvWidget {
public:
    static constexpr uint32_t kCornerEvent = 0x7FFF86E9;
    static constexpr uint32_t kEscape = 0x7FFF831C;
    static constexpr int kHoldMs = 500;
    static constexpr int kTracks = 12;

    // Covers the parent; interactive when that is the whole surface.
    RaveloxVisualiser(QssAppRavelox* app, IRaveloxVisualiserHost* host, VisualiserKind kind, QvWidget* parent);
    ~RaveloxVisualiser() override;
    const char* getName() const override;

    void paint(QvGraphicsContext* g) override;
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseMove(const QvMouseEvent& e) override;
    void mouseUp(const QvMouseEvent& e) override;
    void mouseWheel(const QvMouseEvent&) override {}
    bool handleEvent(QvKeyEvent* event) override;
    bool takesMouse() const override { return true; }

    // A note-on of the music, packed note * 256 + velocity.
    void onMusicNoteOn(int packed);

    bool isInteractive() const { return interactive; }
    uint32_t lastPaintTime() const { return paintTime; }
    NoteParticles& getParticles() { return *particles; }
    RaveloxVisualiserPicture& getPicture() { return *picture; }
    int pendingCorner() const { return pending; }
    int heldNote() const { return touch.heldNote(); }
    int paintCount() const { return paints; }

private:
    // The skin's resource rows of the top bar's menu and visual settings pictures.
    static constexpr int kSkinMenuPicture = 26, kSkinVisualSettingsPicture = 27;
    void copyBlock();
    void touchPlay(int x, int y, bool down);
    int inCorner(int x, int y) const;

    QssAppRavelox* app;
    IRaveloxVisualiserHost* host;
    VisualiserKind kind;
    bool interactive = false;
    std::unique_ptr<RaveloxVisualiserPicture> picture;
    std::unique_ptr<NoteParticles> particles;
    QvFont* lyricFont = nullptr;
    QvFont* listFont = nullptr;
    VisualiserTouchPlay touch;
    std::vector<int32_t> block;  // the private copy painting draws from
    QvString wordBank;
    int boxX = 10, boxY = 10, boxW = 80, boxH = 80;
    int pending = 0;
    uint32_t pressTime = 0, paintTime = 0;
    int paints = 0;
};
