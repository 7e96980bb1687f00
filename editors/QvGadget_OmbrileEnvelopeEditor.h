#pragma once
// The piece editor's envelope gadget: a 0-100 % envelope parameter of a composition shown as 101 bars and
// drawn with the pointer. Every point the pointer passes over becomes one undoable edit of the document, so
// Undo takes a stroke back point by point, as the user drew it.

#include <cstdint>

#include "editors/QssGadgetWrappers.h"
#include "ui/QvGadget.h"

class Ombrile_File_ParameterInstance;
class QvFont;

// What the gadget is made from (the creating dialog fills it).
struct QvEnvelopeEditorCreate {
    int32_t size = sizeof(QvEnvelopeEditorCreate);
    int32_t flags = 0;  // bit 0 or 1: value is given
    QvDialog* owner = nullptr;
    Ombrile_File_ParameterInstance* parameter = nullptr;
    const char* fontName = nullptr;  // the font when fontSize is 0
    int32_t value = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int32_t fontSize = 0;
    int32_t extra[3] = {};  // properties 32, 8 and 16, in that order
    IOmbrileEnvelopeParameterChanged_Observer* listener = nullptr;
};

class QvGadget_OmbrileEnvelopeEditor : public QvGadget {
public:
    static constexpr int kType = 17;
    static constexpr QvColour kBackground = 0x00EEEEEE;
    static constexpr QvColour kBar = 0x00ACB6B9;
    static constexpr QvColour kDefaultFocus = 0x00FF0000;

    // Null when it cannot be made; the owner holds it as a child.
    static QvGadget_OmbrileEnvelopeEditor* create(QvHostSurface* surface, const QvEnvelopeEditorCreate& record);

    explicit QvGadget_OmbrileEnvelopeEditor(QvHostSurface* surface);
    ~QvGadget_OmbrileEnvelopeEditor() override;
    const char* getName() const override { return "QvGadget_OmbrileEnvelopeEditor"; }

    using QvGadget::init;
    bool init(const QvEnvelopeEditorCreate& record);
    int getType() const { return kType; }
    intptr_t getProperty(int code) override;

    void paint(QvGraphicsContext* g) override;
    bool mouseDown(const QvMouseEvent& e) override;
    void mouseDrag(const QvMouseEvent& e) override;
    void mouseUp(const QvMouseEvent&) override {}

    // Sets every point between the previous pointer x and this one to the value of the pointer's height.
    void setPoints(const QvMouseEvent& e);

    Ombrile_File_ParameterInstance* parameter() const { return edited; }
    QvColour focusColour() const { return focus; }

private:
    void loadFocusColour();

    QvFont* mainFont = nullptr;
    QvFont* smallFont = nullptr;
    int32_t value = 0;
    int32_t fontSizeProperty = 0;
    int32_t property8 = 0, property16 = 0, property32 = 0;
    QvColour focus = kDefaultFocus;
    int lastX = 0;
    Ombrile_File_ParameterInstance* edited = nullptr;
    IOmbrileEnvelopeParameterChanged_Observer* listener = nullptr;
};

// What the piece editor asks for: the gadget on the parent dialog at the box (the parent's coordinates).
struct QvEnvelopeEditorRequest {
    QvDialog* parent = nullptr;
    Ombrile_File_ParameterInstance* parameter = nullptr;
    int fontSize = 0;
    int x = 0, y = 0, width = 0, height = 0;
    IOmbrileEnvelopeParameterChanged_Observer* observer = nullptr;
};

// Null without a parent or when the gadget cannot be made.
QvGadget_OmbrileEnvelopeEditor* createEnvelopeEditorGadget(const QvEnvelopeEditorRequest& request);
