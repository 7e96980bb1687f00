#pragma once
// What the network editor edits, without its dialog: the node list with the edits that keep every source
// number pointing at the same node as nodes come and go, and the unit types it offers, each known through a
// probe unit made once (whether it is a controller, its parameters, its display name).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/QvString.h"
#include "editors/FxmText.h"

class QssFxP;
struct QssFxParamInfoList;

struct FxmUnitType {
    QvString type;
    int32_t controller = 0;
    int32_t junction = 0;
    QssFxP* probe = nullptr;                       // released with the type
    const QssFxParamInfoList* parameters = nullptr;  // the probe's table, null without one
    QvString displayName;

    FxmUnitType() = default;
    FxmUnitType(const FxmUnitType&) = delete;
    FxmUnitType& operator=(const FxmUnitType&) = delete;
    ~FxmUnitType();

    // The ids (non-zero) and names (null when the entry has none) of the parameter table, in its order.
    std::vector<std::pair<int32_t, const char*>> parameterRows() const;
};

// Knob positions 0 to 4000 stand for -2.0 to +2.0 in steps of 0.001.
constexpr int kFxmKnobPositions = 4000;
int fxmKnobPosition(int32_t value);
int32_t fxmKnobValue(int position);

class FxmNetworkModel {
public:
    FxmNetworkModel(void* soundContext, bool synthNetwork);

    // Offered types: the effects and controllers, the tone generators in synth networks only, the two
    // junctions; sorted.
    void buildTypes();
    // Replaces the nodes by the network the text builds (the empty network when it does not), and adds
    // their types to the offered ones. 0, or -999 (nothing changed) when not even the empty network builds.
    int load(const char* text, int length);
    // Types of nodes that are not offered yet join the list, which is sorted again.
    void addNodeTypes();

    // Nodes, by 0-based index. Every source number above position moves up one, then a node of the type
    // goes in at position (0 .. count); false for a position past the end.
    bool insert(int position, const char* type);
    // Inputs and connections from the node go, later sources move down one; then the node goes.
    bool remove(int index);
    // A new input after row `after` (-1: first): level 1.0, from the network input into an audio junction,
    // from the first earlier controller into a controller junction. The new row, or -1 when none can come.
    int addInput(int node, int after);
    bool removeInput(int node, int row);
    // A new connection after row `after`: scale 1.0, the first parameter of the unit's table, from the first
    // earlier controller. The new row, or -1 when the unit has no parameter or there is no such controller.
    int addConnection(int node, int after);
    bool removeConnection(int node, int row);

    bool isJunction(int node) const;
    bool isController(int node) const;
    const FxmUnitType* typeOf(int node) const;
    const FxmUnitType* findType(const char* type) const;  // any case
    // The node's display name without its leading "Ctrl-" (controllers) or "Tone: " (audio units); "?"
    // without a type.
    std::string listName(int node) const;
    // The earlier nodes a junction may take as inputs (0 first for an audio junction), or that may drive a
    // unit's parameters (earlier controllers), as 1-based numbers.
    std::vector<int> inputSources(int node) const;
    std::vector<int> controllerSources(int node) const;
    // The last node of a filter type, or -1.
    int lastFilter() const;

    QvString text() const { return writeFxmString(nodes); }
    int count() const { return static_cast<int>(nodes.size()); }

    FxmNodeList nodes;
    std::vector<std::unique_ptr<FxmUnitType>> types;

private:
    void addType(const char* type);
    void sortTypes();
    bool validNode(int node) const { return node >= 0 && node < count(); }

    void* soundContext;
    bool synth;
};

// The order of the type list: tone generators, effects, "j", controllers, "j/c"; display names in each.
bool fxmTypeBefore(const FxmUnitType& a, const FxmUnitType& b);
