#pragma once
// The few places where the base library talks to the operating system outside the file streams: clock,
// process, debug output, shell, clipboard, folder listing, the user's folders and file operations.
//
// Paths handed to these functions may use '/' or '\\' as separator. A relative path is taken relative to the
// user's Documents folder, like every relative path of the system. Content written on Windows may differ in
// letter case from the names a mix uses, so a lookup that fails on disk retries case-insensitively, one
// path component at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "base/QvByteOrder.h"
#include "base/QvString.h"
#include "dsp/FixedMath.h"  // fixedRatio24 and the other 8.24 helpers

class QvContext;
class QvFile;

// ---- Clock, process, debugger ----

// Milliseconds of the monotonic clock as a wrapping 32-bit count; compare times with unsigned arithmetic.
uint32_t qvGetTimeMs();
// Replaces the clock (tests install a fake one); null restores the monotonic clock.
using QvTimeSource = uint32_t (*)();
void qvSetTimeSource(QvTimeSource source);

int qvGetProcessId();

// Formats at most 10,000 bytes and hands them to the debug sink (standard error unless replaced).
void qvDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
using QvDebugSink = void (*)(const char* text);
void qvSetDebugSink(QvDebugSink sink);  // null restores standard error

// ---- Shell ----

// Starts a program with an argument vector (never through a shell); 0 when it was started, -1 otherwise.
// Tests replace it with a recorder; null restores the real launcher.
using QvLaunchHook = int (*)(const std::vector<std::string>& argv);
void qvSetLaunchHook(QvLaunchHook hook);
// Starts the program through the hook (or the real launcher): 0 when it was started, -1 otherwise.
int qvLaunch(const std::vector<std::string>& argv);

// Opens a file, folder or URL with the desktop's handler ("xdg-open"); failures are not reported.
void shellOpen(const char* file);
// Opens a URL or document: "mailto:" links through "xdg-email", everything else through "xdg-open".
// 0 when the handler was started, -1 when it could not be.
int openUrl(QvContext* context, const char* url);
inline int openUrl(const char* url) {
    return openUrl(nullptr, url);
}

// ---- Clipboard (UTF-8 texts) ----

// A new NUL-terminated block from qvMalloc (the caller frees it with qvFree) holding the clipboard's text,
// and its byte length; null and length 0 when the clipboard holds no text.
char* getClipboardText(int* length);
// 0 when the text is on the clipboard; -1 for a null or empty text (the clipboard is left as it was) or when
// the text cannot be stored.
int setClipboardText(const char* text);
// The system clipboard, where one is installed and a display exists; the in-process store otherwise.
struct QvClipboardBackend {
    // A new block from qvMalloc and its length, or null when the clipboard holds no text.
    char* (*get)(int* length) = nullptr;
    // 0 when the text was stored.
    int (*set)(const char* text) = nullptr;
};
void qvSetSystemClipboard(const QvClipboardBackend& backend);
// Installs the GUI library's clipboard (it needs the GUI library's message loop, so the application calls
// this once it runs one). Kept in a unit of its own so that programs without a GUI do not link it.
void qvInstallJuceClipboard();
// Forcing the in-process store keeps tests and headless runs away from the system clipboard.
void qvSetClipboardInProcess(bool force);

// ---- Folder listing ----

struct QvPlatformListEntry {
    QvPlatformListEntry* next = nullptr;
    std::string name;         // any length the file system allows
    uint8_t isDirectory = 0;  // 1 for a folder
};

// A listing of one disk folder: "." and ".." first made, then the folder's own entries; sorted so that files
// come before folders and names ascend ignoring ASCII case within each group.
struct QvPlatformList {
    std::string path;
    QvPlatformListEntry* entries = nullptr;
    int count = 0;
    QvPlatformListEntry* cursor = nullptr;
};

// Null when the folder cannot be listed or memory runs out.
QvPlatformList* platformListOpen(const char* path);
// The entry at the cursor, advancing it; null at the end.
QvPlatformListEntry* platformListNext(QvPlatformList* listing);
void platformListClose(QvPlatformList* listing);

// ---- Disk paths ----

// The path with '\\' turned into '/', relative paths joined to the Documents folder.
std::string qvNativeDiskPath(const char* path);
// The existing disk path that the text names: the text itself when it exists as written, else the match found
// case-insensitively one component at a time. False (and out = the native form) when nothing matches.
bool qvFindDiskPath(const char* path, std::string& out);

// ---- The user's folders ----

// Documents folder: $RAVELOX_DOCUMENTS when set, else the desktop's documents folder. No trailing '/'.
QvString qvDocumentsFolderPath();
// Application data: $XDG_CONFIG_HOME when set, else ~/.config.
QvString qvAppDataFolderPath();
// The folder of the running executable.
QvString qvProgramFolderPath();

QvFile getDocumentsFolder(QvContext* context);
void getDocumentsFolder(QvFile& file, QvContext* context);
QvFile getAppDataFolder(QvContext* context);
QvFile getProgramFolder(QvContext* context);
// The machine-wide application-data folder as the GUI library reports it.
QvString getCommonAppDataFolder();

// ---- File operations ----

// 0 when the path names a folder or a file already, or when the folder and every missing parent were
// created; otherwise the system's error number (a positive value).
int createDirectories(QvContext* context, const char* path);
// Removes an empty folder or deletes a file; 0 on success, -1 on failure.
int deleteFileOrFolder(QvContext* context, const char* path);
// Moves a file or folder; a file moves across file systems by copy and delete. An existing target is never
// replaced. 0 on success, -1 on failure (a failed copy leaves the source in place and no partial target).
int renameFile(QvContext* context, const char* from, const char* to);
// The local time as "%Y%m%d_%H%M%S", for the names of recordings.
void formatTimestamp(QvString& out);

// ---- Numeric and platform facts ----

bool qvIsLittleEndian();
float qvPowf(float base, float exponent);
