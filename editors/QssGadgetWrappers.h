#pragma once
// The thin wrappers through which the editor dialogs reach their gadgets. An editor works on whatever its
// layout has: every wrapper given no gadget (or a gadget of another kind) does nothing, a query answers 0 or
// no text, and gadgetSetText answers 22.

#include <cstdint>

#include "ui/QvColour.h"
#include "ui/QvGadgetList.h"

class QvDialog;
class QvGadget;
class QvGraphicsContext;

// 0 when set, 22 without a gadget, 1 when the gadget takes no text.
int gadgetSetText(QvGadget* gadget, const char* text);
const char* gadgetGetText(QvGadget* gadget);  // "" without a gadget
// Checks a checkbox or radio button when value is 1, else unchecks it.
void gadgetSetChecked(QvGadget* gadget, int value);
int gadgetGetChecked(QvGadget* gadget);
// Slider or knob positions min..max by the framework's rules (a minimum above 0 counts as 0 and shortens
// the maximum by it; a resulting maximum of 1 or less changes nothing).
void gadgetSetStepRange(QvGadget* gadget, int min, int max);
void gadgetShow(QvGadget* gadget, bool on);
void gadgetFocus(QvGadget* gadget);

void listSetFollowCursor(QvGadget_List* list, bool on);
int listFindText(QvGadget_List* list, const char* text, int length, bool ignoreCase);  // -1 when absent
void listAppendRow(QvGadget_List* list, const char* text);
void listClearRows(QvGadget_List* list);
// Before the 1-based position n (1 or less: first; past the end: last).
void listInsertRow(QvGadget_List* list, const char* text, int n);
// Removing the selected row leaves none selected; removing a row above it lowers the selected index by one.
void listRemoveRow(QvGadget_List* list, int index);
void listSetRowText(QvGadget_List* list, int index, const char* text);
const char* listItemText(QvGadget_List* list, int index);  // null without the row
void listSortBy(QvGadget_List* list, QvGadget_List::Compare compare);
// Leading numbers first, then the texts.
void listSortNumeric(QvGadget_List* list);
// The whole number at the start of the selected row's text; 0 when no row is selected.
int listSelectedNumber(QvGadget_List* list);
// A row that begins with a digit shown from after its number, the blanks, the dashes and the blanks after
// it ("1 - Low" shows "Low"); any other row whole. A row text provider (listSetRowTextProvider).
const char* listNumberStrippedText(void* context, const char* rowText);

// Stores the point (clamped) without calling the handler, then repaints.
void xyPadSetPoint(QvGadget* pad, int x, int y);
// Both axes' ranges; ends in order, equal ends become (end, end + 1); the point is clamped again.
void xyPadSetRanges(QvGadget* pad, int stepsX, int minX, int maxX, bool logX, int stepsY, int minY, int maxY,
                    bool logY);

QvGadget* dialogGadgetAt(QvDialog* dialog, int index);  // null past the end
int dialogGadgetCount(QvDialog* dialog);

// 20 log10(gain), in single precision.
float gainToDecibels(float gain);
// A rectangle's outline one pixel thick.
void drawRectOutline(QvGraphicsContext* g, int x, int y, QvColour colour, int w, int h);

// What the piece editor is told after an envelope gadget changed its parameter.
class IOmbrileEnvelopeParameterChanged_Observer {
public:
    virtual ~IOmbrileEnvelopeParameterChanged_Observer() = default;
    virtual void onEnvelopeParameterChanged(void* parameter) = 0;
};
