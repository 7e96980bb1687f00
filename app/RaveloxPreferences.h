#pragma once
// The shell's own settings kept between runs: the chosen output and input device names, whether to check for
// an update at start, and the recently opened files. They live in a small XML file in the user's
// application-data folder, read once while the main window is built and written once when it goes. The
// mixer keeps its own settings elsewhere.
//
//     <?xml version="1.0" encoding="UTF-8"?>
//
//     <ravelox>
//       <mru list="/home/me/a.ravelox&#10;/home/me/b.ravelox"/>
//       <audiodeviceoutput value="Wave Out"/>
//       <audiodeviceinput value="Wave In"/>
//       <checkforupdateatstart value="1"/>
//     </ravelox>
//
// Names are written as UTF-8 as they stand. The reader takes the elements in any order, the last of a kind
// winning, and ignores other elements and the root's name.

#include <juce_gui_basics/juce_gui_basics.h>

class QvContext;

// The recently opened files: full paths, newest first, at most ten.
class RaveloxRecentFiles {
public:
    static constexpr int kMaxFiles = 10;

    // The lines of the text, blank ones skipped, the first ten kept.
    void restoreFromString(const juce::String& text);
    // The paths, one a line, joined by a line feed.
    juce::String toString() const { return files.joinIntoString("\n"); }
    void removeNonExistentFiles();
    const juce::StringArray& getFiles() const { return files; }

private:
    juce::StringArray files;
};

class RaveloxPreferences {
public:
    // Where the file is written: <application data>/ravelox/ravelox.dat.
    static juce::File primaryFile();
    // Read only, when the first does not exist: <application data>/data/ravelox.dat.
    static juce::File fallbackFile();

    // Reads the first file, else the fallback; a missing, unreadable or malformed file keeps the defaults.
    // Recent files that no longer exist are dropped. Stored device names replace the context's current ones
    // when they are in its name lists, or always when the window is hosted in a plug-in.
    void load(QvContext* context, bool hostedInPlugin);
    // Applies the setting elements of a document, in document order.
    void apply(const juce::XmlElement& root, QvContext* context, bool hostedInPlugin);
    // Appends the device and update-check elements.
    void write(juce::XmlElement& root, QvContext* context) const;
    // The whole document.
    juce::String documentText(QvContext* context) const;
    // Replaces the file at the first location by the document (qvReplaceFile), so that a failed write leaves
    // the previous file. False when it could not be written.
    bool save(QvContext* context) const;

    bool checkForUpdateAtStart = true;
    RaveloxRecentFiles recentFiles;
    // Always the first location once load ran.
    juce::File file;
};
