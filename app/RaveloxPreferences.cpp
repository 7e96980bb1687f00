#include "app/RaveloxPreferences.h"

#include <string>

#include "base/QvContext.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvString.h"

namespace {

juce::File appDataFolder() {
    return juce::File(juce::String::fromUTF8(qvAppDataFolderPath().c_str()));
}

juce::String toJuce(const QvString& s) {
    return juce::String::fromUTF8(s.c_str(), s.length());
}

// A stored device name becomes the current one when the list holds it exactly (or, in a plug-in, always).
void applyDeviceName(const juce::XmlElement& element, const QvStringArray& names, QvString& current,
                     bool hostedInPlugin) {
    const QvString value(element.getStringAttribute("value").toRawUTF8());
    if (!hostedInPlugin) {
        bool listed = false;
        for (int i = 0; i < names.count() && !listed; ++i) listed = names.at(i).compare(value) == 0;
        if (!listed) return;
    }
    current = value;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The toolkit's writer turns every character beyond ASCII into a numeric reference; a name is written whole as
// UTF-8 instead. Its writer escapes every '&' of the text itself, so each "&#" is one of its references.
std::string referencesToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "&#") == 0) {
            size_t j = i + 2;
            uint32_t cp = 0;
            while (j < text.size() && j - i < 10 && text[j] >= '0' && text[j] <= '9')
                cp = cp * 10 + static_cast<uint32_t>(text[j++] - '0');
            const bool scalar = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
            if (j > i + 2 && j < text.size() && text[j] == ';' && cp >= 0x80 && scalar) {
                appendUtf8(out, cp);
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace

void RaveloxRecentFiles::restoreFromString(const juce::String& text) {
    files.clear();
    juce::StringArray lines;
    lines.addLines(text);
    for (const juce::String& line : lines) {
        if (line.trim().isNotEmpty() && files.size() < kMaxFiles) files.addIfNotAlreadyThere(line);
    }
}

void RaveloxRecentFiles::removeNonExistentFiles() {
    for (int i = files.size(); --i >= 0;) {
        if (!juce::File::isAbsolutePath(files[i]) || !juce::File(files[i]).exists()) files.remove(i);
    }
}

juce::File RaveloxPreferences::primaryFile() {
    return appDataFolder().getChildFile("ravelox").getChildFile("ravelox.dat");
}

juce::File RaveloxPreferences::fallbackFile() {
    return appDataFolder().getChildFile("data").getChildFile("ravelox.dat");
}

void RaveloxPreferences::load(QvContext* context, bool hostedInPlugin) {
    file = primaryFile();
    juce::File source = file;
    if (!source.existsAsFile()) source = fallbackFile();
    if (!source.existsAsFile()) return;
    std::unique_ptr<juce::XmlElement> root = juce::XmlDocument(source).getDocumentElement();
    if (!root) return;
    apply(*root, context, hostedInPlugin);
    for (auto* mru : root->getChildWithTagNameIterator("mru")) {
        recentFiles.restoreFromString(mru->getStringAttribute("list"));
        recentFiles.removeNonExistentFiles();
    }
}

void RaveloxPreferences::apply(const juce::XmlElement& root, QvContext* context, bool hostedInPlugin) {
    for (auto* element : root.getChildIterator()) {
        if (element->hasTagName("audiodeviceoutput")) {
            if (context)
                applyDeviceName(*element, context->getOutputDeviceNames(), context->getOutputDeviceName(),
                                hostedInPlugin);
        } else if (element->hasTagName("audiodeviceinput")) {
            if (context)
                applyDeviceName(*element, context->getInputDeviceNames(), context->getInputDeviceName(),
                                hostedInPlugin);
        } else if (element->hasTagName("checkforupdateatstart")) {
            // On when the first non-blank character is 1, t or y (either case), and when the value is missing.
            checkForUpdateAtStart = element->getBoolAttribute("value", true);
        }
    }
}

void RaveloxPreferences::write(juce::XmlElement& root, QvContext* context) const {
    const juce::String output = context ? toJuce(context->getOutputDeviceName()) : juce::String();
    const juce::String input = context ? toJuce(context->getInputDeviceName()) : juce::String();
    root.createNewChildElement("audiodeviceoutput")->setAttribute("value", output);
    root.createNewChildElement("audiodeviceinput")->setAttribute("value", input);
    root.createNewChildElement("checkforupdateatstart")->setAttribute("value", checkForUpdateAtStart ? "1" : "0");
}

juce::String RaveloxPreferences::documentText(QvContext* context) const {
    juce::XmlElement root("ravelox");
    root.createNewChildElement("mru")->setAttribute("list", recentFiles.toString());
    write(root, context);
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\n";
    const std::string text = root.toString(format).toStdString();
    return juce::String::fromUTF8(referencesToUtf8(text).c_str());
}

bool RaveloxPreferences::save(QvContext* context) const {
    const juce::File target = file == juce::File() ? primaryFile() : file;
    const juce::File folder = target.getParentDirectory();
    if (!folder.isDirectory() && !folder.createDirectory()) return false;
    const juce::String text = documentText(context);
    return qvReplaceFile(target.getFullPathName().toRawUTF8(), text.toRawUTF8(), text.getNumBytesAsUTF8()) == 0;
}
