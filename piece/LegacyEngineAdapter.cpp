#include "piece/LegacyEngineAdapter.h"

#include <cstdint>
#include <new>
#include <vector>

#include "legacy/PieceFileIo.h"
#include "legacy/PieceModel.h"
#include "legacy/UlvList.h"
#include "legacy/ZEngine.h"

namespace {

// The wrappers mirror the piece model once it is loaded (it does not change afterwards), so that the
// import's indexed walks cost no list walks of their own.

template <typename T, typename Wrapper> void mirrorList(UlvList& list, std::vector<Wrapper>& out) {
    out.clear();
    out.reserve(static_cast<size_t>(list.count > 0 ? list.count : 0));
    UlvListWalker walker(&list);
    while (T* item = nextAs<T>(walker)) out.emplace_back(item);
}

template <typename Wrapper> const Wrapper* itemAt(const std::vector<Wrapper>& items, int index) {
    return index >= 0 && static_cast<size_t>(index) < items.size() ? &items[static_cast<size_t>(index)] : nullptr;
}

class ValueAdapter final : public ILegacyParameterValue {
public:
    explicit ValueAdapter(SSFParameterInstance* value) : value(value) {}
    const char* valueText(int mode) const override { return value->valueText(mode); }
    bool hasEnvelope() const override { return value->hasEnvelope(); }
    void envelopeString(QvString& out) const override { out = envelopeRunsText(value); }

private:
    SSFParameterInstance* value;
};

class ParameterAdapter final : public ILegacyParameter {
public:
    explicit ParameterAdapter(SSFParameter* parameter) : parameter(parameter) {
        mirrorList<SSFParameterInstance>(parameter->values, values);
    }
    // The composition numbers its parameters as the older engine's files do; the engine's own parameter
    // id is the code the import filters on.
    int parameterId() const override { return parameter->fileNumber(); }
    int kindCode() const override { return parameter->parameterId; }
    int valueCount() const override { return static_cast<int>(values.size()); }
    // Counted from the front of the list, where the newest value stands: the import walks from the back.
    const ILegacyParameterValue* valueAt(int index) const override { return itemAt(values, index); }

private:
    SSFParameter* parameter;
    std::vector<ValueAdapter> values;
};

class InstanceAdapter final : public ILegacyInstance {
public:
    explicit InstanceAdapter(SSFObjectInstance* instance) : instance(instance) {
        mirrorList<SSFParameter>(instance->parameters, parameters);
    }
    const char* name() const override { return instance->name; }
    int parameterCount() const override { return static_cast<int>(parameters.size()); }
    const ILegacyParameter* parameterAt(int index) const override { return itemAt(parameters, index); }

private:
    SSFObjectInstance* instance;
    std::vector<ParameterAdapter> parameters;
};

class ObjectAdapter final : public ILegacyObject {
public:
    explicit ObjectAdapter(SSFObject* object) : object(object) {
        mirrorList<SSFObjectInstance>(object->instances, instances);
    }
    const char* name() const override { return object->name; }
    int instanceCount() const override { return static_cast<int>(instances.size()); }
    const ILegacyInstance* instanceAt(int index) const override { return itemAt(instances, index); }

private:
    SSFObject* object;
    std::vector<InstanceAdapter> instances;
};

class PieceFileAdapter final : public ILegacyPieceFile {
public:
    explicit PieceFileAdapter(SSFile* file) : file(file) { mirror(); }
    void mirror() { mirrorList<SSFObject>(file->objects, objects); }
    int objectCount() const override { return static_cast<int>(objects.size()); }
    const ILegacyObject* objectAt(int index) const override { return itemAt(objects, index); }
    void pieceDetailsText(QvString& out) const override { out = file->detailsText(); }

    SSFile* const file;

private:
    std::vector<ObjectAdapter> objects;
};

class EngineAdapter final : public ILegacyEngine {
public:
    explicit EngineAdapter(ZEngine* engine) : engine(engine) {}
    ~EngineAdapter() override { zellEngineFree(engine); }
    EngineAdapter(const EngineAdapter&) = delete;
    EngineAdapter& operator=(const EngineAdapter&) = delete;

    ILegacyPieceFile* newFile() override {
        auto* file = reinterpret_cast<SSFile*>(
            static_cast<intptr_t>(zellEngineCommand(engine, kZEngineNewFile, nullptr, 0, 0, nullptr)));
        if (!file) return nullptr;
        auto* adapter = new (std::nothrow) PieceFileAdapter(file);
        if (!adapter) zellEngineCommand(engine, kZEngineDeleteFile, file, 0, 0, nullptr);
        return adapter;
    }

    // The files handed here are the ones newFile made.
    int loadFile(ILegacyPieceFile* file, int flags, int length, const void* data) override {
        auto* adapter = static_cast<PieceFileAdapter*>(file);
        if (!adapter) return 0;
        int result = static_cast<int>(zellEngineCommand(engine, kZEngineLoadFile, adapter->file, flags, length, data));
        adapter->mirror();
        return result;
    }

    void deleteFile(ILegacyPieceFile* file) override {
        auto* adapter = static_cast<PieceFileAdapter*>(file);
        if (!adapter) return;
        zellEngineCommand(engine, kZEngineDeleteFile, adapter->file, 0, 0, nullptr);
        delete adapter;
    }

private:
    ZEngine* engine;
};

}  // namespace

LegacyEngineHooks legacyEngineAdapterHooks() {
    LegacyEngineHooks hooks;
    // Both layers name their recognition test alike; the engine's own takes the bytes as characters.
    hooks.isLegacyPieceText = [](const void* data, int length) {
        return ::isLegacyPieceText(static_cast<const char*>(data), static_cast<int32_t>(length));
    };
    hooks.createEngine = [](int) -> ILegacyEngine* {
        ZEngine* engine = zellEngineNew();
        if (!engine) return nullptr;
        auto* adapter = new (std::nothrow) EngineAdapter(engine);
        if (!adapter) zellEngineFree(engine);
        return adapter;
    };
    return hooks;
}

void installLegacyEngineHooks() {
    setLegacyEngineHooks(legacyEngineAdapterHooks());
}
