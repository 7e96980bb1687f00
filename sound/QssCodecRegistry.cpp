#include "sound/QssCodecRegistry.h"

#include <cstring>

#include "base/QvBase.h"
#include "base/QvString.h"

Codecs::Codecs() {
    addEncoder("au");
    addEncoder("wav");
    addDecoder("au");
    addDecoder("wav");
    addDecoder("ogg");
    addMidiKind("ombrile", 2);
    addMidiKind("wembric", 3);
    addMidiKind("mod", 3);
    addMidiKind("mid", 1);
    addMidiKind("kar", 1);
    addFeedbackKind("feedback");
}

Codecs::~Codecs() {
    for (CodecList* list : {&encoders, &decoders, &reserved1, &reserved2, &midiKinds, &feedbackKinds}) clear(*list);
}

void Codecs::add(CodecList& list, const char* name, int32_t number) {
    if (!name) return;
    auto* entry = static_cast<CodecEntry*>(qvCalloc(1, sizeof(CodecEntry)));
    if (!entry) return;
    std::strncpy(entry->name, name, sizeof entry->name - 1);
    entry->number = number;
    for (CodecEntry* e = list.head; e; e = e->next) {
        if (compareTextNoCase(e->name, entry->name) == 0) {
            qvFree(entry);
            return;
        }
    }
    if (list.tail)
        list.tail->next = entry;
    else
        list.head = entry;
    list.tail = entry;
}

void Codecs::clear(CodecList& list) {
    for (CodecEntry* e = list.head; e;) {
        CodecEntry* next = e->next;
        qvFree(e);
        e = next;
    }
    list.head = list.tail = nullptr;
}

int Codecs::isMidiFileKind(const char* extension) const {
    if (!extension) return 0;
    for (const CodecEntry* e = midiKinds.head; e; e = e->next)
        if (compareTextNoCase(e->name, extension) == 0) return 1;
    return 0;
}

bool Codecs::isAudioFileKind(const char* extension) const {
    if (!extension) return false;
    for (const CodecEntry* e = decoders.head; e; e = e->next)
        if (compareTextNoCase(e->name, extension) == 0) return true;
    return false;
}

void Codecs::buildFileFilter(QvString& text) const {
    bool first = true;
    for (const CodecList* list : {&decoders, &midiKinds}) {
        for (const CodecEntry* e = list->head; e; e = e->next) {
            if (!first) text.append(";");
            text.append("*.");
            text.append(e->name);
            first = false;
        }
    }
}
