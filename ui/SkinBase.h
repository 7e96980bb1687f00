#pragma once
// The generic part of a skin: chooses and reads skin.xml and keeps what every skin has, the design size
// (<screen>), the help view settings (<help>) and the gadget settings (<gadgets>). The mixer's grid skin
// derives from it and reads its own elements from the same text.

#include <cstdint>

#include "base/QvString.h"
#include "ui/QvSkin.h"

class QvContext;
class QvGuiAdaptor;

struct QvSkinHelpSettings {
    int vx = 0, vy = 0, vf = 0;       // help view position and font size
    uint32_t vc = 0;                  // help view colour
    int va = 0;                       // help view alignment
    uint32_t fc = 0, uc = 0;          // text and link colours
    uint32_t hrc = 0, hpc = 0;        // rule and panel colours
    int hbwi = 0, hbwh = 0;           // help button width and height
    QvString tags;                    // platform tags of the help texts
};

struct QvSkinGadgetSettings {
    uint32_t focusc = 0xFF0000;       // focus frame colour
    int listgrabber_fixedheight = 0;
    int dfs = 0;                      // dialog font size
    int sliderindent = 0, sliderkw = 0, sliderkh = 0;
    int masox = 0, masoy = 0, masow = 0, masoh = 0;
};

class SkinBase : public QvSkin {
public:
    // The surface size is read from the adaptor now; skinsFolder holds one sub-folder per known skin.
    SkinBase(QvContext* context, QvGuiAdaptor* adaptor, const char* skinsFolder);
    ~SkinBase() override = default;

    // The whole skin.xml text (free it with qvFree) and its length, or a status carried in the pointer
    // (-999) when no skin can be read. A readable file at skinPath is used as it is; otherwise the skins of
    // skinClass (the class of their <screen>; a skin without one belongs to every class) are weighed against
    // the surface: the exact size, else the same aspect ratio, else the nearest size (sum of the two
    // differences), ties going to the larger skin. Remembers the skin folder and reads the generic elements.
    char* readSkinXml(const char* skinPath, int* outLength, const char* skinClass);

    // 2: 1 once the settings were read; 3: the gadgets' focus colour.
    intptr_t query(int code, intptr_t arg) override;
    const QvString& getSkinFolder() const override { return skinFolder; }

    virtual int getDesignWidth() const { return designWidth; }
    virtual int getDesignHeight() const { return designHeight; }
    virtual int getSurfaceWidth() const { return surfaceWidth; }
    virtual int getSurfaceHeight() const { return surfaceHeight; }
    int getGenericWidth() const { return genericWidth; }
    int getGenericHeight() const { return genericHeight; }
    const QvString& getScreenClass() const { return screenClass; }
    bool isLoaded() const { return loaded; }

    QvSkinHelpSettings help;
    QvSkinGadgetSettings gadgets;

    // Multiplies the generic values that follow the surface by the factors, truncating: vx, hbwi,
    // sliderindent, sliderkw, masox and masow horizontally; vy, vf, listgrabber_fixedheight, dfs,
    // sliderkh, masoy and masoh vertically.
    void scaleBaseValues(float sx, float sy);

    // The element of that whole name ("screen" matches "<screen ..." but not "<screens"): from its opening
    // text through the end of the first closing text after it. Null when either is missing.
    static const char* findElement(const char* text, int length, const char* name, int* spanLength);
    // "640x920" (or "640,920") into width and height; false when it is not two positive numbers.
    static bool parseSize(const char* text, int length, int* width, int* height);

    const char* getName() const override { return "SkinBase"; }

protected:
    QvGuiAdaptor* adaptor;
    QvString skinsFolder;
    QvString skinFolder;

private:
    void readGenericElements(const char* text, int length);

    int surfaceWidth = 0;
    int surfaceHeight = 0;
    int designWidth = 0;
    int designHeight = 0;
    int genericWidth = 0;
    int genericHeight = 0;
    QvString screenClass;
    bool loaded = false;
};
