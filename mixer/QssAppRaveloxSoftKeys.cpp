// The application's way to the host's soft keys, the More menu's texts and the item selectors it opens.

#include <cstdio>

#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"
#include "ui/StringResource.h"

QssHostMenuClass* QssAppRavelox::getHostMenu() const { return sound ? sound->hostMenu() : nullptr; }

intptr_t QssAppRavelox::setHostSoftKeys(const char* name1, const char* label1, int command1, const char* name2,
                                        const char* label2, int command2) {
    QssHostMenuClass* menu = getHostMenu();
    if (!menu || hostMenuFlag != 1) return 0;
    return menu->setSoftKeys(name1, label1, command1, name2, label2, command2);
}

void QssAppRavelox::clearHostSoftKeys() {
    if (QssHostMenuClass* menu = getHostMenu()) menu->clearSoftKeys();
}

const char* QssAppRavelox::moreMenuItemText(const RaveloxMenuItem& item) const {
    // The id as a decimal key, which the catalogue reads as the entry "rv_<id>".
    char key[16];
    std::snprintf(key, sizeof key, "%d", item.textId);
    return strings ? strings->lookup(key) : "";
}

void QssAppRavelox::dialogItemSelected(int, int, const char*) {
    // The only selector opened so far is the content browser (kContentBrowserSelector), which has put the
    // chosen file into the cell before it reports: nothing is left to do.
}
