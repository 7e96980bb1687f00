#include "mixer_ui/RaveloxFxDialog.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/ListList.h"
#include "mixer/QssAppRavelox.h"
#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"
#include "ui/QvKeys.h"

namespace {

struct Button {
    const char* name;
    int result;
};
constexpr Button kButtons[] = {{"cancelbutton", RaveloxFxDialog::kNone},
                               {"clearbutton", RaveloxFxDialog::kClear},
                               {"editfxbutton", RaveloxFxDialog::kEditUnit},
                               {"editnetworkbutton", RaveloxFxDialog::kEditNetwork},
                               {"enablebutton", RaveloxFxDialog::kSwitch},
                               {"disablebutton", RaveloxFxDialog::kSwitch},
                               {"presetbutton", RaveloxFxDialog::kPreset}};

// The preset list's answer for the cell it was opened on; it goes once it has heard.
struct PresetChoice final : IDialogItemSelector {
    PresetChoice(RaveloxScreen& screen, int column, int row) : screen(screen), column(column), row(row) {}
    void dialogItemSelected(int, int chosen, const char*) override {
        if (chosen >= 0 && chosen < static_cast<int>(paths.size()))
            raveloxInstallFxPreset(screen, column, row, paths[static_cast<size_t>(chosen)].c_str());
        delete this;
    }
    RaveloxScreen& screen;
    int column, row;
    std::vector<std::string> paths;
};

// "quorvane/ravelox/fx/Reverb-Small room.fxm" shows as "Reverb-Small room".
std::string presetName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

RaveloxFxDialog::RaveloxFxDialog(RaveloxScreen& s) : QvStdDialog(s.getHostSurface()), screen(s) {
    okSoftKey = nullptr;
    cancelSoftKey = nullptr;
}

bool RaveloxFxDialog::build(const char* fxName, bool enabled) {
    QvGadgetHandlerEntry handlers[std::size(kButtons) + 1] = {};
    for (size_t i = 0; i < std::size(kButtons); ++i) handlers[i] = {kButtons[i].name, &RaveloxFxDialog::pressed};
    if (!QvStdDialog::build(&screen, kLayout, handlers)) return false;
    if (QvGadget* title = findGadget("titletext")) title->setText(fxName ? fxName : "");
    // Both pairs are named here, outside the choice: a list made inside it would not outlive the loop's start.
    static const char* const kEnable[] = {"enablebutton", "enabletext"};
    static const char* const kDisable[] = {"disablebutton", "disabletext"};
    for (const char* name : enabled ? kEnable : kDisable) hideGadget(name);
    editFxButton = findGadget("editfxbutton");
    editNetworkButton = findGadget("editnetworkbutton");
    return true;
}

void RaveloxFxDialog::pressed(QvGadget* gadget, void* context, int, int) {
    auto* self = static_cast<RaveloxFxDialog*>(context);
    if (!gadget || self->finished || self->isClosing()) return;
    for (const Button& b : kButtons)
        if (strcasecmp(gadget->getName(), b.name) == 0 && b.result != kNone) self->result = b.result;
    self->finish();
}

void RaveloxFxDialog::finish() {
    if (finished) return;
    finished = true;
    // The application hears first: what it opens next stands over the screen while this closes.
    if (QssAppRavelox* app = screen.getApp()) app->onFxDialogResult(result);
    close();
}

void RaveloxFxDialog::setUpHostSoftKeys() {
    if (qvDialogHostHooks().setSoftKeys)
        qvDialogHostHooks().setSoftKeys(this, nullptr, QV_KEY_SOFT_CANCEL, nullptr, QV_KEY_SOFT_OK);
}

bool RaveloxFxDialog::focusFirstGadget() {
    if (editFxButton && focusGadget(editFxButton) == 0) {
        editFxButton->repaint();
        return true;
    }
    return QvStdDialog::focusFirstGadget();
}

RaveloxFxDialog* createFxDialog(RaveloxScreen& screen, const char* fxName, bool enabled) {
    return openOverScreen<RaveloxFxDialog>(screen, fxName, enabled);
}

// ---------------------------------------------------------------- the preset list

int raveloxFxPresetFilter(void*, const char* name) {
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    return dot && strcasecmp(dot, ".fxm") == 0 ? 1 : 0;
}

int raveloxInstallFxPreset(RaveloxScreen& screen, int column, int row, const char* path) {
    QssAppRavelox* app = screen.getApp();
    mm_cellinfo* cell = app ? app->cellAt(column, row) : nullptr;
    if (!cell || app->fxSlotOfCell(column, row, cell->kind) < 0) return -999;
    // Read first: a file that cannot be read leaves the cell and its slot as they were.
    if (app->setCellFxText(cell, path, -1) != 0) return -999;
    app->loadFxNetwork(column, row, 1);
    screen.repaint();
    return 0;
}

QvDialog_ItemSelector* showFxPresetList(RaveloxScreen& screen) {
    QssAppRavelox* app = screen.getApp();
    mm_cellinfo* cell = app ? app->selectedCell() : nullptr;
    if (!cell || app->fxSlotOfCell(app->selectedColumn, app->selectedRow, cell->kind) < 0) return nullptr;
    ListList presets(0, nullptr, app->getContext());
    presets.fillFromFolder(kRaveloxFxFolder, &raveloxFxPresetFilter, nullptr, nullptr,
                           ListList::kNoParent | ListList::kNoSubfolders, nullptr);
    auto* choice = new PresetChoice(screen, app->selectedColumn, app->selectedRow);
    std::vector<std::string> names;
    for (const ListList::Entry& e : presets.entryList()) {
        if (e.folder) continue;
        choice->paths.push_back(e.text);
        names.push_back(presetName(e.text));
    }
    std::vector<const char*> rows;
    for (const std::string& n : names) rows.push_back(n.c_str());
    return showItemSelector(&screen, IRaveloxUi::kFxPresetList, rows.data(), static_cast<int>(rows.size()), -1,
                            "FX Preset", nullptr, choice);
}
