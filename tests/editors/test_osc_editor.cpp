// The oscillator editor: its value model headless, and the dialog with the envelope page it opens over itself.

#include <gtest/gtest.h>

#include <string>

#include "base/QvBase.h"
#include "editors/QssFxDialog_Envelope.h"
#include "editors/QssFxDialog_Osc.h"
#include "editors/QssGadgetWrappers.h"
#include "tests/editors/EditorHarness.h"
#include "ui/QvGadget.h"
#include "ui/QvGadgetList.h"

namespace {

const char* const kOscKey = "quorvane/wembric/p/tg/osc/gui2";

std::pair<std::string, std::string> texts(const OscModel& m) {
    QvString nonDefault, full;
    m.write(&nonDefault, &full);
    return {nonDefault.c_str(), full.c_str()};
}

TEST(OscModel, DefaultsFrequencySegmentsAndRanges) {
    OscModel m;
    m.read(nullptr);
    EXPECT_EQ(texts(m).first, "");
    EXPECT_EQ(texts(m).second,
              "1280=0;1030=1;1031=1;1297=0;1026=0;1033=0;1034=0;1035=0;1028=400000;1281=1.;1282=0.;1283=50.;"
              "1284=50.;1285=50.;1288=-1.;1289=1.;1040=0;1042=10;1044=10;1046=50;1048=0;1050=0;1052=400;1054=100;"
              "1056=50;1058=0;");
    const struct {
        int knob;
        const char* label;
    } labels[] = {{OscModel::kFrequency, "400.000 Hz"}, {OscModel::kAmplitude, "1.000"}, {OscModel::kUpDown, "50.0 %"},
                  {OscModel::kSlant, "50.0 %"},         {OscModel::kMin, "-1.000"},       {OscModel::kMax, "1.000"}};
    for (const auto& l : labels) EXPECT_STREQ(m.knobLabel(l.knob).c_str(), l.label) << l.knob;
    EXPECT_EQ(m.knobPosition(OscModel::kFrequency), 1870);

    // Where the segments meet, and one step in each.
    const struct {
        int position, thousandths, step;
    } segments[] = {{0, 0, 1}, {1000, 1000, 20}, {1450, 10000, 250}, {1810, 100000, 5000}, {1990, 1000000, 25000}};
    for (const auto& s : segments) {
        SCOPED_TRACE(s.position);
        EXPECT_EQ(OscModel::frequencyFromPosition(s.position), s.thousandths);
        EXPECT_EQ(OscModel::frequencyFromPosition(s.position + 1) - s.thousandths, s.step);
        EXPECT_EQ(OscModel::frequencyPosition(s.thousandths), s.position);
    }
    EXPECT_EQ(OscModel::frequencyFromPosition(2150), 5000000);
    EXPECT_EQ(OscModel::frequencyPosition(5000000), 2150);
    EXPECT_EQ(OscModel::frequencyPosition(90000000), 2150) << "a text's value past the top";
    EXPECT_EQ(OscModel::frequencyPosition(-5), 0);

    for (int knob : {OscModel::kMin, OscModel::kMax}) {
        const struct {
            int position;
            int32_t value;
        } range[] = {{0, -OscModel::kUnity}, {50, 0}, {100, OscModel::kUnity}};
        for (const auto& r : range) {
            m.setKnobPosition(knob, r.position);
            EXPECT_EQ(m.knobPosition(knob), r.position);
            EXPECT_EQ(knob == OscModel::kMin ? m.minimum : m.maximum, r.value);
        }
    }
    // The top of amplitude is a hair under unity: written "1." and still a change.
    m.read(nullptr);
    m.setKnobPosition(OscModel::kAmplitude, 100);
    EXPECT_EQ(m.amplitude, 16777200);
    EXPECT_NE(texts(m).second.find("1281=1.;"), std::string::npos);
    EXPECT_EQ(texts(m).first, "1281=1.");

    m.read("1042=25;1058=3;1280=6");
    EXPECT_EQ(m.envelope.values[1], 25);
    EXPECT_EQ(texts(m).first, "1280=6;1042=25;1058=3");
}

class OscEditor : public edtest::EditorHarness {
protected:
    QssFxDialog_Osc* open(const char* text) {
        QvDialog* d = openEditor(kOscKey, text);
        EXPECT_FALSE(qvIsErrorResult(d));
        return qvIsErrorResult(d) ? nullptr : dynamic_cast<QssFxDialog_Osc*>(d);
    }
};

TEST_F(OscEditor, OpensOnItsDefaultsAndNoiseHidesTheEnvelope) {
    QssFxDialog_Osc* d = open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(opener.changes.empty()) << "the build reports nothing";
    EXPECT_STREQ(gadgetGetText(gadget(d, "frequencylabel")), "400.000 Hz");
    EXPECT_EQ(gadgetGetPosition(gadget(d, "frequencyslider")), 1870);
    EXPECT_EQ(d->sendMessage(1, 44100), -999);
    QvGadget_List* list = asList(gadget(d, "lfotypelist"));
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->shownText(5), "STS (Saw, Triangle, Square)");
    QvGadget* button = gadget(d, "envelopebutton");
    ASSERT_TRUE(button->isShowing());
    list->pick(6);
    EXPECT_FALSE(button->isShowing());
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0].first, "1280=6");
    list->pick(3);
    EXPECT_TRUE(button->isShowing());
    EXPECT_EQ(opener.changes.size(), 2u);
}

TEST_F(OscEditor, TheEnvelopePageReportsThroughTheOscillatorAndClosesAlone) {
    QssFxDialog_Osc* d = open("1042=25");
    ASSERT_NE(d, nullptr);
    softKeys.clear();
    clickGadget(d, "envelopebutton");
    QvDialog* first = d->envelopeEditor();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<QssFxDialog_Envelope*>(first), nullptr);
    EXPECT_EQ(sound->topDialog(), first);
    EXPECT_TRUE(softKeys.empty()) << "a page sets no soft keys";
    EXPECT_STREQ(static_cast<QssFxEditor*>(first)->openingNonDefault().c_str(), "1042=25");

    // Pressed again (the page covers the button, so by its activation): the first page is closed before the
    // second opens.
    ASSERT_TRUE(gadget(d, "envelopebutton")->activate());
    QvDialog* second = d->envelopeEditor();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isClosing());
    EXPECT_FALSE(second->isClosing());
    settle();
    EXPECT_EQ(sound->topDialog(), second);

    // A change on the page: the oscillator's own text, with the new pair, through the oscillator's opener.
    opener.changes.clear();
    ASSERT_EQ(second->focusGadget(gadget(second, "attackslider")), 0);
    key(juce::KeyPress::rightKey);
    ASSERT_EQ(opener.changes.size(), 1u);
    EXPECT_EQ(opener.changes[0].first, "1042=26");
    EXPECT_EQ(opener.changes[0].second.rfind("1280=0;1030=1;", 0), 0u);
    EXPECT_NE(opener.changes[0].second.find(";1042=26;"), std::string::npos);
    EXPECT_EQ(d->values().envelope.values[1], 26);

    // OK on the page closes the page alone, 50 ms later, and tells the oscillator's opener nothing.
    clickGadget(second, "okbutton");
    advance(QssFxDialog_Osc::kCloseDelayMs / 2);
    EXPECT_EQ(d->envelopeEditor(), second);
    EXPECT_FALSE(second->isClosing());
    advance(QssFxDialog_Osc::kCloseDelayMs);
    settle();
    EXPECT_EQ(d->envelopeEditor(), nullptr);
    EXPECT_EQ(sound->topDialog(), d);
    EXPECT_FALSE(d->isClosing());
    EXPECT_EQ(opener.oks, 0);
    EXPECT_EQ(opener.cancels, 0);

    // Cancel on a new page gives the oscillator the envelope it was opened with.
    clickGadget(d, "envelopebutton");
    QvDialog* third = d->envelopeEditor();
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(third->focusGadget(gadget(third, "attackslider")), 0);
    key(juce::KeyPress::rightKey);
    EXPECT_EQ(d->values().envelope.values[1], 27);
    clickGadget(third, "cancelbutton");
    EXPECT_EQ(d->values().envelope.values[1], 26);
    EXPECT_NE(opener.changes.back().second.find(";1042=26;"), std::string::npos);

    // The oscillator closing takes an open page with it.
    advance(QssFxDialog_Osc::kCloseDelayMs * 2);
    clickGadget(d, "envelopebutton");
    ASSERT_NE(d->envelopeEditor(), nullptr);
    d->close();
    // The oscillator's release, then the page's.
    for (int i = 0; i < 2; ++i) advance(QvWidget::kReleaseDelayMs + 5);
    settle();
    EXPECT_EQ(sound->topDialog(), nullptr);
}

TEST_F(OscEditor, ReferencePicture) {
    ASSERT_NE(open("1280=5;1028=1000000;1288=-.5"), nullptr);
    expectMatchesReference(snapshot(), "osc");
}

}  // namespace
