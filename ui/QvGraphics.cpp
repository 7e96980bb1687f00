#include "ui/QvGraphics.h"

void drawTextThunk(QvGraphicsContext* g, const QvFont* font, int x, int y, int w, int h, const char* text,
                   int charCount, int alignment, QvColour colour) {
    if (!g || !text || !*text || isColourInvisible(colour)) return;
    QvRect box{x, y, w, h};
    g->drawTextInBox(font, box, text, charCount, alignment, colour);
}
