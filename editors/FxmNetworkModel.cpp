#include "editors/FxmNetworkModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QvAttributes.h"
#include "fx/FxAmplifier.h"
#include "fx/FxRegistry.h"

namespace {

constexpr int32_t kOne = QssFxP::kUnity;

const char* const kEffectTypes[] = {"amplifier", "c/amplifier", "c/envelope", "c/lfo", "c/random",
                                    "chorus",    "fastreverb",  "filter",     "reverb", "compressor",
                                    "delay",     "distortion",  "equaliser",  "overdrive"};
const char* const kToneTypes[] = {"tg", "tg/dsynth", "tg/osc", "tg/particle"};

// Names the units give that the editor shows otherwise.
const struct {
    const char* type;
    const char* name;
} kShownNames[] = {
    {"com/nerova_group/reverb", "Reverb"},  {"com/nerova_group/chorus", "Chorus"},
    {"com/nerova_group/filter", "Filter"},  {"reverb", "Reverb"},
    {"chorus", "Chorus"},                   {"filter", "Filter"},
    {"com/nerova_group/fastreverb", "Fast Reverb"}, {"c/amplifier", "Ctrl-Amplifier"},
    {"c/envelope", "Ctrl-Envelope"},        {"c/lfo", "Ctrl-LFO"},
    {"c/random", "Ctrl-Random"},            {"j", "Junction"},
    {"j/c", "Ctrl-Junction"},
};

bool startsWithNoCase(const char* text, const char* prefix) {
    return text && qvStrnicmp(text, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

int typeRank(const char* type) {
    if (startsWithNoCase(type, "tg")) return 0;
    if (qvStricmp(type, "j/c") == 0) return 4;
    if (startsWithNoCase(type, "c/")) return 3;
    if (qvStricmp(type, "j") == 0) return 2;
    return 1;
}

bool isFilterType(const char* type) {
    return qvStricmp(type, "filter") == 0 || qvStricmp(type, "com/nerova_group/filter") == 0;
}

template <typename Row>
void renumberAfterInsert(std::vector<Row>& rows, int position) {
    for (Row& row : rows)
        if (row.source > position) ++row.source;
}

template <typename Row>
void renumberAfterRemove(std::vector<Row>& rows, int number) {
    rows.erase(std::remove_if(rows.begin(), rows.end(), [number](const Row& r) { return r.source == number; }),
               rows.end());
    for (Row& row : rows)
        if (row.source > number) --row.source;
}

template <typename Row>
bool removeRow(std::vector<Row>& rows, int row) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    rows.erase(rows.begin() + row);
    return true;
}

template <typename Row>
int insertRow(std::vector<Row>& rows, int after, const Row& row) {
    const int at = std::clamp(after + 1, 0, static_cast<int>(rows.size()));
    rows.insert(rows.begin() + at, row);
    return at;
}

}  // namespace

FxmUnitType::~FxmUnitType() {
    if (probe) probe->release();
}

std::vector<std::pair<int32_t, const char*>> FxmUnitType::parameterRows() const {
    std::vector<std::pair<int32_t, const char*>> rows;
    if (!parameters || !parameters->entries || parameters->count <= 0) return rows;
    // The stride is the unit's: an entry may be longer than the part read here.
    const size_t stride = parameters->entrySize >= static_cast<int32_t>(offsetof(QssFxParamInfo, kind))
                              ? static_cast<size_t>(parameters->entrySize)
                              : sizeof(QssFxParamInfo);
    const auto* bytes = reinterpret_cast<const unsigned char*>(parameters->entries);
    for (int k = 0; k < parameters->count; ++k) {
        const auto* entry = reinterpret_cast<const QssFxParamInfo*>(bytes + stride * static_cast<size_t>(k));
        if (entry->id != 0) rows.emplace_back(entry->id, entry->name);
    }
    return rows;
}

int fxmKnobPosition(int32_t value) {
    const int position = static_cast<int>(static_cast<double>(value) / kOne * 1000.0 + 2000.0);
    return std::clamp(position, 0, kFxmKnobPositions);
}

int32_t fxmKnobValue(int position) {
    const float value = static_cast<float>(position - 2000) * 0.001f * static_cast<float>(kOne);
    return static_cast<int32_t>(value);
}

bool fxmTypeBefore(const FxmUnitType& a, const FxmUnitType& b) {
    const int ra = typeRank(a.type.c_str()), rb = typeRank(b.type.c_str());
    if (ra != rb) return ra < rb;
    return qvStricmp(a.displayName.c_str(), b.displayName.c_str()) < 0;
}

FxmNetworkModel::FxmNetworkModel(void* sound, bool synthNetwork) : soundContext(sound), synth(synthNetwork) {}

void FxmNetworkModel::addType(const char* type) {
    if (!type || !*type || findType(type)) return;
    auto t = std::make_unique<FxmUnitType>();
    t->type = type;
    const bool junction = qvStricmp(type, "j") == 0 || qvStricmp(type, "j/c") == 0;
    t->junction = junction ? 1 : 0;
    t->controller = qvStricmp(type, "j/c") == 0 ? 1 : 0;
    if (!junction) {
        QssFxPOpenRecord record;
        record.userData = soundContext;
        const intptr_t made = createFxUnit(type, &record);
        if (!qvIsErrorResult(made) && made != 0) {
            t->probe = reinterpret_cast<QssFxP*>(made);
            if (t->probe->info(QssFxP::kInfoParamText) == 1) t->controller = 1;
            t->parameters = reinterpret_cast<const QssFxParamInfoList*>(t->probe->info(QssFxP::kInfoParamDescription));
            if (const auto* name = reinterpret_cast<const char*>(t->probe->info(QssFxP::kInfoDisplayName)))
                t->displayName = name;
        }
    }
    for (const auto& shown : kShownNames)
        if (qvStricmp(shown.type, type) == 0) t->displayName = shown.name;
    if (t->displayName.isEmpty()) t->displayName = type;
    types.push_back(std::move(t));
}

void FxmNetworkModel::sortTypes() {
    std::stable_sort(types.begin(), types.end(),
                     [](const std::unique_ptr<FxmUnitType>& a, const std::unique_ptr<FxmUnitType>& b) {
                         return fxmTypeBefore(*a, *b);
                     });
}

void FxmNetworkModel::buildTypes() {
    types.clear();
    for (const char* type : kEffectTypes) addType(type);
    if (synth)
        for (const char* type : kToneTypes) addType(type);
    addType("j");
    addType("j/c");
    sortTypes();
}

void FxmNetworkModel::addNodeTypes() {
    for (const FxmEditorNode& node : nodes) addType(node.type.c_str());
    sortTypes();
}

int FxmNetworkModel::load(const char* text, int length) {
    if (readFxmNodes(text, length, soundContext, nodes) != 0) return QV_ERROR;
    addNodeTypes();
    for (FxmEditorNode& node : nodes)
        if (const FxmUnitType* t = findType(node.type.c_str())) node.controller = node.controller || t->controller;
    return 0;
}

const FxmUnitType* FxmNetworkModel::findType(const char* type) const {
    if (!type) return nullptr;
    for (const auto& t : types)
        if (qvStricmp(t->type.c_str(), type) == 0) return t.get();
    return nullptr;
}

const FxmUnitType* FxmNetworkModel::typeOf(int node) const {
    return validNode(node) ? findType(nodes[static_cast<size_t>(node)].type.c_str()) : nullptr;
}

bool FxmNetworkModel::isJunction(int node) const {
    if (!validNode(node)) return false;
    const char* type = nodes[static_cast<size_t>(node)].type.c_str();
    return qvStricmp(type, "j") == 0 || qvStricmp(type, "j/c") == 0;
}

bool FxmNetworkModel::isController(int node) const {
    return validNode(node) && nodes[static_cast<size_t>(node)].controller != 0;
}

std::string FxmNetworkModel::listName(int node) const {
    if (!validNode(node) || nodes[static_cast<size_t>(node)].type.isEmpty()) return "?";
    const FxmUnitType* t = typeOf(node);
    std::string name = t ? t->displayName.c_str() : nodes[static_cast<size_t>(node)].type.c_str();
    const char* prefix = isController(node) ? "Ctrl-" : "Tone: ";
    if (name.rfind(prefix, 0) == 0) name.erase(0, std::strlen(prefix));
    return name;
}

bool FxmNetworkModel::insert(int position, const char* type) {
    if (position < 0 || position > count() || !type) return false;
    for (FxmEditorNode& node : nodes) {
        renumberAfterInsert(node.inputs, position);
        renumberAfterInsert(node.connections, position);
    }
    FxmEditorNode node;
    node.type = type;
    node.unitNumber = position + 1;
    node.controller = fxmTypeIsController(type) ? 1 : 0;
    nodes.insert(nodes.begin() + position, std::move(node));
    return true;
}

bool FxmNetworkModel::remove(int index) {
    if (!validNode(index)) return false;
    const int number = index + 1;
    for (FxmEditorNode& node : nodes) {
        renumberAfterRemove(node.inputs, number);
        renumberAfterRemove(node.connections, number);
    }
    nodes.erase(nodes.begin() + index);
    return true;
}

std::vector<int> FxmNetworkModel::inputSources(int node) const {
    std::vector<int> sources;
    if (!isJunction(node)) return sources;
    const bool controller = isController(node);
    if (!controller) sources.push_back(0);
    for (int k = 0; k < node; ++k)
        if (isController(k) == controller) sources.push_back(k + 1);
    return sources;
}

std::vector<int> FxmNetworkModel::controllerSources(int node) const {
    std::vector<int> sources;
    for (int k = 0; k < node && k < count(); ++k)
        if (isController(k)) sources.push_back(k + 1);
    return sources;
}

int FxmNetworkModel::addInput(int node, int after) {
    const std::vector<int> sources = inputSources(node);
    if (sources.empty()) return -1;
    FxmEditorInput input;  // sized as a full record: the network refuses a shorter one
    input.source = sources.front();
    input.gain = kOne;
    return insertRow(nodes[static_cast<size_t>(node)].inputs, after, input);
}

bool FxmNetworkModel::removeInput(int node, int row) {
    return validNode(node) && removeRow(nodes[static_cast<size_t>(node)].inputs, row);
}

int FxmNetworkModel::addConnection(int node, int after) {
    if (!validNode(node) || isJunction(node)) return -1;
    const FxmUnitType* t = typeOf(node);
    const std::vector<int> sources = controllerSources(node);
    if (!t || sources.empty()) return -1;
    const auto rows = t->parameterRows();
    if (rows.empty()) return -1;
    FxmEditorConnection c;
    c.source = sources.front();
    c.parameter = rows.front().first;
    c.scale = kOne;
    return insertRow(nodes[static_cast<size_t>(node)].connections, after, c);
}

bool FxmNetworkModel::removeConnection(int node, int row) {
    return validNode(node) && removeRow(nodes[static_cast<size_t>(node)].connections, row);
}

int FxmNetworkModel::lastFilter() const {
    for (int k = count() - 1; k >= 0; --k)
        if (isFilterType(nodes[static_cast<size_t>(k)].type.c_str())) return k;
    return -1;
}
