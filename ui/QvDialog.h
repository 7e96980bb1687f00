#pragma once
// The dialog base: a gadget that reads a gui.xml layout, makes its gadgets, binds them to handlers by name,
// scales them to its size, moves the keyboard focus among them and closes itself safely.
//
// gui.xml:
//   <dialog sw="640" sh="920" dw="640" dh="920" df="24" cat="messages.asm" flags="ub=0">
//     <item type="button" name="okbutton" x="16" y="8" w="88" h="80" text="np=i=ok.png;" .../>
//   </dialog>
// sw, sh: the design size the boxes are given in; dw, dh: the dialog's own box (the design size when absent);
// df: the font size of items without fs; cat: the catalogue, relative to the layout's folder, through which
// every item text is looked up; flags "ub=0": no background painted. Items come in creation, paint, focus
// and index order with the attributes type name x y w h text value fs align c1 c2 c3 hidden disabled nofocus.
// Boxes scale per axis by the parent's size over the design size, fonts by the vertical factor, truncated;
// every number is held to what a surface can draw (ui/QvLayoutNumbers.h), as read and as scaled.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/QvString.h"
#include "ui/QvGadget.h"

class StringResource;
class TiXmlElement;
class QvGadget_Button;
class QvGadget_Checkbox;
class QvGadget_EditText;
class QvGadget_List;
class QvGadget_Slider_Base;
class QvGadget_Text;

// One row of a handler table; the table ends with a row whose name is null.
struct QvGadgetHandlerEntry {
    const char* name;
    QvGadgetHandler handler;
};

struct QvLayoutRequest {
    int32_t size = sizeof(QvLayoutRequest);
    int32_t flags = 0;
    const char* path = nullptr;                     // the gui.xml file
    const QvGadgetHandlerEntry* handlers = nullptr; // may be null
    void* context = nullptr;                        // handed to every handler
    int width = 0, height = 0;                      // unused: the parent's size counts
};

// What a picture item asks its maker for. The gadget adds itself to the parent; null leaves no gadget.
struct QvPictureGadgetRequest {
    QvDialog* parent = nullptr;
    const char* text = nullptr;  // after the catalogue lookup
    int x = 0, y = 0, w = 0, h = 0;
    QvColour c1 = 0;
};
using QvPictureGadgetFactory = QvGadget* (*)(const QvPictureGadgetRequest& request);
// The maker of picture items: createPictureGadget (ui/QvGadgetPicture.h) unless another is installed; null
// puts it back.
void qvSetPictureGadgetFactory(QvPictureGadgetFactory factory);

class QvDialog : public QvGadget {
public:
    static constexpr int kAbsent = -999;

    explicit QvDialog(QvHostSurface* surface);
    ~QvDialog() override;
    const char* getName() const override { return "QvDialog"; }
    QvGadgetKind getKind() const override { return QvGadgetKind::Dialog; }
    bool isDialog() const override { return true; }
    bool isPopup() const override { return true; }

    // Reads the layout, makes and binds its gadgets and sizes the dialog against the parent (the surface
    // when null). False for a missing or refused path (absolute or with ".."), text that is not XML, a root
    // other than <dialog> or a gadget that cannot be made.
    bool loadLayout(QvWidget* parent, int flags, const QvLayoutRequest& request);
    // The same from layout text; relative catalogue paths start at folder.
    bool loadLayoutText(QvWidget* parent, const QvLayoutRequest& request, const char* text, int length,
                        const char* folder);

    // ---- Gadgets ----
    QvGadget* findGadget(const char* name, bool byText = false) const;
    QvGadget_Button* findButton(const char* name, int flag = 0) const;
    QvGadget_Slider_Base* findSlider(const char* name, int flag = 0) const;
    QvGadget_Checkbox* findCheckbox(const char* name, int flag = 0) const;
    QvGadget_List* findList(const char* name, int flag = 0) const;
    QvGadget_Text* findText(const char* name, int flag = 0) const;
    QvGadget_EditText* findEditText(const char* name, int flag = 0) const;
    int getGadgetCount() const { return static_cast<int>(gadgets.size()); }
    QvGadget* getGadget(int index) const;
    void hideGadget(const char* name);
    void showGadget(const char* name);
    void disableGadget(const char* name);
    void enableGadget(const char* name);
    void hideGadgetByText(const char* text);
    // Lays the widget out and scales it with the gadgets from its current box in design pixels (a list's
    // row height too). The dialog takes over the caller's reference.
    void registerGadget(QvWidget* widget, int x, int y, int w, int h);
    // Gives a laid-out widget a new box in design pixels, kept through later sizes; false when not laid out.
    bool moveGadget(QvWidget* widget, int x, int y, int w, int h);
    // A laid-out widget's box in design pixels; false when not laid out.
    bool designBox(const QvWidget* widget, int* x, int* y, int* w, int* h) const;
    // The text of a catalogue id: the layout's catalogue, else the one the layer above registers in the
    // context's named data under kTextCatalogue. Null when neither has the id.
    const char* lookupText(int id) const;
    static constexpr const char* kTextCatalogue = "textcatalogue";
    // The adaptor's shared font of the design size times the dialog's height over its design height.
    QvFont* getScaledFont(QvFont* font, int designSize) override;

    // ---- Focus and keys ----
    // 0, or -999 when the gadget is not the dialog's, hidden, disabled or takes no focus.
    int focusGadget(QvGadget* gadget);
    bool focusFirstGadget() override;
    QvGadget* getFocusedGadget() const;
    // Tab and Down: next; Shift+Tab and Up: previous; Enter and Space: activate; Escape and the Cancel key:
    // a shown "cancelbutton"; the OK key: a shown "okbutton". Anything else is not consumed.
    bool handleEvent(QvKeyEvent* event) override;

    // ---- Showing and closing ----
    void showIn(QvWidget* parent);
    // Shows it, focuses it and its first gadget; a popup then sets up its host soft keys.
    void showFocused(QvWidget* parent);
    // Marks the dialog closing, takes it off its parent and releases it soon after (on the surface's next
    // ticks): safe inside its own handlers. Read what you need before. When it had the focus, the popup now
    // on top gets it back, on the gadget that last had it, and sets up its soft keys.
    virtual void close();
    bool isClosing() const { return closing; }
    // Relayouts from the design boxes when the size changed.
    void resizeHook() override;

    // ---- Notifications (of gadgets without a bound handler) ----
    void setupSoftKeys() { setUpHostSoftKeys(); }
    void gadgetPressed(QvGadget* gadget) { onGadgetPressed(gadget); }
    void onGadgetPressed(QvWidget*) override {}
    virtual void onSliderMoved(QvGadget*, int) {}
    // An edit text reported 32052 or 32053.
    virtual void handleGadgetEvent(QvGadget*, int) {}
    virtual void onStatus(QvGadget*, int) {}
    // A gadget of the dialog took the focus: it gets it back when the dialog is focused again.
    void gadgetFocused(QvGadget* gadget);

    float getScaleX() const { return scaleX; }
    float getScaleY() const { return scaleY; }
    bool paintsBackground() const { return background; }

    // A press on the dialog outside its gadgets is taken and does nothing.
    bool mouseDown(const QvMouseEvent&) override { return !closing; }

protected:
    void paint(QvGraphicsContext* g) override;

private:
    struct Placed {
        QvWidget* widget;
        int x, y, w, h;     // design box
        int fontSize;       // design font size, 0 for none
        int rowHeight;      // a list's design row height, 0 for other widgets
        bool ownSize;       // a length of 0 keeps the widget's own (a picture at its image's size)
    };
    bool buildItem(const TiXmlElement* item, const QvLayoutRequest& request);
    void place(const Placed& p);
    int focusIndex() const;
    bool moveFocus(int direction);
    bool pressShown(const char* name);
    // Hides the gadget; when it had the focus, the dialog takes the keys.
    void hideKeepingKeys(QvGadget* g);
    void clearLayout();

    std::vector<Placed> placed;      // every laid-out widget, gadgets first in layout order
    std::vector<QvGadget*> gadgets;  // in layout order
    int designWidth = 0, designHeight = 0;  // the dialog's box in design pixels
    int defaultFont = 0;
    float scaleX = 1.0f, scaleY = 1.0f;
    bool background = true;
    bool closing = false;
    bool loadingScale = false;
    QvGadget* remembered = nullptr;
    QvColour backgroundColour = 0x00202020;
    std::unique_ptr<StringResource> catalogue;  // the layout's, kept for lookupText
};
