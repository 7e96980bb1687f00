// The wrappers through which the editors reach their gadgets, given no gadget and given the edge values.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"
#include "ui/QvGadgetXy.h"

namespace {

class GadgetWrappers : public edtest::EditorHarness {};

TEST_F(GadgetWrappers, NoGadgetChangesNothingAndAnswersNothing) {
    EXPECT_EQ(gadgetSetText(nullptr, "x"), 22);
    EXPECT_STREQ(gadgetGetText(nullptr), "");
    gadgetSetChecked(nullptr, 1);
    EXPECT_EQ(gadgetGetChecked(nullptr), 0);
    gadgetSetStepRange(nullptr, 0, 10);
    gadgetShow(nullptr, true);
    gadgetFocus(nullptr);
    listSetFollowCursor(nullptr, false);
    EXPECT_EQ(listFindText(nullptr, "a", -1, true), -1);
    listAppendRow(nullptr, "a");
    listClearRows(nullptr);
    EXPECT_EQ(listSelectedNumber(nullptr), 0);
    listInsertRow(nullptr, "a", 1);
    listRemoveRow(nullptr, 0);
    listSetRowText(nullptr, 0, "a");
    EXPECT_EQ(listItemText(nullptr, 0), nullptr);
    listSortNumeric(nullptr);
    xyPadSetPoint(nullptr, 1, 1);
    xyPadSetRanges(nullptr, 10, 0, 1, false, 10, 0, 1, false);
    EXPECT_EQ(dialogGadgetAt(nullptr, 0), nullptr);
    EXPECT_EQ(dialogGadgetCount(nullptr), 0);
    drawRectOutline(nullptr, 0, 0, 0, 1, 1);
    EXPECT_FLOAT_EQ(gainToDecibels(10.0f), 20.0f);
    EXPECT_FLOAT_EQ(gainToDecibels(1.0f), 0.0f);

    // A gadget of another kind counts as none.
    auto* text = new QvGadget_Text(surface());
    text->initWidget();
    gadgetSetChecked(text, 1);
    EXPECT_EQ(gadgetGetChecked(text), 0);
    EXPECT_EQ(gadgetSetText(text, "label"), 0);
    EXPECT_STREQ(gadgetGetText(text), "label");
    text->release();
}

TEST_F(GadgetWrappers, StepRangesAndPadRangesAtTheirEdges) {
    auto* knob = new QvGadget_Knob(surface());
    knob->initWidget();
    gadgetSetStepRange(knob, -1, 1000);
    EXPECT_EQ(knob->getMinimum(), -1);
    EXPECT_EQ(knob->getSteps(), 1000);
    gadgetSetStepRange(knob, -1, 0);
    EXPECT_EQ(knob->getMinimum(), -1);
    EXPECT_EQ(knob->getSteps(), 1000);
    knob->release();

    auto* pad = new QvGadget_Xy(surface());
    pad->initWidget();
    pad->setPoint(90, 90);
    xyPadSetRanges(pad, 100, 100, 10, true, 40, 50, 50, false);
    EXPECT_EQ(pad->xAxis().minimum, 10);
    EXPECT_EQ(pad->xAxis().maximum, 100);
    EXPECT_TRUE(pad->xAxis().logarithmic);
    EXPECT_EQ(pad->yAxis().minimum, 50);
    EXPECT_EQ(pad->yAxis().maximum, 51);
    // The point is held inside the new positions.
    EXPECT_EQ(pad->getX(), 90);
    EXPECT_EQ(pad->getY(), 40);
    pad->release();
}

TEST_F(GadgetWrappers, ListRowsInsertRemoveAndKeepTheSelectionRight) {
    QvGadgetCreate record;
    QvListOptions options;
    QvGadget_List* list = createListGadget(surface(), record, options);
    ASSERT_NE(list, nullptr);
    auto rows = [list] {
        std::string out;
        for (int i = 0; i < list->getCount(); ++i) out += std::string(listItemText(list, i)) + "|";
        return out;
    };
    for (const char* t : {"10 b", "2 c", "a"}) listAppendRow(list, t);
    listInsertRow(list, "first", 1);
    listInsertRow(list, "third", 3);
    listInsertRow(list, "last", 99);
    EXPECT_EQ(rows(), "first|10 b|third|2 c|a|last|");
    listSelect(list, 3);
    listRemoveRow(list, 1);
    EXPECT_EQ(list->getSelectedIndex(), 2) << "a row above the selection lowers it";
    EXPECT_STREQ(list->getSelectedText(), "2 c");
    EXPECT_EQ(listSelectedNumber(list), 2);
    listRemoveRow(list, 2);
    EXPECT_EQ(list->getSelectedIndex(), -1) << "the selected row removed leaves none";
    EXPECT_EQ(listSelectedNumber(list), 0);
    listSetRowText(list, 0, "30 z");
    listSortNumeric(list);
    // Rows without a number count as 0.
    EXPECT_EQ(rows(), "a|last|third|30 z|");
    list->release();
}

}  // namespace
