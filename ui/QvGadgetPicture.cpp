#include "ui/QvGadgetPicture.h"

#include <cstring>

#include "ui/QvGraphics.h"
#include "ui/QvGuiAdaptor.h"

namespace {

bool readsAsOne(const char* begin, const char* end) {
    return qvAtolRange(begin, end) == 1;
}

}  // namespace

QvGadget_Picture::~QvGadget_Picture() {
    if (image) image->release();
}

QvString QvGadget_Picture::parseSpec(const char* text, bool* stretchOut, bool* ratioOut) {
    bool stretchFlag = false, ratioFlag = false;
    QvString path(text ? text : "");
    bool first = true;
    for (const char* p = text ? text : ""; *p;) {
        const char* end = std::strchr(p, ';');
        if (!end) end = p + std::strlen(p);
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
        if (!eq) {
            if (first) path = QvString(p, static_cast<int>(end - p));
        } else {
            const size_t keyLength = static_cast<size_t>(eq - p);
            auto is = [&](const char* key) { return keyLength == std::strlen(key) && std::strncmp(p, key, keyLength) == 0; };
            if (is("i")) {
                if (eq + 1 < end) path = QvString(eq + 1, static_cast<int>(end - eq - 1));
            } else if (is("stretch")) {
                stretchFlag = readsAsOne(eq + 1, end);
            } else if (is("ratio")) {
                ratioFlag = readsAsOne(eq + 1, end);
            }
        }
        first = false;
        p = *end ? end + 1 : end;
    }
    if (stretchOut) *stretchOut = stretchFlag;
    if (ratioOut) *ratioOut = ratioFlag;
    return path;
}

bool QvGadget_Picture::initPicture(const QvPictureGadgetRequest& r) {
    if (!initWidget()) return false;
    if (r.parent) setDialog(r.parent);
    int w = r.w, h = r.h;
    if (!r.text || !*r.text) {
        fill = r.c1;
    } else {
        requestText.set(r.text);
        const QvString path = parseSpec(r.text, &stretch, &ratio);
        QvGuiAdaptor* adaptor = getGuiAdaptor();
        if (!adaptor || !adaptor->replaceImage(path.c_str(), &image)) return true;
        if (w == 0) w = image->getWidth();
        if (h == 0) h = image->getHeight();
    }
    // The parent takes over the reference the maker made.
    if (r.parent) r.parent->addChild(this, 0);
    setBounds(r.x, r.y, w, h);
    placed = true;
    return true;
}

void QvGadget_Picture::paint(QvGraphicsContext* g) {
    const int w = getWidth(), h = getHeight();
    if (!image) {
        g->fillRect(0, 0, fill, w, h);
    } else if (!stretch) {
        g->drawImageIfAny(image, 0, 0, image->getWidth(), image->getHeight(), 1.0f);
    } else if (ratio) {
        g->drawImageKeepAspect(image, QvRect{0, 0, w, h}, 1.0f);
    } else {
        g->drawImageIfAny(image, 0, 0, w, h, 1.0f);
    }
}

QvGadget* createPictureGadget(const QvPictureGadgetRequest& request) {
    if (!request.parent || !request.parent->getHostSurface()) return nullptr;
    auto* picture = new QvGadget_Picture(request.parent->getHostSurface());
    const bool made = picture->initPicture(request);
    if (!made || !picture->isPlaced()) {
        picture->release();
        return nullptr;
    }
    return picture;
}
