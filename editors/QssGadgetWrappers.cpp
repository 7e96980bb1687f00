#include "editors/QssGadgetWrappers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "ui/QvDialog.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetXy.h"
#include "ui/QvGraphics.h"

namespace {

QvGadget_Checkbox* asCheckbox(QvGadget* g) {
    if (!g) return nullptr;
    const QvGadgetKind k = g->getKind();
    return k == QvGadgetKind::Checkbox || k == QvGadgetKind::Radio ? static_cast<QvGadget_Checkbox*>(g) : nullptr;
}

QvGadget_Xy* asXy(QvGadget* g) {
    return g && g->getKind() == QvGadgetKind::Xy ? static_cast<QvGadget_Xy*>(g) : nullptr;
}

}  // namespace

int gadgetSetText(QvGadget* gadget, const char* text) {
    if (!gadget) return 22;
    return gadget->setText(text ? text : "") ? 0 : 1;
}

const char* gadgetGetText(QvGadget* gadget) {
    return gadget ? gadget->getText() : "";
}

void gadgetSetChecked(QvGadget* gadget, int value) {
    if (QvGadget_Checkbox* c = asCheckbox(gadget)) c->setChecked(value == 1 ? 1 : 0);
}

int gadgetGetChecked(QvGadget* gadget) {
    QvGadget_Checkbox* c = asCheckbox(gadget);
    return c ? c->isChecked() : 0;
}

void gadgetSetStepRange(QvGadget* gadget, int min, int max) {
    if (QvGadget_Slider_Base* s = asSlider(gadget)) s->setStepRange(min, max);
}

void gadgetShow(QvGadget* gadget, bool on) {
    if (gadget) gadget->setVisible(on);
}

void gadgetFocus(QvGadget* gadget) {
    if (gadget && gadget->getDialog()) gadget->getDialog()->focusGadget(gadget);
}

void listSetFollowCursor(QvGadget_List* list, bool on) {
    if (list) list->setFollowsCursor(on);
}

int listFindText(QvGadget_List* list, const char* text, int length, bool ignoreCase) {
    return list && text ? list->findItem(text, length, ignoreCase) : -1;
}

void listAppendRow(QvGadget_List* list, const char* text) {
    if (!list) return;
    list->addItem(text ? text : "");
    list->repaint();
}

void listClearRows(QvGadget_List* list) {
    if (!list) return;
    list->clear();
    list->repaint();
}

void listInsertRow(QvGadget_List* list, const char* text, int n) {
    if (!list) return;
    // The list inserts after the row it is given; -1 puts the row first.
    list->addItem(text ? text : "", n <= 1 ? -1 : n - 2);
    list->repaint();
}

void listRemoveRow(QvGadget_List* list, int index) {
    if (!list) return;
    const bool wasSelected = index >= 0 && list->getSelectedIndex() == index;
    if (list->removeItem(index) != 0) return;
    if (wasSelected) list->clearSelection();
    list->repaint();
}

void listSetRowText(QvGadget_List* list, int index, const char* text) {
    if (!list) return;
    list->setItemText(index, text ? text : "");
    list->repaint();
}

const char* listItemText(QvGadget_List* list, int index) {
    return list ? list->getItemText(index) : nullptr;
}

void listSortBy(QvGadget_List* list, QvGadget_List::Compare compare) {
    if (list && compare) list->sort(compare);
}

void listSortNumeric(QvGadget_List* list) {
    if (list) list->sort(1);
}

int listSelectedNumber(QvGadget_List* list) {
    const char* text = list ? list->getSelectedText() : nullptr;
    return text ? std::atoi(text) : 0;
}

const char* listNumberStrippedText(void*, const char* rowText) {
    if (!rowText || !std::isdigit(static_cast<unsigned char>(*rowText))) return rowText;
    const char* p = rowText;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    auto blanks = [&p] {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\r') ++p;
    };
    blanks();
    while (*p == '-') ++p;
    blanks();
    return p;
}

void xyPadSetPoint(QvGadget* pad, int x, int y) {
    if (QvGadget_Xy* xy = asXy(pad)) xy->setPoint(x, y);
}

void xyPadSetRanges(QvGadget* pad, int stepsX, int minX, int maxX, bool logX, int stepsY, int minY, int maxY,
                    bool logY) {
    if (QvGadget_Xy* xy = asXy(pad)) xy->setRanges({stepsX, minX, maxX, logX}, {stepsY, minY, maxY, logY});
}

QvGadget* dialogGadgetAt(QvDialog* dialog, int index) {
    return dialog ? dialog->getGadget(index) : nullptr;
}

int dialogGadgetCount(QvDialog* dialog) {
    return dialog ? dialog->getGadgetCount() : 0;
}

float gainToDecibels(float gain) {
    return 20.0f * std::log10(gain);
}

void drawRectOutline(QvGraphicsContext* g, int x, int y, QvColour colour, int w, int h) {
    if (g) g->drawRect(x, y, colour, w, h, 1);
}
