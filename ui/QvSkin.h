#pragma once
// The context's current skin. Painters and gadgets find it either through the context or, through their GUI
// adaptor, as the named object "skinclass", and ask it numbered questions.

#include <cstdint>

#include "base/QvBase.h"
#include "base/QvString.h"

class QvContext;
class QvGuiAdaptor;
class QvNda;

// Numbered skin questions; the answer is pointer-sized and read as int with qvPtrToInt.
enum QvSkinQuery : int {
    QV_SKIN_QUERY_LOADED = 2,       // 1 when the skin's settings were read
    QV_SKIN_QUERY_FOCUS_COLOUR = 3, // the gadgets' focus colour
    QV_SKIN_QUERY_CELL_WIDTH = 4,   // a grid skin: width and height of its current cell in design pixels,
    QV_SKIN_QUERY_CELL_HEIGHT = 5,  // 0 for a skin without a grid
};

class QvSkin : public QvBase {
public:
    explicit QvSkin(QvContext* context);
    // Leaves the context when it is still the installed skin there.
    ~QvSkin() override;

    // Makes this the context's current skin and registers it as the named object "skinclass" (int value 1).
    // A skin installed before it is taken out first.
    void install();
    // Takes the skin out of its context again (nothing when it is not installed).
    void uninstall();
    bool isInstalled() const { return entry != nullptr; }

    // The base answers 0 to every code.
    virtual intptr_t query(int code, intptr_t arg);
    // The folder that "[skin]/" image paths resolve against; empty for a skin without one.
    virtual const QvString& getSkinFolder() const;

    QvContext* getContext() const { return context; }
    const char* getName() const override { return "QvSkin"; }

    static constexpr const char* kNamedObject = "skinclass";

protected:
    QvContext* context = nullptr;

private:
    QvNda* entry = nullptr;
};

// The size of the grid's current cell, asked from the skin the adaptor knows as "skinclass". False (both 0)
// without an adaptor, without a skin or from a skin that has no grid.
bool currentGridCellSize(QvGuiAdaptor* adaptor, int* width, int* height);
