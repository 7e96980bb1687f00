#pragma once
// What the application hands its user interface when it opens the content dialog, the content selector, the file
// dialog and pop-up menus. The interface builds the dialogs from these; the application keeps what the pointers
// reach alive while the request is handled.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvBase.h"  // IFileDialogResult, IPopupMenu

class QssAppRavelox;

// The content dialog of one cell; the four ints are the application's, edited in place.
struct RaveloxContentDialogOpen {
    void* contentUnit = nullptr;  // the cell's stream unit, or null
    std::string title;
    int locked = 0;
    std::string infoLink;
    int* generativeBars = nullptr;
    int* generativeRange = nullptr;
    int* repeatCount = nullptr;
    int* repeatRange = nullptr;
    std::string pakName;
};

// The standard file dialog.
struct RaveloxFileDialogRequest {
    int mode1 = 0;
    int mode2 = 0;
    std::string startFolder;
    std::string rootFolder;
    std::string filter;
    intptr_t contextValue = 0;
    IFileDialogResult* receiver = nullptr;
};

// One item of a pop-up menu. A table ends at an item whose id is -1.
struct RaveloxMenuItem {
    int id = -1;
    int textId = 0;
    std::string text;
};

struct RaveloxPopupMenuRequest;

// Asked for an item's text (flag 1) or told of an activation (flags 2, 4, 8). The text in `text` for flag 1;
// otherwise the action's result: 0 done, 2 the menu stays open and the item is redrawn, -996 not handled.
struct RaveloxMenuCall {
    const RaveloxMenuItem* item = nullptr;
    int flags = 0;
    QssAppRavelox* app = nullptr;
    std::string text;
};
using RaveloxMenuCallback = int (*)(RaveloxMenuCall& call);

struct RaveloxPopupMenuRequest {
    std::vector<RaveloxMenuItem> items;
    std::string title;
    RaveloxMenuCallback callback = nullptr;
    QssAppRavelox* owner = nullptr;
    intptr_t valueA = 0;
    intptr_t valueB = 0;
    bool hasPosition = false;
    int x = 0, y = 0;
    int menuId = 0;
    IPopupMenu* receiver = nullptr;
    int dialog = 0;  // the IRaveloxUi dialog this menu is, or 0
};
