// The layout loader over arbitrary bytes on a surface without a window: whatever loads is then navigated,
// activated, resized, painted and closed, which must all stay within bounds.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/QvContext.h"
#include "ui/QvDialog.h"
#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"
#include "ui/QvHostSurface.h"
#include "ui/QvKeys.h"

namespace {

// Every character half the font's size wide. The product is taken in 64 bits and a width past an int's
// range stays at its end: the font's size and the text's length are each as large as an int may be.
class Font : public QvFont {
public:
    Font(QvGuiAdaptor* a, int size) : QvFont(a, size) {}
    int measureText(const char* text, int nBytes) const override {
        const int64_t n = nBytes < 0 ? utf8Length(text) : utf8CharCountInBytes(text, nBytes);
        return static_cast<int>(std::clamp<int64_t>(n * getSize() / 2, INT_MIN, INT_MAX));
    }
};

class Adaptor : public QvGuiAdaptor {
public:
    explicit Adaptor(QvContext* c) : QvGuiAdaptor(c) {}
    int getSurfaceWidth() const override { return 320; }
    int getSurfaceHeight() const override { return 460; }

protected:
    QvImage* decodeImage(const char*, const unsigned char*, int) override { return nullptr; }
    QvFont* createFont(int size) override { return new Font(this, size); }
};

// Takes every call and draws nothing, but a text it is handed must be there.
class Graphics : public QvGraphicsContext_None {
public:
    void drawText(const QvFont*, int, int, const char* text, QvColour) override {
        if (!text) __builtin_trap();
    }
    void drawTextInBox(const QvFont*, const QvRect&, const char* text, int, int, QvColour) override {
        if (!text) __builtin_trap();
    }
};

int gCalls = 0;
void count(QvGadget*, void*, int, int) {
    ++gCalls;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Catalogue paths in the inputs resolve inside an empty folder.
    static char folder[] = "/tmp/ravelox_fuzz_layout_XXXXXX";
    if (mkdtemp(folder)) setenv("RAVELOX_DOCUMENTS", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static QvContext context("Ravelox");
    Adaptor adaptor(&context);
    auto surface = std::make_unique<QvHostSurface>(&context, &adaptor);
    auto* app = new QvWidget(surface.get());
    app->attach();
    app->setBounds(0, 0, 320, 460);
    surface->setApplication(app);

    static const QvGadgetHandlerEntry handlers[] = {{"okbutton", count}, {"cancelbutton", count}, {"entry", count},
                                                    {"volume", count}, {nullptr, nullptr}};
    QvLayoutRequest request;
    request.handlers = handlers;
    auto* dialog = new QvDialog(surface.get());
    if (!dialog->loadLayoutText(app, request, reinterpret_cast<const char*>(data), static_cast<int>(size), "fz")) {
        dialog->release();
        return 0;
    }
    dialog->showFocused(app);
    for (int i = 0; i < dialog->getGadgetCount(); ++i) {
        if (!dialog->getGadget(i) || !dialog->getGadget(i)->getName()) __builtin_trap();
    }
    const uint32_t keys[] = {QV_KEY_TAB, QV_KEY_ENTER, QV_KEY_DOWN, QV_KEY_RIGHT, QV_KEY_UP, QV_KEY_CHARACTER,
                             QV_KEY_BACKSPACE, QV_KEY_TAB, QV_KEY_SOFT_OK, QV_KEY_LEFT};
    for (uint32_t k : keys) surface->dispatchKey(k, k == QV_KEY_CHARACTER ? 'x' : 0);
    Graphics g;
    surface->paint(&g);
    dialog->setSize(123, 77);
    surface->pointerDown(20, 20);
    surface->pointerDrag(60, 25);
    surface->pointerUp(60, 25);
    surface->paint(&g);
    if (!dialog->isClosing()) dialog->close();
    surface.reset();
    return 0;
}
