#include "piece/LegacyImport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/QvFile.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "piece/OmbrileFile.h"

namespace {

std::mutex hooksMutex;
LegacyEngineHooks installedHooks;

constexpr int kVoiceTypeParameter = 69;

// Older files name the voice types in their own spelling.
const char* currentVoiceTypeName(const char* text) {
    static const struct {
        const char* old;
        const char* current;
    } kNames[] = {{"fixedpattern", "Fixed Pattern"}, {"ambient", "Ambient"}, {"Repeatbar", "Repeat Bar"},
                  {"rhythmic", "Rhythmic"},          {"follows", "Follows"}, {"listening", "Listening"}};
    for (const auto& n : kNames) {
        if (qvStricmp(text, n.old) == 0) return n.current;
    }
    return text;
}

Ombrile_File_Object* objectForLegacyName(Ombrile_File* document, const char* name) {
    if (!name) return nullptr;
    if (std::strcmp(name, "Frequency Jump Rule") == 0) return document->objectByType(kPieceTypeFrequencyJumpRule);
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        if (qvStricmp(row->name, name) == 0) return document->objectByType(row->typeId);
    }
    return nullptr;
}

void writeLog(Ombrile_File* document, const ILegacyPieceFile* file) {
    QvString text;
    file->pieceDetailsText(text);
    QvString folder = legacyImportLogFolder(document->getContext());
    QvFile folderFile(document->getContext(), folder);
    folderFile.createDirectories();
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return;
    QvString path = reserveLegacyImportLog(folder, local);
    if (path.isEmpty()) return;
    QvStream_WriteOnly_File* stream = createFileWriteStream(QvFile(document->getContext(), path), false);
    if (!stream) return;
    stream->write(text.c_str(), text.length());
    stream->close();
}

void copyInstance(Ombrile_File_Object* object, const ILegacyInstance* legacy) {
    Ombrile_File_ObjectInstance* instance =
        object->addInstance(legacy->name() ? legacy->name() : "", false, false, nullptr);
    if (!instance) return;
    int parameters = legacy->parameterCount();
    for (int p = 0; p < parameters; ++p) {
        const ILegacyParameter* legacyParameter = legacy->parameterAt(p);
        if (!legacyParameter || !isImportableLegacyParameter(legacyParameter->kindCode())) continue;
        Ombrile_File_Parameter* parameter = instance->parameterById(legacyParameter->parameterId());
        if (!parameter) continue;
        for (int v = legacyParameter->valueCount() - 1; v >= 0; --v) {
            const ILegacyParameterValue* value = legacyParameter->valueAt(v);
            if (!value) continue;
            const char* text = value->valueText(1);
            if (!text) continue;
            if (value->hasEnvelope()) {
                QvString envelope;
                value->envelopeString(envelope);
                parameter->addValue(envelope.c_str());
            } else if (parameter->getId() == kVoiceTypeParameter) {
                parameter->addValue(currentVoiceTypeName(text));
            } else {
                parameter->addValue(text);
            }
        }
    }
}

}  // namespace

void setLegacyEngineHooks(const LegacyEngineHooks& hooks) {
    std::lock_guard<std::mutex> guard(hooksMutex);
    installedHooks = hooks;
}

const LegacyEngineHooks& legacyEngineHooks() {
    return installedHooks;
}

bool isLegacyPieceText(const void* data, int length) {
    if (!data || length <= 0 || !installedHooks.isLegacyPieceText) return false;
    return installedHooks.isLegacyPieceText(data, length);
}

bool isImportableLegacyParameter(int kind) {
    if (kind >= 1 && kind <= 6) return false;
    if (kind >= 12 && kind <= 16) return false;
    if (kind >= 18 && kind <= 22) return false;
    if (kind >= 24 && kind <= 28) return false;
    if (kind >= 31 && kind <= 35) return false;
    if (kind >= 37 && kind <= 42) return false;
    return kind != 88 && kind != 89 && kind != 118;
}

QvString legacyImportLogFolder(QvContext* context) {
    QvFile folder = getDocumentsFolder(context);
    folder.appendPath("Zell UZD Import Logs");
    return folder.path();
}

QvString legacyImportLogName(const struct tm& t) {
    // The C locale's month names whatever the process locale: log names must not change with the desktop language.
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int month = t.tm_mon >= 0 && t.tm_mon < 12 ? t.tm_mon : 0;
    QvString name;
    name.format("UZD Import %02d-%s-%04d %02d-%02d-%02d.txt", t.tm_mday, kMonths[month], t.tm_year + 1900, t.tm_hour,
                t.tm_min, t.tm_sec);
    return name;
}

QvString reserveLegacyImportLog(const QvString& folder, const struct tm& localTime) {
    QvString base = legacyImportLogName(localTime);
    QvString stem = base.substring(0, base.length() - 4);  // without ".txt"
    for (int n = 1; n < 10000; ++n) {
        QvString path(folder);
        if (path.isNotEmpty() && !path.endsWithChar('/')) path.append("/");
        if (n == 1) {
            path.append(base);
        } else {
            path.append(stem);
            path.appendFormat(" %d.txt", n);
        }
        // Creating the file exclusively claims the name even against an import running at the same moment.
        std::string native = qvNativeDiskPath(path.c_str());
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) break;
    }
    return QvString();
}

int importUzdFile(Ombrile_File* document, const void* data, int length) {
    LegacyEngineHooks hooks;
    {
        std::lock_guard<std::mutex> guard(hooksMutex);
        hooks = installedHooks;
    }
    if (!document || !hooks.createEngine) return 0;
    ILegacyEngine* engine = hooks.createEngine(0);
    if (!engine) return 0;
    ILegacyPieceFile* file = engine->newFile();
    if (file) {
        if (engine->loadFile(file, 3, length, data) == 1) {
            writeLog(document, file);
            int objects = file->objectCount();
            for (int o = 0; o < objects; ++o) {
                const ILegacyObject* legacyObject = file->objectAt(o);
                if (!legacyObject) continue;
                Ombrile_File_Object* object = objectForLegacyName(document, legacyObject->name());
                if (!object || object->getType() == kPieceTypeFile) continue;
                int instances = legacyObject->instanceCount();
                for (int i = 0; i < instances; ++i) {
                    if (const ILegacyInstance* legacyInstance = legacyObject->instanceAt(i))
                        copyInstance(object, legacyInstance);
                }
            }
        }
        engine->deleteFile(file);
    }
    delete engine;
    return 0;
}
