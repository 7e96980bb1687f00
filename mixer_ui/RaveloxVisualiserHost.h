#pragma once
// The screen's visualiser operations: at most one visualiser at a time, made by the mix's visualiser name
// (full-screen over the screen, or as a preview in a panel), closed again, chosen from a list, fed the
// music's note-ons and repainted no sooner than 40 ms after its last paint.

#include <cstdint>
#include <functional>

#include "mixer_ui/RaveloxVisualiser.h"
#include "ui/QvStdDialogs.h"

class QssAppRavelox;
class QvWidget;

class RaveloxVisualiserHost : public IRaveloxVisualiserHost, public IDialogItemSelector {
public:
    static constexpr int kChooserId = 2;
    static constexpr uint32_t kRepaintMs = 40;

    // What the corners lead to beyond the host: the main menu, the visual settings, "New mix?".
    struct Links {
        std::function<void()> showMainMenu;
        std::function<void()> showVisualSettings;
        std::function<void()> askNewRandomMix;
    };
    RaveloxVisualiserHost(QssAppRavelox* app, QvWidget* screen, Links links);
    ~RaveloxVisualiserHost() override;

    // Shows the visualiser the mix names in the parent (null: the screen), starting playback first. The
    // display refresh, or 0 when the name is not one of the five kinds ("None" shows none).
    int createVisualiser(QvWidget* parent);
    void closeVisualiser() override;
    // Releases the visualiser without a refresh or a word to the server: the screen is going.
    void dropVisualiser();
    // 0 when the mix names a kind (it is shown), 1 when the chooser opened instead.
    int selectVisualiserOrChoose();
    // A showing visualiser made again in its parent, with the words and settings as they are now.
    void recreate();
    void chooseVisualiser();
    void setVisualiserByName(int index, const char* text);
    void dialogItemSelected(int selectorId, int row, const char* text) override;

    // A music note-on event (0x7FFF86FB) for the visualiser: true when it was one.
    bool handleEvent(uint32_t code, intptr_t data);
    // Repaints a shown visualiser when 40 ms have passed since its last paint; true when it did.
    bool tick();

    bool isShown() const { return shown; }
    RaveloxVisualiser* current() const { return visualiser; }
    // Hidden while a visualiser shows: the screen does not draw the grid under it.
    bool coversScreen() const { return shown && visualiser && visualiser->isInteractive(); }

    void showMainMenuFromVisualiser() override;
    void showVisualSettingsFromVisualiser() override;
    void askNewRandomMix() override;

private:
    QssAppRavelox* app;
    QvWidget* screen;
    Links links;
    void dropRetired();

    RaveloxVisualiser* visualiser = nullptr;
    RaveloxVisualiser* retired = nullptr;
    bool shown = false;
};
