#pragma once
// The network editor's node list and its fxm text. The editor never parses a network text itself: it
// builds a network from it and asks that network for its nodes, so that what it shows is exactly what
// plays. Writing goes the other way, from the list, in the canonical form the network reads back.

#include <cstdint>
#include <vector>

#include "base/QvString.h"
#include "fx/FxNetwork.h"

// As the network reports them, and as the owner receives a live level or scale change. Rows added in
// the editor carry their sizeof as well: a network refuses a record too short for the fields it reads.
using FxmEditorInput = QssFxMInputRecord;
using FxmEditorConnection = QssFxMLinkRecord;

struct FxmEditorNode {
    int32_t unitNumber = 0;  // the 1-based position when the network was read; the list position counts
    QvString type;           // the unit's class path; a node without one is not written
    bool hasParameterText = false;
    QvString parameterText;  // meaningful when hasParameterText (an empty text is still written)
    int32_t controller = 0;
    std::vector<FxmEditorInput> inputs;            // source: 0 is the network input
    std::vector<FxmEditorConnection> connections;  // source: an earlier controller node
};

using FxmNodeList = std::vector<FxmEditorNode>;

// True for "j/c" and for class paths that start with "c/", in any case.
bool fxmTypeIsController(const char* type);

// "<fxm>", one element per node, "</fxm>" and a line feed; sources are written as the node numbers
// they hold. A new text (free with qvFree), or null when memory runs out.
char* writeFxmText(const FxmNodeList& nodes);
QvString writeFxmString(const FxmNodeList& nodes);

// True when the text builds a network (with the sound-system context), which is then released at once.
bool fxmNetworkBuilds(const char* text, int length, void* soundContext);

// Replaces nodes by the nodes of the network built from the text (the empty network when the text does
// not read; a null text reads as the empty network). 0, or -999 when not even the empty network can be
// built (nodes are then unchanged).
int readFxmNodes(const char* text, int length, void* soundContext, FxmNodeList& nodes);
