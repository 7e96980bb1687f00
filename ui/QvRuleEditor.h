#pragma once
// The rule editor gadget: a bar per number of a rule's value text (blank-separated numbers such as
// ".127 0 .063"). Dragging over a bar, or Up and Down on the focused bar (Left and Right pick the bar), sets
// that number in steps of .001; the observer then gets the whole text with every other number as written.

#include <string>
#include <vector>

#include "ui/QvGadget.h"

class IOmbrileRuleParameterChanged_Observer {
public:
    virtual ~IOmbrileRuleParameterChanged_Observer() = default;
    virtual void ruleParameterChanged(const char* valueText) = 0;
};

// What opens a rule editor dialog hears from it: every change of the rule's values, with the preset row they
// stand for (0 no override, 1 the user's own values, 2 and up a named preset).
class IOmbrileRuleEditorParameterChanged_Observer {
public:
    virtual ~IOmbrileRuleEditorParameterChanged_Observer() = default;
    virtual void ruleChanged(int kind, const char* valueText, int presetIndex) = 0;
};

// What the pieces that open a rule editor give it. The box is in the parent's design pixels.
struct QvRuleEditorRequest {
    int32_t size = sizeof(QvRuleEditorRequest);
    QvDialog* parent = nullptr;
    int kind = 0;        // the rule kind, or the parameter id the text belongs to
    const char* text = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    QvColour colour = 0; // the bars' colour; 0: the default
    int fontSize = 0;
};

class QvGadget_OmbrileRuleEditor : public QvGadget {
public:
    static constexpr double kStep = 0.001;
    // Bars are drawn against this top, or the largest number when that is larger.
    static constexpr double kDefaultTop = 0.127;

    explicit QvGadget_OmbrileRuleEditor(QvHostSurface* surface);
    QvGadgetKind getKind() const override { return QvGadgetKind::Plain; }
    void setObserver(IOmbrileRuleParameterChanged_Observer* o) { observer = o; }
    int getKindOrId() const { return ruleKind; }
    void setKindOrId(int k) { ruleKind = k; }
    void setBarColour(QvColour c) { barColour = c; }

    bool setText(const char* text) override;
    const char* getText() const override { return text.c_str(); }
    int getBarCount() const { return static_cast<int>(numbers.size()); }
    double getNumber(int bar) const;
    int getFocusedBar() const { return focusedBar; }

    bool handleEvent(QvKeyEvent* e) override;
    bool keepsUpDownKeys() const override { return true; }
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseDrag(const QvMouseEvent& e) override;

protected:
    void paintContent(QvGraphicsContext* g) override;

private:
    struct Number {
        std::string written;  // as the text has it, until edited
        double value = 0;
    };
    void setNumber(int bar, double value);
    void rebuildText();
    int barAt(int x) const;
    double top() const;

    std::vector<Number> numbers;
    QvString text;
    int ruleKind = 0;
    int focusedBar = 0;
    int dragBar = -1;
    QvColour barColour = 0x0040A0FF;
    IOmbrileRuleParameterChanged_Observer* observer = nullptr;
};

// Makes the gadget inside the request's parent (which lays it out with its gadgets); null on failure.
QvGadget_OmbrileRuleEditor* createRuleEditorGadget(const QvRuleEditorRequest& request);
