#pragma once
// The table of file kinds the system encodes, decodes and plays through the MIDI layer.

#include <cstdint>

class QvString;

struct CodecEntry {
    CodecEntry* next;
    char name[256];  // extension without the dot
    int32_t number;  // MIDI-layer kinds only; kept, not read
};

struct CodecList {
    CodecEntry* head;
    CodecEntry* tail;
};

class Codecs {
public:
    Codecs();
    virtual ~Codecs();
    Codecs(const Codecs&) = delete;
    Codecs& operator=(const Codecs&) = delete;

    // 1 when the extension (without dot) is a MIDI-layer kind, ignoring case; else 0.
    int isMidiFileKind(const char* extension) const;
    // Appends "*.<ext>" for every decoder and then every MIDI-layer kind, ';' between them.
    void buildFileFilter(QvString& text) const;
    // Whether a decoder reads files of that extension (without dot), ignoring case.
    bool isAudioFileKind(const char* extension) const;

    // Registration; a name equal to one in the list (ignoring case) is not added again.
    void addEncoder(const char* name) { add(encoders, name, 0); }
    void addDecoder(const char* name) { add(decoders, name, 0); }
    void addMidiKind(const char* name, int32_t number) { add(midiKinds, name, number); }
    void addFeedbackKind(const char* name) { add(feedbackKinds, name, 0); }

    // In this order; the two unnamed lists stay empty.
    CodecList encoders{};
    CodecList decoders{};
    CodecList reserved1{};
    CodecList reserved2{};
    CodecList midiKinds{};
    CodecList feedbackKinds{};

private:
    static void add(CodecList& list, const char* name, int32_t number);
    static void clear(CodecList& list);
};
