#pragma once
// The options file (Documents/"quorvane/ravelox/configuration/options.xml") and the fixed options of the
// build ("quorvane/ravelox/" + prefix + "fixedoptions.xml" in the virtual file system). Both are read with
// the attribute scanners, not an XML parser, and the options file is written with plain formatted lines.
//
// Start-up order: loadOptionsFile (keeps the text; takes fxeq and audiodev at once), the device limits,
// readFixedOptions, the master volume back to 127, readOptions (over the fixed values), and once the paks are
// scanned readKitRandOptions (which frees the kept text). Shutdown: writeOptions.
//
// What the settings drive outside the options record (the capture, the DLS default, the device block sizes,
// the master volume) is read from and stored into the record; the application hands it on.

#include <string>
#include <vector>

#include "base/QvString.h"
#include "mixer/RaveloxOptions.h"
#include "mixer/RaveloxPak.h"

class QvContext;

constexpr const char* kRaveloxOptionsPath = "quorvane/ravelox/configuration/options.xml";

// What the audio device offers: the highest rate above 8000 Hz in its list and that entry's channel count;
// 8000 and 0 when none is above 8000.
struct RaveloxDeviceLimits {
    int maxRate = 8000;
    int maxChannels = 0;
};

// The options file's text as written at shutdown.
void formatOptionsText(std::string& out, const RaveloxOptions& options, const std::vector<RaveloxPak>& paks);

// The steps of the options file over a text in memory.
void readEarlyOptionsText(const char* text, int length, RaveloxOptions& options);
void readOptionsText(const char* text, int length, RaveloxOptions& options, const RaveloxDeviceLimits& limits);
// baseFileName takes basefilename/value, or defaultBaseName when absent.
void readFixedOptionsText(const char* text, int length, RaveloxOptions& options, const RaveloxDeviceLimits& limits,
                          QvString& baseFileName, const char* defaultBaseName);
// The in-kit flags from the kitrand2 element (a pak it does not list is in kits); without the element the
// flags stay.
void readKitRandText(const char* text, int length, std::vector<RaveloxPak>& paks);

class RaveloxOptionsFile {
public:
    explicit RaveloxOptionsFile(QvContext* context) : context(context) {}

    // Writes the file beside itself and renames it over the old one, so a failed write keeps the previous
    // file. 0, or -999 when the file cannot be written.
    int writeOptions(const char* path, const RaveloxOptions& options, const std::vector<RaveloxPak>& paks);
    // Loads and keeps the documents file's text and applies fxeq and audiodev. -999 when missing or empty.
    int loadOptionsFile(const char* path, RaveloxOptions& options);
    // The fixed options from the virtual file system. -999 when it cannot be loaded or is empty.
    int readFixedOptions(const char* path, RaveloxOptions& options, const RaveloxDeviceLimits& limits,
                         QvString& baseFileName, const char* defaultBaseName);
    // -999 when no text is kept.
    int readOptions(RaveloxOptions& options, const RaveloxDeviceLimits& limits);
    // 0; the kept text is freed.
    int readKitRandOptions(std::vector<RaveloxPak>& paks);

    bool hasKeptText() const { return kept; }

private:
    QvContext* context;
    std::string text;
    bool kept = false;
};

class QssAppRavelox;

// The options steps of the application's start-up, before the pak scan: the documents file kept with its fxeq
// and audiodev taken (block sizes go to the sound-system context when it accepts them), the default channel
// count from the device, the fixed options (their base mix name into defaultBaseName), the master volume
// back to 127, then the documents file over the fixed values; the master volume and the DLS default are
// handed on. After the pak scan the caller runs file.readKitRandOptions on the application's paks.
void readStartupOptions(QssAppRavelox& app, RaveloxOptionsFile& file, const RaveloxDeviceLimits& limits,
                        QvString& defaultBaseName);
// Shutdown: the documents file from the application's settings, its paks' kit flags and the sound-system
// context's DLS default and block sizes.
int writeApplicationOptions(QssAppRavelox& app);
