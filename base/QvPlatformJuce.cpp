// The GUI library's clipboard behind the platform clipboard functions. A unit of its own: linking it brings in
// the whole GUI library, which programs without a user interface do without.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "base/QvBase.h"
#include "base/QvPlatform.h"

namespace {

// The GUI library reaches the display through its message loop; without one the clipboard is not asked.
bool messageLoopExists() {
    return juce::MessageManager::getInstanceWithoutCreating() != nullptr;
}

char* juceGet(int* length) {
    *length = 0;
    if (!messageLoopExists()) return nullptr;
    juce::String text = juce::SystemClipboard::getTextFromClipboard();
    const char* utf8 = text.toRawUTF8();
    size_t n = strlen(utf8);
    if (n == 0 || n > 0x7FFFFFFEu) return nullptr;
    char* block = static_cast<char*>(qvMalloc(n + 1));
    if (!block) return nullptr;
    memcpy(block, utf8, n + 1);
    *length = static_cast<int>(n);
    return block;
}

int juceSet(const char* text) {
    if (!messageLoopExists()) return -1;
    const juce::String copied = juce::String::fromUTF8(text);
    juce::SystemClipboard::copyTextToClipboard(copied);
    // Asking back is a round trip: the display learns at once that the selection is ours, where the claim
    // would otherwise wait in the connection's buffer until the next drawing, and the answer says it took.
    return juce::SystemClipboard::getTextFromClipboard() == copied ? 0 : -1;
}

}  // namespace

void qvInstallJuceClipboard() {
    qvSetSystemClipboard(QvClipboardBackend{&juceGet, &juceSet});
}
