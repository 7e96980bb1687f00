#pragma once
// The legacy piece model: a piece file holds seven objects (one per object type), each object its named
// instances, each instance one parameter per definition row of its type, each parameter its values.
// Lists own what they hold, so deleting the piece file deletes the whole tree.

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/QvString.h"
#include "legacy/ParameterDefinitions.h"
#include "legacy/UlvList.h"

struct ZEngine;
class Envelope;
class SSFile;
class SSFObject;
class SSFObjectInstance;
class SSFParameter;

// The highest level of the envelopes that parameter values hold.
constexpr int32_t kEnvelopeLevelMaximum = 127;

// Objects of the model made together, in one allocation: the parameters of an instance (or the
// definitions of an object) and the default values of an instance. Their list destroys them as it
// destroys any of its objects (deleteFromBlock), and the block, destroyed after the list, frees the
// memory: an object made here stays in its list and is never deleted on its own.
template <typename T> class SSFBlock {
public:
    SSFBlock() = default;
    ~SSFBlock() { ::operator delete(storage_); }
    SSFBlock(const SSFBlock&) = delete;
    SSFBlock& operator=(const SSFBlock&) = delete;

    // Room for n objects, before the first is made.
    void reserve(size_t n) {
        if (storage_ || n == 0 || n > SIZE_MAX / sizeof(T)) return;
        storage_ = ::operator new(n * sizeof(T), std::nothrow);
        if (storage_) capacity_ = n;
    }
    // An object in the block, or one of its own when the block is full.
    template <typename... Args> T* make(Args... args) {
        if (used_ == capacity_) return new T(args...);
        T* made = new (static_cast<T*>(storage_) + used_) T(args...);
        ++used_;
        made->inBlock_ = true;
        return made;
    }

private:
    void* storage_ = nullptr;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// The delete operation of lists of parameters and of values: an object that a block holds is only
// destroyed.
template <typename T> void deleteFromBlock(ZBaseObject* object) {
    auto* item = static_cast<T*>(object);
    if (item && item->inBlock_) item->~T();
    else delete item;
}

// One value of a parameter: its text, and for the number-list and envelope parameters the numbers or
// the envelope read from it.
class SSFParameterInstance : public ZBaseObject {
public:
    SSFParameterInstance(ZEngine* engine, SSFParameter* parameter, const char* text);
    ~SSFParameterInstance() override;

    // The current value text: number lists and envelopes are written from what they hold (mode 1 writes
    // an envelope whose levels are all equal as one number).
    const char* valueText(int mode);
    void setValueText(const char* text);
    // Appends without separator (the lines of a multi-line text).
    void appendText(const char* text);
    bool hasEnvelope() const { return envelope != nullptr; }
    const char* storedText() const { return text ? text : ""; }

    ZEngine* engine;
    SSFParameter* parameter;
    char* text = nullptr;
    int32_t capacity = 0;
    float* numbers = nullptr;
    int32_t numberCount = 0;
    Envelope* envelope = nullptr;

private:
    // Most values are short: their text stays in the value.
    static constexpr int32_t kInlineTextSize = 32;
    bool reserveText(size_t length);
    void readNumbers();
    char inlineText_[kInlineTextSize] = {};
    template <typename> friend class SSFBlock;
    template <typename T> friend void deleteFromBlock(ZBaseObject* object);
    bool inBlock_ = false;
};

class SSFParameter : public ZBaseObject {
public:
    SSFParameter(ZEngine* engine, SSFParameterDefinition* definition, SSFObjectInstance* instance);

    // A new value holding the default (a patch number becomes its name), at the back when atBack is 1,
    // else at the front.
    SSFParameterInstance* addInstance(int atBack);
    int fileNumber() const { return definition ? definition->fileNumber : 0; }

    ZEngine* engine;
    SSFParameterDefinition* definition;
    SSFObjectInstance* instance;
    int parameterId;
    // New values go to the front; readers walk from the back, meeting them in file order.
    UlvList values{deleteFromBlock<SSFParameterInstance>};
    SSFParameterInstance* currentText = nullptr;

private:
    friend class SSFile;
    template <typename> friend class SSFBlock;
    template <typename T> friend void deleteFromBlock(ZBaseObject* object);
    // addInstance, with the value made in `block`.
    SSFParameterInstance* addInstance(int atBack, SSFBlock<SSFParameterInstance>* block);
    bool inBlock_ = false;
};

class SSFObjectInstance : public ZBaseObject {
public:
    static constexpr int kNameSize = 260;  // 259 characters and the terminator

    SSFObjectInstance(ZEngine* engine, SSFObject* object, const char* name);

    SSFParameter* findParameter(int parameterId);
    // The last parameter whose definition has the text-form number; null when none has.
    SSFParameter* findTextFormParameter(int textFormNumber);

    ZEngine* engine;
    SSFObject* object;

private:
    // Before the list, so that they outlive the parameters and values the list destroys.
    SSFBlock<SSFParameterInstance> valueBlock_;
    SSFBlock<SSFParameter> parameterBlock_;

public:
    UlvList parameters{deleteFromBlock<SSFParameter>};
    char name[kNameSize];

private:
    friend class SSFile;
    // The parameters by position when they are the rows of the object type in order (as the file
    // makes them); once the list has changed the look-ups walk it instead.
    const std::vector<SSFParameter*>* rowOrder() const;
    std::vector<SSFParameter*> byPosition_;
    uint32_t parametersVersion_ = 0;
};

class SSFObject : public ZBaseObject {
public:
    static constexpr int kNameSize = 255;  // 254 characters and the terminator

    SSFObject(ZEngine* engine, SSFile* file, int objectType, const char* name);

    SSFObjectInstance* findInstance(const char* name);
    // The wanted name when no instance has it, else prefix and the first free counter 1..999 (999 when
    // all are taken). out holds SSFObjectInstance::kNameSize bytes; longer names are cut to fit, and
    // the cut name is the one compared.
    void uniqueInstanceName(char* out, const char* wanted, const char* prefix);

    ZEngine* engine;
    SSFile* file;
    char name[kNameSize];
    int objectType;

private:
    // Before the list, so that it outlives the definitions the list destroys.
    SSFBlock<SSFParameter> definitionBlock_;

public:
    UlvList definitions{deleteFromBlock<SSFParameter>};
    UlvList instances{deleteEngineObject};

private:
    friend class SSFile;
    // Objects with many instances look names up in an index, kept while every change of the list is
    // an instance that SSFile::createObjectInstance added (instances are never renamed); after any
    // other change the index is made afresh.
    static constexpr int32_t kIndexFrom = 16;
    void instanceAdded(SSFObjectInstance* instance, bool atFront);
    bool indexHolds() const { return indexed_ && instances.changeCount() == indexVersion_; }
    std::unordered_map<std::string_view, SSFObjectInstance*> instancesByName_;
    bool indexed_ = false;
    uint32_t indexVersion_ = 0;
    // While the index holds: every counter below nextCounter_ makes a name in use with counterStem_.
    std::string counterStem_;
    int nextCounter_ = 1;
};

class SSFile : public ZBaseObject {
public:
    explicit SSFile(ZEngine* engine);

    SSFObject* findObject(int objectType);
    SSFObject* findObjectByName(const char* name);
    SSFObjectInstance* createObjectInstance(SSFObject* object, const char* name, bool withDefaults, bool atFront);
    // Every parameter with a default and no value gets the default.
    void fillDefaults();
    // The tab-separated account of the whole piece that the import writes to its log.
    QvString detailsText();

    // The line-based text form: 1 when read to its end, -1 when rejected (what was built stays).
    int readTextForm(int flags, const char* name, const char* data, int32_t size);
    // One line into buffer (room for `size` characters and the terminator): 1 with a line, 0 at the end
    // of the data, -1 for a rejected version line.
    int readTextLine(char* buffer, int size);
    int parseTextLine(char* line);
    void setRandomSeed(uint32_t seed);
    void stepGenerator();

    ZEngine* engine;
    UlvList objects{deleteEngineObject};

    // State of the text-form reader.
    const char* data = nullptr;
    int32_t dataSize = 0;
    int32_t readPosition = 0;
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int32_t lineCount = 0;
    int parserState = 0;
    SSFObject* currentObject = nullptr;
    SSFObjectInstance* currentInstance = nullptr;
    SSFParameter* currentParameter = nullptr;
    int32_t runningSum = 0;
    int32_t keyCounter = 0;
    uint32_t generatorState = 0;

private:
    int readVersionLine(char* buffer, int size);
    // The objects as the constructor made them, by type, while the list is unchanged.
    SSFObject* objectsByType_[kSSFObjectEnd] = {};
    uint32_t objectsVersion_ = 0;
};

// Splits the text of an object line (after its '0') in place into the object name, which takes as many
// words as the object type's name has, and the instance name after it.
void splitObjectLine(char* text, char** objectName, char** instanceName);

// 1 for the parameters that the details text and the import carry, 0 for the notes, copyright and
// active-time parameters that they leave out.
int isExportedParameter(int parameterId);
// The value's envelope as runs of equal levels, "0-49%=0 50-100%=127 " (each run ends with a blank);
// empty for a value without an envelope.
QvString envelopeRunsText(const SSFParameterInstance* value);
