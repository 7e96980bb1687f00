#pragma once
// Names, lengths and side files of recordings: the microphone and mix recordings go into the
// recordings folder below Documents under a name made of the settings' preface, the mix's name,
// the length in bars and a time stamp; a microphone recording gets a small XML side file with its
// path (and, for one recorded into a cell, the tempo and root) beside it.

#include <cstdint>
#include <string>

class QvContext;

constexpr const char* kDefaultRecordingsFolder = "quorvane/ravelox/recordings";

// The file type in lower case, A-Z only ("WAV" gives "wav").
std::string recordingExtension(const char* primaryFormat);
// Into a cell: "folder/prefacemix_<bars>b_stamp.ext"; otherwise "folder/prefacestamp.ext".
std::string micRecordingPath(const char* folder, const char* preface, bool intoCell, const char* mixName, int bars,
                             const char* stamp, const char* ext);
// "folder/prefacemix_<bars>b_stamp.ext".
std::string mixRecordingPath(const char* folder, const char* preface, const char* mixName, int bars,
                             const char* stamp, const char* ext);
// The local time as the stamp of a recording's name.
std::string recordingStamp();
// The absolute path itself when no file is there; else the first of "base_2.ext", "base_3.ext",
// ... that is free, so that two recordings started within one second never share a file.
std::string freeRecordingPath(const char* absolutePath);
// Frames of the latency: rate x milliseconds x 0.001, truncated.
int latencyFrames(int rate, int milliseconds);
// The side file of a recording: its path up to the last '.' of the file name, then "_ravelox.xml";
// empty when the file name has no '.'.
std::string recordingMetaPath(const char* absolutePath);
// Writes the side file with the path as built (relative to Documents) and, when asked, the tempo
// and root; the texts are XML-escaped. False when there is no side-file name or it cannot be written.
bool writeRecordingMeta(QvContext* context, const char* absolutePath, const char* builtPath, bool withTempoAndRoot,
                        int tempo, const char* root);
