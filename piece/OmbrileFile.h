#pragma once
// The piece document: a fixed, table-driven model of one object per object type, named instances per object, one
// parameter per table row of the type, and one or more values (as text) per parameter. Everything the composer
// needs is read from these texts; while the document plays, each rule, piece and voice instance owns the runtime
// object bound to it and every value change is pushed into that object through its row's apply callback.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/QvElementList.h"
#include "base/QvString.h"
#include "ui/QvUndoManager.h"

class QvContext;
class QssContext;
class PlayingFile;
class ObRuntimeClass;
class Ombrile_File;
class Ombrile_File_Object;
class Ombrile_File_ObjectInstance;
class Ombrile_File_Parameter;
class Ombrile_File_ParameterInstance;
struct PieceParameterDefinition;  // a row of pieceParameterTable (composer/PieceParameterTable.h)

// ---- Object types ----

struct PieceObjectTypeRow {
    int typeId;
    const char* name;         // display name; the tab-text form and scripts use it
    const char* elementName;  // XML element; its first letter gives the JSON key
    const char* legacyName;   // the name older files use
};
// Seven rows, File to Voice, then a row whose name is null.
extern const PieceObjectTypeRow pieceObjectTypeTable[8];
const PieceObjectTypeRow* pieceObjectTypeRow(int typeId);

enum : int {
    kPieceTypeFile = 1,
    kPieceTypeFrequencyJumpRule = 2,
    kPieceTypeHarmonyRule = 3,
    kPieceTypeRhythmRule = 4,
    kPieceTypeScaleRule = 5,
    kPieceTypePiece = 6,
    kPieceTypeVoice = 7,
};

// The name of the hidden override rules: "F", "R", 0x01. The file forms skip instances of this name.
inline constexpr const char kOmbrileOverrideRuleName[] = "FR\x01";

// What one load may add to a document. Every instance carries a parameter per table row, so a few bytes of JSON
// or of a well-compressed zip make tens of kilobytes of document: these bounds keep a hostile piece from
// exhausting memory, far above any real piece (which has tens of voices and a handful of alternatives). A load
// that reaches either of them fails; what was read before stays.
inline constexpr int kPieceLoadMaxInstancesPerObject = 1024;
inline constexpr int kPieceLoadMaxValues = 262144;

// Run-time ids shared by documents, composers and voices: 1 for the first call, then 2, ... Safe from any thread.
int nextDocumentId();

// Blank-separated decimal fractions into count 8.24 weights (negatives become 0); when the largest is above 1.0
// or lies in the band of the old .127 presets, all are scaled so that it becomes 1.0.
void parseRuleValues(const char* text, int32_t* values, int count);
// Decimal text to a double in the C locale whatever the process locale; *end (when given) after the number.
double pieceParseDecimal(const char* text, const char** end);
// An envelope text ("0-49%=64 50-100%=127") into kPieceEnvelopePoints points (percent 0..100, 16.16).
inline constexpr int kPieceEnvelopePoints = 101;
void parsePieceEnvelope(const char* text, int32_t* points);

// ---- Hooks to the playing side (the runtime, playing file and composer are another layer's) ----

struct OmbrilePlayingHooks {
    // A new playing file for the document, started; null when it cannot be made.
    PlayingFile* (*startPlayingFile)(Ombrile_File* document) = nullptr;
    // Stops and deletes it.
    void (*stopPlayingFile)(PlayingFile* file) = nullptr;
    // Makes the runtime object of a completed instance and binds it (instance->setRuntimeObject).
    void (*addRuntimeObject)(PlayingFile* file, Ombrile_File_ObjectInstance* instance) = nullptr;
    // Takes the runtime object out of the composer's lists without deleting it and rebinds references to it.
    void (*removeRuntimeObject)(PlayingFile* file, Ombrile_File_ObjectInstance* instance) = nullptr;
    void (*deleteRuntimeObject)(ObRuntimeClass* object) = nullptr;
    // Asks the composer for a new piece length and gap.
    void (*computeLength)(PlayingFile* file) = nullptr;
};
void setOmbrilePlayingHooks(const OmbrilePlayingHooks& hooks);
const OmbrilePlayingHooks& getOmbrilePlayingHooks();

// The sound-system lock lives in a layer above this one; it installs its lock and unlock here.
using OmbrileSoundLockFn = void (*)(QssContext* context);
void setOmbrileSoundLockHooks(OmbrileSoundLockFn lock, OmbrileSoundLockFn unlock);

// ---- Editor notifications ----

class IOmbrileUndoManagerChangeListener {
public:
    virtual ~IOmbrileUndoManagerChangeListener() = default;
    // A value was changed by undo or redo.
    virtual void changed(Ombrile_File_ParameterInstance* value) = 0;
};

// ---- The model ----

// The value and parameter classes live inside their parameter and instance rather than in element lists, and
// nothing derives from them: they carry no virtual table.
class Ombrile_File_ParameterInstance final {
public:
    static constexpr int kMaxNumbers = 12;
    static constexpr int kEnvelopePoints = kPieceEnvelopePoints;

    Ombrile_File_ParameterInstance(Ombrile_File_Parameter* parameter, const char* text);
    // The value the row's default text makes, without comparing or reading that text again.
    explicit Ombrile_File_ParameterInstance(Ombrile_File_Parameter* parameter);
    ~Ombrile_File_ParameterInstance();
    Ombrile_File_ParameterInstance(const Ombrile_File_ParameterInstance&) = delete;
    Ombrile_File_ParameterInstance& operator=(const Ombrile_File_ParameterInstance&) = delete;

    // Stores the text (the row's default itself when equal ignoring case), parses weights and envelope, and
    // applies the value to a bound runtime object. Always true; the mode is not used.
    bool setValue(const char* text, int mode = 0);
    // Without a buffer the stored text. With a buffer (1000 bytes) kinds 9 and 10 write their numbers or envelope
    // into it and return it; other kinds return the stored text.
    const char* formatValue(char* buffer = nullptr, size_t bufferSize = 1000) const;
    // Kinds 9 and 10 whose numbers or envelope are still those of the row's default: what formatValue would
    // write, without writing it (the writers meet this for nearly every such value). Null otherwise.
    const char* formattedDefault() const;
    const char* getText() const { return text; }
    bool hasOwnCopy() const { return ownCopy != nullptr; }
    // Holds its row's default text and is written from its text (every kind but 9 and 10): what the writers
    // write of it is the row's default, whatever document it stands in.
    bool writesRowDefault() const;

    // Envelope point at percent 0..100 (16.16 over 65536); 0 without an envelope or outside the range.
    double envelopeValueAt(int index) const;
    void setEnvelopeValueAt(int index, double value);
    bool hasEnvelope() const { return envelope != nullptr; }
    const int32_t* getEnvelope() const { return envelope; }

    // Rule weight (8.24 over 2^24) below the number count, else 0.
    double numberAt(int index) const;
    void setNumberAt(int index, double value);
    int getNumberCount() const { return numberCount; }
    const int32_t* getNumbers() const { return numbers; }

    // The short name of the row when it has one, else its name.
    const char* getName() const;
    Ombrile_File* getDocument() const;
    Ombrile_File_Parameter* getParameter() const { return parameter; }
    const PieceParameterDefinition* getDefinition() const;

private:
    // The numbers of a row that carries them, all 0.
    void allocateNumbers();
    // Reads the numbers and envelope from the text; from the copy read once when it is the row's default.
    void readNumbers(const PieceParameterDefinition* def, bool defaultText);
    // Pushes the value into the runtime object bound to its instance, when there is one.
    void applyToRuntimeObject(const PieceParameterDefinition* def);

    Ombrile_File_Parameter* parameter;
    const char* text = "";
    char* ownCopy = nullptr;
    int numberCount = 0;
    // Only the rule rows carry numbers, and only the envelope rows points: each is allocated for those rows
    // alone (an instance holds one value per row, and most rows have neither), and neither ever moves, since
    // the players read them in place.
    int32_t* numbers = nullptr;
    int32_t* envelope = nullptr;
};

class Ombrile_File_Parameter final {
public:
    Ombrile_File_Parameter(Ombrile_File_ObjectInstance* instance, const PieceParameterDefinition* definition);
    ~Ombrile_File_Parameter();
    Ombrile_File_Parameter(const Ombrile_File_Parameter&) = delete;
    Ombrile_File_Parameter& operator=(const Ombrile_File_Parameter&) = delete;

    Ombrile_File_ParameterInstance* firstValue() const {
        return first ? const_cast<Ombrile_File_ParameterInstance*>(&*first) : nullptr;
    }
    // The value at a 0-based position in the order they were added; null outside.
    Ombrile_File_ParameterInstance* valueAt(int index) const;
    int valueCount() const { return first ? 1 + (alternatives ? static_cast<int>(alternatives->size()) : 0) : 0; }
    // Appends a new value made from the text; null when the load budget refuses it.
    Ombrile_File_ParameterInstance* addValue(const char* text);
    // addValue of the row's default text.
    Ombrile_File_ParameterInstance* addDefaultValue();
    // Deletes every value but the first.
    void dropAlternatives() { alternatives.reset(); }
    int getId() const;
    const PieceParameterDefinition* getDefinition() const { return definition; }
    Ombrile_File_ObjectInstance* getInstance() const { return instance; }

private:
    template <typename... Text>
    Ombrile_File_ParameterInstance* append(Text... text);

    const PieceParameterDefinition* definition;
    Ombrile_File_ObjectInstance* instance;
    // Nearly every parameter holds one value for its whole life, so that one lives inside the parameter; only
    // the alternatives a file gives are allocated apart, list and all. Values never move once made: editors,
    // undo actions and reference look-ups keep pointers to them.
    std::optional<Ombrile_File_ParameterInstance> first;
    using Alternatives = std::vector<std::unique_ptr<Ombrile_File_ParameterInstance>>;
    std::unique_ptr<Alternatives> alternatives;
};

class Ombrile_File_ObjectInstance {
public:
    // Mode 0 of rename: only stores the name (types 1 and 6 take their legacy name).
    Ombrile_File_ObjectInstance(Ombrile_File_Object* object, const char* name);
    virtual ~Ombrile_File_ObjectInstance();
    Ombrile_File_ObjectInstance(const Ombrile_File_ObjectInstance&) = delete;
    Ombrile_File_ObjectInstance& operator=(const Ombrile_File_ObjectInstance&) = delete;

    // Modes 1 and 2 refuse an empty name, "?" or a name any instance of the object has (itself included); mode 1
    // also renames the references to a rule or voice. False when refused.
    bool rename(const char* name, int mode);
    const char* getName() const { return name.c_str(); }

    Ombrile_File_Parameter* parameterByName(const char* fullName) const;  // ignoring case
    Ombrile_File_Parameter* parameterById(int id) const;
    Ombrile_File_ParameterInstance* parameterInstanceByName(const char* fullName) const;
    Ombrile_File_ParameterInstance* parameterInstanceById(int id) const;
    // Gives each parameter without a value its default and folds alternatives into start-script lines.
    void completeParameters();

    Ombrile_File* getDocument() const;
    Ombrile_File_Object* getObject() const { return object; }
    int getObjectType() const;
    // One parameter per table row of the type, in table order.
    int parameterCount() const { return parameterTotal; }
    Ombrile_File_Parameter* parameterAt(int index) const {
        return index >= 0 && index < parameterTotal ? &parameterArray[index] : nullptr;
    }
    // All of them, for walks.
    std::span<Ombrile_File_Parameter> parameters() const {
        return std::span<Ombrile_File_Parameter>(parameterArray, static_cast<size_t>(parameterTotal));
    }

    ObRuntimeClass* getRuntimeObject() const { return runtimeObject; }
    // The playing side binds and unbinds; the instance deletes a bound object when it goes.
    void setRuntimeObject(ObRuntimeClass* object) { runtimeObject = object; }
    // Takes the runtime object out of a playing composer and deletes it.
    void detachRuntimeObject();

private:
    void generateAlternativeScript(Ombrile_File_Parameter* parameter);

    QvString name;
    Ombrile_File_Object* object;
    // Made together with the instance and never added to or taken from: one block rather than one per row.
    Ombrile_File_Parameter* parameterArray = nullptr;
    int parameterTotal = 0;
    ObRuntimeClass* runtimeObject = nullptr;
};

class Ombrile_File_Object {
public:
    Ombrile_File_Object(Ombrile_File* document, const PieceObjectTypeRow* typeRow);
    virtual ~Ombrile_File_Object();
    Ombrile_File_Object(const Ombrile_File_Object&) = delete;
    Ombrile_File_Object& operator=(const Ombrile_File_Object&) = delete;

    Ombrile_File_ObjectInstance* instanceByName(const char* name) const;  // ignoring case
    Ombrile_File_ObjectInstance* instanceAt(int oneBasedIndex) const;
    int indexOfInstance(const char* name) const;  // exact; -1 when none
    int instanceCount() const { return instances.count(); }
    // True when an instance other than the hidden override rules is there: the file forms write no other.
    bool hasWrittenInstance() const;
    bool isNameUnique(const char* name) const;
    // Appends " n" with the first n (from the count of names beginning with the text, plus 1) that is free.
    void makeUniqueName(QvString& name) const;
    // Makes an instance (a taken name, or any name when forceUnique, gets a number), inserts it after `after`
    // (at the end when none), and with complete settles its values and binds it when playing.
    Ombrile_File_ObjectInstance* addInstance(const char* name, bool forceUnique, bool complete,
                                             Ombrile_File_ObjectInstance* after);
    Ombrile_File_ObjectInstance* findOrAddInstance(const char* name, bool create);
    void completeInstances();
    // Unlinks the instance from the list (it is not deleted). True when it was there.
    bool unlinkInstance(Ombrile_File_ObjectInstance* instance) { return instances.remove(instance); }

    int getType() const { return typeRow->typeId; }
    const PieceObjectTypeRow* getTypeRow() const { return typeRow; }
    Ombrile_File* getDocument() const { return document; }
    TQvElementList<Ombrile_File_ObjectInstance>& getInstances() { return instances; }

private:
    TQvElementList<Ombrile_File_ObjectInstance> instances;
    const PieceObjectTypeRow* typeRow;
    Ombrile_File* document;
};

class Ombrile_File {
public:
    // Builds and loads the document from data in any form the loader detects; null, empty or 3 bytes or fewer
    // give the default piece. The document is complete afterwards even when loading failed.
    Ombrile_File(QvContext* context, const void* data, int length);
    virtual ~Ombrile_File();
    Ombrile_File(const Ombrile_File&) = delete;
    Ombrile_File& operator=(const Ombrile_File&) = delete;

    bool isOk() const { return loadResult == 0; }
    int getLoadResult() const { return loadResult; }
    int getId() const { return id; }
    QvContext* getContext() const { return context; }
    int64_t getTimeBase() const { return timeBase; }

    Ombrile_File_Object* objectByType(int type) const;
    // Type name or legacy name, exact.
    Ombrile_File_Object* findObject(const char* name) const;
    int indexOfInstance(int type, const char* name) const;
    Ombrile_File_ObjectInstance* findOrAddInstance(int type, const char* name, bool create);
    void deleteInstance(Ombrile_File_ObjectInstance* instance);
    void completeObjects();
    TQvElementList<Ombrile_File_Object>& getObjects() { return objects; }

    // ---- Playing ----
    void startPlaying();
    void stopPlaying();
    bool isPlaying() const { return playingFile != nullptr; }
    PlayingFile* getPlayingFile() const { return playingFile; }
    void lockSoundSystem();
    void unlockSoundSystem();
    void redrawPieceLength();

    // ---- Edits with undo ----
    // Structural edits empty the undo history: its actions point at values these edits may delete.
    Ombrile_File_ObjectInstance* addNewInstance(Ombrile_File_Object* object, const char* baseName,
                                                Ombrile_File_ObjectInstance* after);
    bool renameInstance(Ombrile_File_ObjectInstance* instance, const char* name);
    void removeInstance(Ombrile_File_ObjectInstance* instance);
    // Mode 2 sets the value directly; any other mode records an undoable edit "Set <display name>".
    bool setValueUndoable(Ombrile_File_ParameterInstance* value, const char* text, int mode);
    bool setEnvelopeValueUndoable(Ombrile_File_ParameterInstance* value, int index, double newValue);
    bool canUndo() const { return undoManager.canUndo(); }
    bool canRedo() const { return undoManager.canRedo(); }
    bool undo() { return undoManager.undo(); }
    bool redo() { return undoManager.redo(); }
    QvUndoManager& getUndoManager() { return undoManager; }
    void setUndoListener(IOmbrileUndoManagerChangeListener* listener) { changeListener = listener; }
    IOmbrileUndoManagerChangeListener* getUndoListener() const { return changeListener; }
    // Tells the editor of a value changed by undo or redo.
    void notifyChanged(Ombrile_File_ParameterInstance* value);

    // ---- Rule overrides forced by the mixer ----
    void setHarmonyRuleOverride(bool on, const char* valueText);
    void setScaleRuleOverride(bool on, const char* valueText);

    // ---- Play settings, kept for the playing side ----
    bool started = false;
    bool listeningInput = false;
    int64_t mixerStart = 0;
    bool harmonizeWithOthers = true;
    bool othersHarmonizeWithMe = true;
    int pitchOffset = 0;
    int rootChoice = 0;
    bool scaleOverrideLock = false;
    bool scaleOverride = false;
    bool harmonyOverride = false;

    // ---- Load budget (see kPieceLoadMaxInstancesPerObject) ----
    bool isLoading() const { return loading; }
    // While loading: counts a value the readers add; false (and the load fails) once the budget is spent.
    bool admitLoadedValue();
    // While loading: false (and the load fails) when the object already holds the most instances a load may give.
    bool admitLoadedInstance(const Ombrile_File_Object* object);

    // ---- Completion state ----
    bool scriptsGenerated = false;
    QvString pieceStartScript;

    // Scratch line of the tab-text reader.
    QvString lineBuffer;

private:
    void applyOverride(bool on, const char* valueText, int ruleType, int valueParameterId, int voiceParameterId,
                       bool& switchField);
    void finishGeneratedScripts();

    QvContext* context;
    int id;
    QvUndoManager undoManager;
    IOmbrileUndoManagerChangeListener* changeListener = nullptr;
    int loadResult = 0;
    bool loading = false;
    bool loadBudgetExceeded = false;
    int loadedValues = 0;
    int64_t timeBase = 960;
    PlayingFile* playingFile = nullptr;
    TQvElementList<Ombrile_File_Object> objects;
};
