#include "editors/FxmText.h"

#include <cstring>

#include "base/QvAttributes.h"
#include "fx/FxRegistry.h"

namespace {

constexpr const char* kNetworkClass = "quorvane/wembric/m/class";
constexpr const char* kEmptyNetwork = "<fxm></fxm>";

QssFxM* buildNetwork(const char* text, int length, void* soundContext) {
    QssFxPOpenRecord record;
    record.data = text;
    record.dataLength = length;
    record.userData = soundContext;
    const intptr_t made = createFxUnit(kNetworkClass, &record);
    if (qvIsErrorResult(made) || made == 0) return nullptr;
    auto* unit = reinterpret_cast<QssFxP*>(made);
    auto* network = dynamic_cast<QssFxM*>(unit);
    if (!network) unit->release();
    return network;
}

void appendNode(QvString& out, const FxmEditorNode& node) {
    char number[64];
    out.appendFormat("<unit t=\"%s\"", node.type.c_str());
    if (fxmTypeIsController(node.type.c_str()) || node.controller) out.append(" r=\"c\"");
    if (node.hasParameterText) out.appendFormat(" p=\"%s\"", node.parameterText.c_str());
    if (!node.inputs.empty()) {
        out.append(" i=\"");
        for (size_t k = 0; k < node.inputs.size(); ++k) {
            if (k) out.appendByte(';');
            formatFixed24(number, node.inputs[k].gain, 3);
            out.appendFormat("%d,%s", node.inputs[k].source, number);
        }
        out.appendByte('"');
    }
    if (!node.connections.empty()) {
        out.append(" c=\"");
        for (size_t k = 0; k < node.connections.size(); ++k) {
            if (k) out.appendByte(';');
            const FxmEditorConnection& c = node.connections[k];
            formatFixed24(number, c.scale, 3);
            out.appendFormat("%d#%d,%s", c.source, c.parameter, number);
        }
        out.appendByte('"');
    }
    out.append("/>");
}

// The node's junction inputs or controller connections, as the network reports them, each with the node
// filled in a second time where a live edit looks for it.
template <typename Row>
void readRows(QssFxM& network, int code, int node, int count, int32_t Row::*owner, std::vector<Row>& rows) {
    for (int k = 0; k < count; ++k) {
        Row row;
        row.node = node;
        row.index = k;
        if (network.info2(code, reinterpret_cast<intptr_t>(&row)) != 0) continue;
        row.*owner = node;
        rows.push_back(row);
    }
}

}  // namespace

bool fxmNetworkBuilds(const char* text, int length, void* soundContext) {
    QssFxM* network = text && length > 0 ? buildNetwork(text, length, soundContext) : nullptr;
    if (network) network->release();
    return network != nullptr;
}

bool fxmTypeIsController(const char* type) {
    if (!type) return false;
    if (qvStricmp(type, "j/c") == 0) return true;
    return (type[0] == 'c' || type[0] == 'C') && type[1] == '/';
}

QvString writeFxmString(const FxmNodeList& nodes) {
    QvString out("<fxm>");
    for (const FxmEditorNode& node : nodes)
        if (node.type.isNotEmpty()) appendNode(out, node);
    out.append("</fxm>\n");
    return out;
}

char* writeFxmText(const FxmNodeList& nodes) {
    try {
        return writeFxmString(nodes).toNewBuffer();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int readFxmNodes(const char* text, int length, void* soundContext, FxmNodeList& nodes) {
    QssFxM* network = text && length > 0 ? buildNetwork(text, length, soundContext) : nullptr;
    if (!network) network = buildNetwork(kEmptyNetwork, static_cast<int>(std::strlen(kEmptyNetwork)), soundContext);
    if (!network) return QV_ERROR;
    FxmNodeList read;
    const int count = static_cast<int>(network->info(QssFxM::kInfoNodeCount));
    for (int n = 1; n < count; ++n) {
        QssFxMNodeInfo info;
        info.node = n;
        if (network->info2(QssFxM::kQueryNode, reinterpret_cast<intptr_t>(&info)) != 0) continue;
        FxmEditorNode node;
        node.unitNumber = n;
        node.type = info.classPath;
        node.hasParameterText = info.parameterText != nullptr;
        node.parameterText = info.parameterText;
        node.controller = info.controller;
        qvFree(info.classPath);
        qvFree(info.parameterText);
        readRows(*network, QssFxM::kJunctionInput, n, info.inputCount, &FxmEditorInput::junction, node.inputs);
        readRows(*network, QssFxM::kControllerLink, n, info.controllerLinkCount, &FxmEditorConnection::target,
                 node.connections);
        read.push_back(std::move(node));
    }
    network->release();
    nodes = std::move(read);
    return 0;
}
