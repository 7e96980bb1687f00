#pragma once
// The gadget of a layout's "picture" items: a background, a logo, an icon or a plain coloured box. The item's
// text names the image and how it is drawn, as tokens separated by ';':
//   a first token without '='  the image path ("[skin]/..." resolves through the GUI adaptor)
//   i=path                     the image path, when not empty
//   stretch=1                  drawn stretched over the gadget's box (any other number: at its own size)
//   ratio=1                    when stretched, fitted into the box with its aspect kept, centred
// Other key=value tokens, and later tokens without '=', are ignored. An item without text is a box filled
// with its colour c1 (0xTTRRGGBB: a transparency of 0xFF draws nothing).

#include "base/QvString.h"
#include "ui/QvDialog.h"
#include "ui/QvGadget.h"

class QvGadget_Picture : public QvGadget {
public:
    explicit QvGadget_Picture(QvHostSurface* surface) : QvGadget(surface) {}
    ~QvGadget_Picture() override;
    QvGadgetKind getKind() const override { return QvGadgetKind::Picture; }

    // Reads the item and loads its image. False when the gadget cannot be made; an image that does not load
    // leaves it unplaced (no box, no parent) and still answers true.
    bool initPicture(const QvPictureGadgetRequest& request);
    bool isPlaced() const { return placed; }

    // Sets the flags from the tokens and answers the image path (the whole text when no token names one).
    static QvString parseSpec(const char* text, bool* stretch, bool* ratio);

    bool hasImage() const { return image != nullptr; }
    bool isStretched() const { return stretch; }
    bool keepsRatio() const { return ratio; }
    QvColour getFillColour() const { return fill; }

    void paint(QvGraphicsContext* g) override;

private:
    QvString requestText;  // the request's text, kept as given
    QvImage* image = nullptr;
    QvColour fill = 0;
    bool stretch = false;
    bool ratio = false;
    bool placed = false;
};

// The dialogs' default maker of picture items (see qvSetPictureGadgetFactory). A picture whose image does not
// load (unreadable, an absolute path or one with "..") is left out: null, and the dialog builds without it.
QvGadget* createPictureGadget(const QvPictureGadgetRequest& request);
