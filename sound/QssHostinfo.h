#pragma once
// The host information unit: where the user's media folders are and how virtual device paths map
// to host paths. The application makes one at start-up and asks it, by numbered item, for folder
// paths and host properties. By default the documents folder is the user's Documents folder; a
// small file "quorvane/ravelox/hostinfo.xml", read through the virtual file system, can replace the
// folders:
//   <hostinfo debug="2"></hostinfo>
//   <media documents="D:/Docs" music="D:/Docs/Music" videos=".." photos=".." sounds=".."
//          ringtones=".." recordings=".."></media>
// Elements count only with their end tag. Each folder holds at most kTextSize - 1 bytes; a longer
// value is refused and leaves the field as it was.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/QvBase.h"

class QvContext;

constexpr const char* kHostinfoPath = "quorvane/ravelox/hostinfo.xml";

// The record open takes (16 bytes).
struct QssHostinfoOpenRecord {
    int32_t size = 16;
    int32_t reserved = 0;
    QvContext* context = nullptr;  // reads the file
};
static_assert(sizeof(QssHostinfoOpenRecord) == 16);

class QssAppLibHostinfo : public QvBase {
public:
    static constexpr int kTextSize = 255;
    // Items of getValue.
    enum Item : int {
        kDocumentsFromFile = 1,
        kImagesRelative = 3,
        kVideosRelative = 4,
        kDocuments = 6,
        kImages = 7,
        kVideos = 8,
        kDebugLevel = 9,
        kMusicRelative = 11,
        kMusic = 12,
        kSounds = 15,
        kRingtones = 16,
        kRecordings = 17,
        kApplicationFolder = 19,
        kPathsFromFile = 20,
    };

    QssAppLibHostinfo() = default;
    const char* getName() const override { return "QssAppLibHostinfo"; }

    using QvBase::init;
    // Keeps the record's context, QvBase::init, then sets up the folders. False when init fails.
    virtual bool open(const QssHostinfoOpenRecord* record);
    // A text item is copied into the buffer (at least kTextSize bytes) and answers 0; a number item
    // answers the number; an unknown item answers 0 and leaves the buffer alone.
    virtual int getValue(int item, char* buffer);
    virtual void idle() {}
    virtual int reserved() { return 0; }
    // -996: no capability is offered.
    virtual int capabilityStatus() { return -996; }
    // Equal ignoring case once a leading "/" and a "device/volume/", "device/hostfs/" or
    // "device/hostfsroot/" prefix are dropped from both.
    virtual bool pathsEqual(const char* a, const char* b);
    // The host path of a virtual device path into out (outSize bytes, cut to fit): a drive path
    // ("C:/...") as it is, anything else after a "/". 0, or -1 without out.
    virtual int mapPath(const char* virtualPath, char* out, size_t outSize);
    std::string mapPath(const char* virtualPath);

    // Takes the folders from the text of a hostinfo.xml (size bytes, NUL after them not needed).
    void applyHostinfoText(const char* text, int size);

    int debugLevel() const { return debug; }
    bool pathsFromFile() const { return fromFile != 0; }

private:
    void setUpFolders();
    // Copies an attribute of the media element into the field; false when absent or too long.
    bool readMedia(const char* text, int length, const char* attribute, char* field);
    // The part of a full path below the documents folder, or the whole path outside it.
    void relativeOf(const char* full, char* relative);

    QvContext* context = nullptr;
    int32_t platformKind = 0;
    int32_t debug = 0;
    char documentsFromFile[kTextSize] = {};
    char item0[kTextSize] = {};
    char item2[kTextSize] = {};
    char imagesRelative[kTextSize] = {};
    char videosRelative[kTextSize] = {};
    char musicRelative[kTextSize] = {};
    char applicationFolder[kTextSize] = {};
    char documents[kTextSize] = {};
    char images[kTextSize] = {};
    char videos[kTextSize] = {};
    char music[kTextSize] = {};
    char sounds[kTextSize] = {};
    char ringtones[kTextSize] = {};
    char recordings[kTextSize] = {};
    int32_t fromFile = 0;
};

// New unit opened with the context; null when it cannot be opened (the unit deleted).
QssAppLibHostinfo* createHostinfo(QvContext* context);
