#pragma once
// An FX network runs a small graph of units as one unit: a single audio bus with taps. Audio
// units run in text order, each transforming the block in place; an audio junction listens to
// the bus after the nodes it names and, on its own turn, replaces the bus with the weighted sum.
// Controllers run first, on a one-value bus of their own, and their outputs, scaled per
// connection and summed per parameter, reach numbered parameters of later units through
// setParameter before those units run.
//
// The fxm text (read on a lower-cased copy, so names and values are case-insensitive):
//   <fxm>
//     <unit t="c/lfo" r="c" p="1028=309;"/>
//     <unit t="amplifier" p="1024=1.;" c="1#1028,1."/>
//   </fxm>
// Node 0 is the network's input; units are nodes 1, 2, ... in text order and may only name
// earlier nodes. t (or type) is the class path: "j" audio junction, "j/c" controller junction,
// "c/..." controller, anything else audio. p (or param) is the unit's parameter text. i (junctions
// only) lists "node,gain;..." and c lists controller connections "source#parameter,scale;...";
// gains and scales are 8.24 ("1." is exactly 1.0). Comments and <? ?> are skipped, other
// elements ignored.
//
// Everything the audio thread touches is built when the text is read: process allocates nothing.

#include <cstdint>
#include <vector>

#include "base/QvString.h"
#include "sound/QssFxP.h"

class QssFxMJ;
class QssFxMJC;

// Queries with a pointer-sized argument (records). The base's queryIndexed carries only an int,
// so units whose queries take records implement this too; callUnitInfo2 reaches either.
class IQssFxQuery {
public:
    virtual ~IQssFxQuery() = default;
    virtual intptr_t info2(int code, intptr_t argument) = 0;
};

// The unit's info2 when it has one, else its queryIndexed with the argument's low 32 bits.
// 0 for a null unit.
intptr_t callUnitInfo2(QssFxP* unit, int code, intptr_t argument);

// The records of the network's queries and edits. Each begins with its size in bytes as the
// caller built it; the network reads and writes no byte beyond that size, and a record too short
// for the fields an operation reads is refused with -999.

// info2 130.
struct QssFxMNodeInfo {
    int32_t size = static_cast<int32_t>(sizeof(QssFxMNodeInfo));
    int32_t node = 0;                 // in
    QssFxP* unit = nullptr;           // out, no reference added
    char* classPath = nullptr;        // out, a new copy the caller frees with qvFree; null for node 0
    char* parameterText = nullptr;    // out, a new copy (qvFree) or null
    int32_t controller = 0;           // out
    int32_t inputCount = 0;           // out: junction inputs
    int32_t controllerLinkCount = 0;  // out: controller connections into the node
    intptr_t parameterDescription = 0;  // out: the unit's info 5, 0 without a unit
};

// info2 131 (query: node, index -> source, gain) and setParameter 131 (edit: junction, index, gain).
struct QssFxMInputRecord {
    int32_t size = static_cast<int32_t>(sizeof(QssFxMInputRecord));
    int32_t node = 0;
    int32_t index = 0;
    int32_t source = 0;
    int32_t gain = 0;
    int32_t junction = 0;
};
static_assert(sizeof(QssFxMInputRecord) == 24);

// info2 132 (query: node, index -> source, parameter, scale) and setParameter 132 (edit: target,
// index, parameter, scale).
struct QssFxMLinkRecord {
    int32_t size = static_cast<int32_t>(sizeof(QssFxMLinkRecord));
    int32_t node = 0;
    int32_t index = 0;
    int32_t source = 0;
    int32_t parameter = 0;
    int32_t scale = 0;
    int32_t target = 0;
};
static_assert(sizeof(QssFxMLinkRecord) == 28);

// setParameter 133 (the node's unit gets setParameter(code, value)) and info2 133 (the node's
// unit answers info2(code, argument) when useInfo2 is 1, else info(code)).
struct QssFxMUnitRecord {
    int32_t size = static_cast<int32_t>(sizeof(QssFxMUnitRecord));
    int32_t node = 0;
    int32_t code = 0;
    intptr_t useInfo2 = 0;
    intptr_t value = 0;
    intptr_t argument = 0;
};

// One connection, shared by the lists of both of its ends so that an edit is seen by both.
struct QssFxMCtrlLink {
    int32_t index;      // position in the target's c list
    int32_t scale;      // 8.24
    int32_t source;     // controller node
    int32_t target;     // node whose parameter it drives
    int32_t parameter;  // as recorded (edits may change it)
    int32_t sumIndex;   // the target's parameter sum it feeds, fixed when the text was read
    int32_t* sum;       // that sum, resolved when the tables are built
};

struct QssFxMInputLink {
    int32_t index;  // position in the junction's i list
    int32_t gain;   // 8.24
    int32_t source;
    int32_t junction;
};

struct QssFxMParamSum {
    int32_t id;
    int32_t sum;  // 0 between blocks
};

struct QssFxMNode {
    char* classPath = nullptr;      // lower case, as read; null for node 0
    char* parameterText = nullptr;  // or null; replaced by editParameter
    QssFxP* unit = nullptr;         // owned; null for node 0 and when creation failed
    QssFxMJ* audioJunction = nullptr;     // the unit, when it is an audio junction
    QssFxMJC* controlJunction = nullptr;  // the unit, when it is a controller junction
    int32_t number = 0;
    int32_t controller = 0;
    int32_t junction = 0;
    std::vector<QssFxMParamSum> sums;
    std::vector<QssFxMCtrlLink*> linksOut;
    std::vector<QssFxMInputLink*> tapsOut;
    std::vector<QssFxMCtrlLink*> linksIn;
    std::vector<QssFxMInputLink*> inputs;
};

class QssFxM : public QssFxP, public IQssFxQuery {
public:
    enum Code : int {
        kInfoNodeCount = 128,
        kQueryNodeUnit = 129,
        kQueryNode = 130,
        kJunctionInput = 131,
        kControllerLink = 132,
        kUnitCall = 133,
        kQueryClassPath = 134,
        kNoteOn = 512,
        kNoteOff = 513,
    };

    QssFxM() = default;
    ~QssFxM() override;

    using QssFxP::init;
    // Reads the record's fxm text (data, dataLength > 0) and creates the units with the record's
    // sound-system context. False without text or when the text does not read.
    bool init(const QssFxPOpenRecord* record) override;
    // Keeps the format and configures every unit in text order. 0.
    int configure(const QssBlockFormat* format) override;
    // Controllers, then the audio units, in place. 0 when an audio unit ran, -1 otherwise (the
    // block is then unchanged).
    int process(int32_t* block, void* info) override;
    // 131, 132, 133: edits (records above), 0 or -999; 512, 513: one copy of the note record to
    // every unit (-999 without a record); any other code goes to every unit unchanged. 0.
    int setParameter(int id, intptr_t value) override;
    // 128: the node count (node 0 included); else the base.
    intptr_t info(int code) override;
    // 129 .. 134 with a pointer-sized argument (records above).
    intptr_t info2(int code, intptr_t argument) override;
    // The codes of info2 whose argument is a node number (129, 134); others -999.
    intptr_t queryIndexed(int code, int index) override;
    // The node's unit applies the text and the node keeps a copy of it: the unit's result, 0
    // without a unit, -999 for a bad node, -998 without memory for the copy.
    int editParameter(int node, const char* text) override;

    // Reads an fxm text: 0, -999 (malformed before any unit) or -998 (no memory for the copy).
    // Called by init.
    int readText(const char* text, int length);

    // The canonical text of the network as it stands (edits included): "<fxm>", one element per
    // unit with its attributes in the order t, r, p, i, c, then "</fxm>" and a line feed.
    QvString writeText() const;

    int nodeCount() const { return static_cast<int>(table.size()); }
    const QssFxMNode* node(int number) const;

protected:
    // Makes the unit of one node; the registry's createFxUnit. Result as createFxUnit's.
    virtual intptr_t createNodeUnit(const char* classPath, const QssFxPOpenRecord* record);

private:
    struct Parser;
    void freeAll();
    void buildTables();
    bool badNode(int number) const { return number < 0 || number >= nodeCount(); }
    QssFxMInputLink* findInput(int junction, int index) const;
    QssFxMCtrlLink* findLink(int target, int index) const;
    intptr_t queryNode(intptr_t argument);
    intptr_t queryInput(intptr_t argument);
    intptr_t queryLink(intptr_t argument);
    intptr_t queryUnit(intptr_t argument);
    int editInput(intptr_t value);
    int editLink(intptr_t value);
    int callUnit(intptr_t value);
    static void handSums(QssFxMNode* node);

    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    void* soundContext = nullptr;
    std::vector<QssFxMNode*> table;  // every node by number, owning, text order
    std::vector<QssFxMNode*> controllerOrder;
    std::vector<QssFxMNode*> audioOrder;
    std::vector<QssFxMNode*> audioJunctions;
    std::vector<QssFxMNode*> controlJunctions;
    std::vector<QssFxMCtrlLink*> ctrlLinks;   // owning
    std::vector<QssFxMInputLink*> inputLinks;  // owning
};
