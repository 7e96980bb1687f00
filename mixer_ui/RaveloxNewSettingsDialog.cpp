#include "mixer_ui/RaveloxNewSettingsDialog.h"

#include <cstdio>
#include <cstring>

#include "mixer_ui/RaveloxScreen.h"
#include "ui/QvGadget.h"

namespace {

using R = RaveloxRandomOptions;

constexpr const char* kGenMin = "generativeminslider";
constexpr const char* kGenMax = "generativemaxslider";
constexpr const char* kGenRange = "generativerangeslider";

// The pairs of a minimum and a maximum: moving one past the other drags the other along.
struct Pair {
    const char* low;
    const char* high;
};
constexpr Pair kPairs[] = {{"volminslider", "volmaxslider"},
                           {"rampminslider", "rampmaxslider"},
                           {"repeatminslider", "repeatmaxslider"}};

}  // namespace

RaveloxNewSettingsDialog::RaveloxNewSettingsDialog(RaveloxScreen& s)
    : QvStdDialog(s.getHostSurface()),
      screen(s),
      knobs{{"tracksslider", "trackslabel", 11, 1, &R::tracks},
            {"cellsslider", "cellslabel", 3, 1, &R::cells},
            {"volminslider", "volminlabel", 127, 0, &R::volmin},
            {"volmaxslider", "volmaxlabel", 127, 0, &R::volmax86},
            {"panslider", "panminlabel", 100, 0, &R::pan},
            {"genslider", "genlabel", 100, 0, &R::genpercent},
            {"temposlider", "tempolabel", 100, 0, &R::tempo},
            {"blankcellsslider", "blankcellslabel", 100, 0, &R::bcp},
            {kGenMin, "generativeminlabel", 100, 0, &R::gbmin},
            {kGenMax, "generativemaxlabel", 100, 0, &R::gbmax},
            {kGenRange, "generativerangelabel", 100, 0, &R::gbrange},
            {"repeatminslider", "repeatminlabel", 99, 1, &R::repmin},
            {"repeatmaxslider", "repeatmaxlabel", 99, 1, &R::repmax},
            {"repeatrangeslider", "repeatrangelabel", 99, 0, &R::reprange},
            {"rampminslider", "rampminlabel", 100, 0, &R::rampmin},
            {"rampmaxslider", "rampmaxlabel", 100, 0, &R::rampmax}} {}

bool RaveloxNewSettingsDialog::build(RaveloxRandomOptions* values) {
    if (!values) return false;
    appValues = values;
    workingCopy = *values;
    static const QvGadgetHandlerEntry handlers[] = {
        {"blankcellsslider", &knobMoved},   {"cancelbutton", &cancelPressed},   {"cellsslider", &knobMoved},
        {kGenRange, &knobMoved},            {kGenMin, &knobMoved},              {kGenMax, &knobMoved},
        {"genslider", &knobMoved},          {"okbutton", &okPressed},           {"panslider", &knobMoved},
        {"rampmaxslider", &knobMoved},      {"rampminslider", &knobMoved},      {"repeatrangeslider", &knobMoved},
        {"repeatminslider", &knobMoved},    {"repeatmaxslider", &knobMoved},    {"rootmix", &boxToggled},
        {"temposlider", &knobMoved},        {"tracksslider", &knobMoved},       {"okbutton", &okPressed},
        {"volmaxslider", &knobMoved},       {"volminslider", &knobMoved},       {"targetpopulatedcellscheck", &boxToggled},
        {"looptrk", &boxToggled},           {nullptr, nullptr}};
    if (!QvStdDialog::build(&screen, kLayout, handlers)) return false;
    for (const char* name : {"rampmaxlabel", "rampmaxslider", "rampminlabel", "rampminslider"}) disableGadget(name);
    for (const char* name : {"rootcell", "rampmaxtext", "rampmaxlabel", "rampmaxslider", "rmpmaxtext", "rampminlabel",
                             "rampminslider", "rampmintext", "rampvarslider", "rampvartext", "rampvarlabel"})
        hideGadget(name);
    for (Knob& k : knobs) {
        k.knob = findSlider(k.slider);
        k.text = findText(k.label);
        if (k.knob) k.knob->setStepRange(0, k.top);
    }
    loopTracks = findCheckbox("looptrk");
    usedCells = findCheckbox("targetpopulatedcellscheck");
    rootMix = findCheckbox("rootmix");
    showValues();
    return true;
}

RaveloxNewSettingsDialog::Knob* RaveloxNewSettingsDialog::knobOf(const QvGadget* gadget) {
    for (Knob& k : knobs)
        if (k.knob && k.knob == gadget) return &k;
    return nullptr;
}

RaveloxNewSettingsDialog::Knob* RaveloxNewSettingsDialog::knobNamed(const char* slider) {
    for (Knob& k : knobs)
        if (std::strcmp(k.slider, slider) == 0) return &k;
    return nullptr;
}

void RaveloxNewSettingsDialog::show(Knob* k) {
    const int value = workingCopy.*(k->field);
    if (k->knob) k->knob->setPosition(value - k->offset, false);
    if (!k->text) return;
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    // No minimum length plays a generative cell for ever.
    k->text->setText(value == 0 && std::strcmp(k->slider, kGenMin) == 0 ? "Infinite" : number);
}

void RaveloxNewSettingsDialog::showValues() {
    for (Knob& k : knobs) show(&k);
    if (loopTracks) loopTracks->setChecked(workingCopy.looptracks);
    if (usedCells) usedCells->setChecked(workingCopy.usedcells);
    if (rootMix) rootMix->setChecked(workingCopy.rmr);
    generativeUpdate();
}

void RaveloxNewSettingsDialog::generativeUpdate() {
    const bool bounded = workingCopy.gbmin != 0;
    if (!bounded) workingCopy.gbmax = 0;
    for (const char* name : {kGenMax, kGenRange}) {
        if (bounded)
            enableGadget(name);
        else
            disableGadget(name);
    }
    for (const char* name : {kGenMin, kGenMax, kGenRange}) show(knobNamed(name));
}

void RaveloxNewSettingsDialog::knobMoved(QvGadget* gadget, void* context, int position, int) {
    auto* self = static_cast<RaveloxNewSettingsDialog*>(context);
    Knob* k = self->knobOf(gadget);
    if (!k || self->isClosing()) return;
    R& v = self->workingCopy;
    v.*(k->field) = position + k->offset;
    self->show(k);
    for (const Pair& p : kPairs) {
        Knob* low = self->knobNamed(p.low);
        Knob* high = self->knobNamed(p.high);
        if (v.*(high->field) >= v.*(low->field)) continue;
        if (k == low) {
            v.*(high->field) = v.*(low->field);
            self->show(high);
        } else if (k == high) {
            v.*(low->field) = v.*(high->field);
            self->show(low);
        }
    }
    const bool generative = std::strncmp(k->slider, "generative", 10) == 0;
    if (std::strcmp(k->slider, kGenMin) == 0 && v.gbmax < v.gbmin) v.gbmax = v.gbmin;
    if (std::strcmp(k->slider, kGenMax) == 0 && v.gbmax < v.gbmin) v.gbmin = v.gbmax;
    if (generative) self->generativeUpdate();
}

void RaveloxNewSettingsDialog::boxToggled(QvGadget* gadget, void* context, int, int) {
    auto* self = static_cast<RaveloxNewSettingsDialog*>(context);
    if (self->isClosing() || !gadget) return;
    auto* box = static_cast<QvGadget_Checkbox*>(gadget);
    if (box == self->loopTracks) self->workingCopy.looptracks = box->isChecked();
    if (box == self->usedCells) self->workingCopy.usedcells = box->isChecked();
    if (box == self->rootMix) self->workingCopy.rmr = box->isChecked();
}

void RaveloxNewSettingsDialog::okPressed(QvGadget*, void* context, int, int) {
    static_cast<RaveloxNewSettingsDialog*>(context)->onOkKey();
}

void RaveloxNewSettingsDialog::cancelPressed(QvGadget*, void* context, int, int) {
    static_cast<RaveloxNewSettingsDialog*>(context)->onCancelKey();
}

bool RaveloxNewSettingsDialog::onOkKey() {
    if (!isClosing()) {
        *appValues = workingCopy;
        close();
    }
    return true;
}

bool RaveloxNewSettingsDialog::onCancelKey() {
    if (!isClosing()) close();
    return true;
}

RaveloxNewSettingsDialog* createNewSettingsDialog(RaveloxScreen& screen, RaveloxRandomOptions* appValues) {
    return openOverScreen<RaveloxNewSettingsDialog>(screen, appValues);
}
