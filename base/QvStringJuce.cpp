#include <juce_core/juce_core.h>

#include "base/QvString.h"

juce::String toJuceString(const QvString& s) {
    return juce::String::fromUTF8(s.c_str(), s.length());
}

QvString fromJuceString(const juce::String& s) {
    QvString r;
    r.assign(s.toRawUTF8(), static_cast<int>(s.getNumBytesAsUTF8()));
    return r;
}
