#pragma once
// Gadgets: the widgets dialogs are made of. Each is made from a creation record (what a layout item says),
// belongs to one dialog and reports what the user does with it either to the handler its layout name was
// bound to, or else to its dialog's notification operations.

#include <cstdint>

#include "base/QvString.h"
#include "ui/QvColour.h"
#include "ui/QvWidget.h"

class QvDialog;
class QvFont;
class QvGadget;
class QvImage;

// One handler for every gadget: a carries the slider position, the list or edit code, or the x position;
// b the y position of an XY pad (0 otherwise).
using QvGadgetHandler = void (*)(QvGadget* gadget, void* context, int a, int b);

// Status codes that gadgets report.
enum QvGadgetStatus : int {
    QV_STATUS_LIST_ACTIVATED = 32050,
    QV_STATUS_LIST_MOVED = 32051,
    QV_STATUS_EDIT_COMMITTED = 32052,
    QV_STATUS_EDIT_CHANGED_LEFT = 32053,  // the focus left after a change that was not committed
};

enum class QvGadgetKind {
    Plain, Text, TextArea, EditText, Button, Checkbox, Radio, Frame, Slider, Knob, Picture, List, Xy, Dialog,
};

// The creation record: what a layout item gives its gadget (boxes already scaled).
struct QvGadgetCreate {
    int32_t size = sizeof(QvGadgetCreate);
    int32_t flags = 0;               // QvGadgetFlag bits
    QvDialog* owner = nullptr;
    const char* data = nullptr;      // the item's text after the catalogue lookup
    const char* fontName = nullptr;  // the font by name (QvGuiAdaptor::getFontByName) when fontSize is 0
    int value = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int fontSize = 0;
    QvColour c1 = 0, c2 = 0, c3 = 0;
    void* listener = nullptr;
    int align = 0;                   // QvTextAlign bits
};

enum QvGadgetFlag : int32_t {
    QV_GADGET_HIDDEN = 1,
    QV_GADGET_DISABLED = 2,
    QV_GADGET_NO_FOCUS = 4,
};

// A style text: "np=" (on buttons also "[" or "<") followed by pairs "key=value" ended by ";", "]" or ">":
// m the label, i the icon, p the pressed icon, f the font size, c the colour (hex, "0x" optional), url a link
// (a path beginning "/" goes to the mixes host), a the alignment bits.
struct QvStyleText {
    bool present = false;
    QvString label, icon, pressedIcon, url;
    int fontSize = 0;  // 0: the item's own
    bool hasColour = false;
    QvColour colour = 0;
    int align = -1;    // -1: the item's own
    // False (and nothing set) for a text that is no style text.
    bool parse(const char* text, bool button);
};

class QvGadget : public QvWidget {
public:
    explicit QvGadget(QvHostSurface* surface);
    ~QvGadget() override;

    // The first step of every gadget's and dialog's initialisation (the widget's attach); always true.
    bool initWidget() { return QvWidget::attach(); }
    // Takes over the record's settings: box, flags, colours, font size, text.
    virtual bool create(const QvGadgetCreate& record);
    const QvGadgetCreate& getCreateRecord() const { return record; }

    // The layout name; empty for unnamed gadgets.
    const char* getName() const override { return name.c_str(); }
    void setLayoutName(const char* n) { name.set(n); }
    virtual QvGadgetKind getKind() const { return QvGadgetKind::Plain; }

    QvDialog* getDialog() const { return dialog; }
    void setDialog(QvDialog* d) { dialog = d; }
    // The handler (and its context) that the gadget's user actions go to.
    void setEventTarget(QvGadgetHandler h, void* context) {
        handler = h;
        handlerContext = context;
    }
    bool hasHandler() const { return handler != nullptr; }

    // A value by property code; the base answers 0.
    virtual intptr_t getProperty(int code);
    intptr_t sendMessage(int code, intptr_t data) { return handleMessage(code, data); }
    virtual intptr_t handleMessage(int code, intptr_t data);

    // Gadgets without a text keep these and answer false.
    virtual bool setText(const char* text);
    virtual bool setTextById(int id);
    // Scaled as the gadget's dialog scales it.
    QvFont* getScaledFont(QvFont* font, int designSize) override;
    virtual const char* getText() const { return ""; }

    bool isEnabled() const { return enabled; }
    virtual void setEnabled(bool on);
    void setTakesFocus(bool on) { focusable = on; }
    // Showing, enabled and of a kind that takes the focus.
    virtual bool canFocus() const;
    // Enter or Space on the focused gadget; true when it did something.
    virtual bool activate() { return false; }
    // True when Up and Down change the gadget's value instead of moving the focus.
    virtual bool keepsUpDownKeys() const { return false; }
    bool isGadget() const override { return true; }
    virtual bool showWhenPlaced() const { return true; }

    void focusChanged(bool on) override;
    void paint(QvGraphicsContext* g) override;

    // Sets the font size the gadget paints in (the adaptor's cached font of that size).
    void setFontSize(int size);
    int getFontSize() const { return fontSize; }
    void setTextColour(QvColour c) { colour = c; }
    QvColour getTextColour() const { return colour; }

protected:
    virtual void paintContent(QvGraphicsContext*) {}
    // A style text sets the font size, colour and alignment it names and puts its label into out; any other
    // text goes into out as it stands. The parsed style comes back in style when asked for.
    void takeText(const char* text, bool button, QvString& out, QvStyleText* style = nullptr);
    // The font of the gadget's size; null without an adaptor.
    QvFont* font();
    // A colour drawn at 0.4 of its opacity while disabled.
    QvColour shown(QvColour c) const;
    // Calls the bound handler; false when none is bound.
    bool notifyHandler(int a, int b);
    bool dialogClosing() const;

    QvGadgetCreate record;
    QvString name;
    QvDialog* dialog = nullptr;
    QvGadgetHandler handler = nullptr;
    void* handlerContext = nullptr;
    bool enabled = true;
    bool focusable = false;
    int fontSize = 0;
    int align = 0;
    QvColour colour = 0x00FFFFFF;
    QvFont* cachedFont = nullptr;
};

// A line of text; a click goes to its click handler when one is set.
class QvGadget_Text : public QvGadget {
public:
    using ClickHandler = void (*)(QvGadget_Text* text, void* context);
    using PaintHandler = void (*)(QvGadget_Text* text, QvGraphicsContext* g, void* context);
    explicit QvGadget_Text(QvHostSurface* surface) : QvGadget(surface) {}
    bool create(const QvGadgetCreate& record) override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Text; }
    bool setText(const char* text) override;
    const char* getText() const override { return text.c_str(); }
    void setClickHandler(ClickHandler h, void* context);
    void setPaintHandler(PaintHandler h, void* context) {
        painter = h;
        painterContext = context;
    }
    bool mouseDown(const QvMouseEvent&) override;
    // Where the last press that reached the click handler was, in the gadget's own pixels.
    const QvPoint& lastPressPoint() const { return pressPoint; }

protected:
    void paintContent(QvGraphicsContext* g) override;
    // Cuts the text to n code points (n < 0: no limit); true when it was longer.
    bool cutToChars(int n);
    QvString text;
    ClickHandler clicker = nullptr;
    void* clickerContext = nullptr;
    PaintHandler painter = nullptr;
    void* painterContext = nullptr;
    QvPoint pressPoint;
};

// Wrapped text; at most maxChars code points when a limit is set.
class QvGadget_TextArea : public QvGadget_Text {
public:
    explicit QvGadget_TextArea(QvHostSurface* surface) : QvGadget_Text(surface) {}
    QvGadgetKind getKind() const override { return QvGadgetKind::TextArea; }
    bool setText(const char* text) override;
    // Cuts the current text to n code points and keeps later texts within them; n < 0 lifts the limit.
    void setMaxChars(int n);
    // An editable area opens the text editor dialog when pressed (see QvStdDialogs.cpp).
    void setEditable(bool on) {
        editable = on;
        setTakesMouse(on || takesMouse());
    }
    bool isEditable() const { return editable; }
    bool mouseDown(const QvMouseEvent& e) override;

protected:
    void paintContent(QvGraphicsContext* g) override;
    int maxChars = -1;
    bool editable = false;
};

// Typed text on one line, with a caret. Characters go in at the caret; Left, Right, Home and End move it,
// Backspace and Delete take the character before or after it; the text scrolls sideways to keep the caret
// in view. Only printable characters are taken, and no more than the limit. While focused the caret blinks,
// on timer events the gadget posts itself. Enter commits (32052); losing the focus after an uncommitted
// change reports 32053.
class QvGadget_EditText : public QvGadget_Text {
public:
    static constexpr int kBlinkMs = 500;
    static constexpr int kCaretWidth = 2;

    explicit QvGadget_EditText(QvHostSurface* surface);
    QvGadgetKind getKind() const override { return QvGadgetKind::EditText; }
    // Cut to the limit; the caret goes to the end.
    bool setText(const char* text) override;
    bool handleEvent(QvKeyEvent* e) override;
    bool mouseDown(const QvMouseEvent&) override;
    void focusChanged(bool on) override;
    bool activate() override;

    // At most n code points, the current text cut to them; n < 0 lifts the limit.
    void setMaxChars(int n);
    int getMaxChars() const { return maxChars; }
    // The caret stands before the code point of that index (clamped to the text).
    int getCaret() const { return caret; }
    void setCaret(int index);
    // Pixels of the text scrolled out at the left.
    int getScroll() const { return scroll; }
    // Focused, and in the shown half of its blink.
    bool isCaretShown() const;
    // Whether the edit text takes a typed code point at all.
    static bool isTypable(uint32_t codePoint);

protected:
    void paintContent(QvGraphicsContext* g) override;
    void report(int code);
    // After an edit or a move: the caret shows at once and stays in view.
    void caretMoved();
    void keepCaretInView();
    void postBlink();
    int caretByte() const;
    bool changed = false;
    int caret = 0;
    int scroll = 0;
    int maxChars = -1;
    uint32_t caretShownAt = 0;
    bool blinkPosted = false;
};

// A push button with a label or an icon; a press opens the link of its style text's url (openUrl), else goes
// to its handler or its dialog. Optionally telling long presses: held 500 ms, the button presses
// while still held (on a timer event it posts itself), and the release then does nothing more.
class QvGadget_Button : public QvGadget {
public:
    static constexpr uint32_t kLongPressMs = 500;
    explicit QvGadget_Button(QvHostSurface* surface);
    bool create(const QvGadgetCreate& record) override;
    ~QvGadget_Button() override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Button; }
    bool setText(const char* text) override;
    // The text of that catalogue id (QvDialog::lookupText); false, the label unchanged, without one.
    bool setTextById(int id) override;
    const char* getText() const override { return label.c_str(); }
    void enableLongPress() { longPressEnabled = true; }
    bool wasLongPress() const { return longPress; }
    const QvString& getUrl() const { return url; }
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseUp(const QvMouseEvent& e) override;
    bool handleEvent(QvKeyEvent* e) override;
    bool activate() override;

protected:
    void paintContent(QvGraphicsContext* g) override;
    void press();
    bool heldLongEnough() const;
    QvString label, url;
    QvImage* icon = nullptr;
    QvImage* pressedIcon = nullptr;
    bool down = false;
    bool longPressEnabled = false;
    bool longPress = false;
    uint32_t downAt = 0;
};

// A box that is ticked or not; the user's toggle calls the handler, setChecked does not.
class QvGadget_Checkbox : public QvGadget {
public:
    explicit QvGadget_Checkbox(QvHostSurface* surface);
    bool create(const QvGadgetCreate& record) override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Checkbox; }
    bool setText(const char* text) override;
    const char* getText() const override { return label.c_str(); }
    // 1 ticks, anything else unticks.
    void setChecked(int state);
    int isChecked() const { return checked ? 1 : 0; }
    void setTicked(int state) { setChecked(state); }
    int isTicked() const { return isChecked(); }
    bool mouseDown(const QvMouseEvent&) override;
    bool activate() override;

protected:
    void paintContent(QvGraphicsContext* g) override;
    virtual void userToggle();
    QvString label;
    bool checked = false;
};

// A choice that the user can tick but not untick.
class QvGadget_Radio : public QvGadget_Checkbox {
public:
    explicit QvGadget_Radio(QvHostSurface* surface) : QvGadget_Checkbox(surface) {}
    QvGadgetKind getKind() const override { return QvGadgetKind::Radio; }

protected:
    void paintContent(QvGraphicsContext* g) override;
    void userToggle() override;
};

// A titled border around other gadgets.
class QvGadget_Frame : public QvGadget_Text {
public:
    explicit QvGadget_Frame(QvHostSurface* surface) : QvGadget_Text(surface) {}
    QvGadgetKind getKind() const override { return QvGadgetKind::Frame; }
    bool setText(const char* t) override { return QvGadget_Text::setText(t); }

protected:
    void paintContent(QvGraphicsContext* g) override;
};

// Positions minimum..steps, optionally mapped onto a value range.
class QvGadget_Slider_Base : public QvGadget {
public:
    explicit QvGadget_Slider_Base(QvHostSurface* surface);
    bool create(const QvGadgetCreate& record) override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Slider; }
    bool keepsUpDownKeys() const override { return true; }

    // Positions min..max; a minimum above 0 counts as 0 and shortens the maximum by it; a maximum of 1 or
    // less leaves the gadget as it is.
    void setStepRange(int min, int max);
    // Positions 0..steps; fewer than 2 are refused; the position is clamped into the new range.
    bool setSteps(int steps);
    int getSteps() const { return steps; }
    int getMinimum() const { return minimum; }
    // Clamped into the range; the handler is called only with notify set.
    void setPosition(int position, bool notify);
    int getPosition() const { return position; }

    // A value range over the positions (0..steps positions).
    void setValueRange(int steps, int minimum, int maximum, bool logarithmic);
    void setValueMode(int minimum, int maximum) { setValueRange(100, minimum, maximum, false); }
    void clearValueMode() { valueMode = false; }
    bool isValueMode() const { return valueMode; }
    int valueFromPosition() const;
    void setPositionFromValue(int value);

    bool handleEvent(QvKeyEvent* e) override;
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseDrag(const QvMouseEvent& e) override;

protected:
    // The position a pointer at (x, y) stands for.
    virtual int positionAt(int x, int y) const;
    void userMove(int position);
    void paintContent(QvGraphicsContext* g) override;

    int minimum = 0;
    int steps = 100;
    int position = 0;
    bool valueMode = false;
    bool logarithmic = false;
    int valueMin = 0, valueMax = 100;
    int dragStartY = 0, dragStartPosition = 0;
};

// A horizontal slider; Up and Down stay with the dialog's focus navigation.
class QvGadget_Slider : public QvGadget_Slider_Base {
public:
    explicit QvGadget_Slider(QvHostSurface* surface) : QvGadget_Slider_Base(surface) {}
    bool keepsUpDownKeys() const override { return false; }
};

// A round knob: dragging up turns it up.
class QvGadget_Knob : public QvGadget_Slider_Base {
public:
    explicit QvGadget_Knob(QvHostSurface* surface) : QvGadget_Slider_Base(surface) {}
    QvGadgetKind getKind() const override { return QvGadgetKind::Knob; }
    bool keepsUpDownKeys() const override { return true; }
    void mouseDrag(const QvMouseEvent& e) override;

protected:
    void paintContent(QvGraphicsContext* g) override;
};

// A button made outside a layout from a record holding its box, style text and colours (one reference for
// the caller); null without a surface.
QvGadget_Button* createButtonGadget(QvHostSurface* surface, const QvGadgetCreate& record);

// Null-safe operations on sliders and knobs (any other gadget counts as none).
void gadgetSetSteps(QvGadget* gadget, int steps);
void gadgetSetPosition(QvGadget* gadget, int position);
int gadgetGetPosition(QvGadget* gadget);
void gadgetSetValueRange(QvGadget* gadget, int steps, int minimum, int maximum, bool logarithmic);
int gadgetGetValue(QvGadget* gadget);
void gadgetSetValue(QvGadget* gadget, int value);
// The label shows "%d" of the slider's position (its value in value mode) plus the offset.
void showSliderValue(QvGadget* label, QvGadget* slider, int offset);
QvGadget_Slider_Base* asSlider(QvGadget* gadget);
