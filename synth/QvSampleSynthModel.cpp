#include "synth/QvSampleSynthModel.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/QvStream.h"
#include "midi/QssMom.h"
#include "sound/DecodeToMemory.h"
#include "sound/QssContext.h"
#include "synth/ModelAlerts.h"
#include "synth/ModelText.h"
#include "synth/QssMomDls.h"

using namespace modeltext;

namespace {

PackageCompositionHooks g_hooks;

constexpr const char* kVendorPrefix = "com/nerova_group/";

// The element's text with the vendor prefix of older class paths taken out.
QvString withoutVendorPrefix(const char* begin, const char* end) {
    QvString s(begin, static_cast<int>(end - begin));
    s.replaceAll(kVendorPrefix, "");
    return s;
}

// Occurrences of the sample-set tag in a text node, in any letter case.
int32_t countSampleSets(const unsigned char* data, int32_t size) {
    if (!data || size <= 0) return 0;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    int32_t n = 0;
    while ((p = findNoCase(p, end, "<samplewavetable>"))) {
        ++n;
        p += 17;
    }
    return n;
}

// The articulation element tag of [start, end) into block: the number of attributes, 0 when absent, -999
// when it is not closed.
int32_t readArticulation(const char* start, const char* tag, const char* end, DlsNoteArticulationInfo* block) {
    const char* t = find(start, end, tag);
    if (!t) return 0;
    const char* close = find(t, end, "/>");
    if (!close) return QV_ERROR;
    setArticulationUnset(*block);
    int32_t found = 0;
    for (const auto& f : kSampleArticulation) {
        if (const char* v = findAttribute(t, close, f.attribute)) {
            block->*f.field = parseDecimal(v, close);
            ++found;
        }
    }
    return found;
}

// The start tag of an element: up to its first '>' inside [begin, end), or end.
const char* startTagEnd(const char* begin, const char* end) {
    const char* gt = find(begin, end, ">");
    return gt ? gt : end;
}

void freeLoaded(unsigned char* block) {
    if (block && !qvIsErrorResult(block)) qvFree(block);
}

}  // namespace

void setPackageCompositionHooks(const PackageCompositionHooks& hooks) {
    g_hooks = hooks;
}

QvSampleSynthModel::QvSampleSynthModel(QvContext* c)
    : context(c), fileNodes(c, true), sampleModel(c, &fileNodes), synthModel(&fileNodes) {}

QvSampleSynthModel::~QvSampleSynthModel() {
    // The renderer only refers to the model's banks: take them out of its map (which also lets its voices
    // go of their waves) before the banks are released.
    sampleModel.unmapBanks();
}

void QvSampleSynthModel::setRenderer(QssMom* r) {
    renderer = r;
    sampleModel.setRenderer(r);
    synthModel.setRenderer(r);
}

void QvSampleSynthModel::setSoundContext(QssContext* c) {
    sampleModel.setSoundContext(c);
}

QssMomFileNode* QvSampleSynthModel::fileAt(int index) const {
    return index >= 0 && index < fileNodes.count() ? fileNodes.node(index) : nullptr;
}

const QvString& QvSampleSynthModel::networkSetsText() {
    return synthModel.buildNetworkSetsText();
}
bool QvSampleSynthModel::setNetworkSetsText(const char* text) {
    return synthModel.setNetworkSetsText(text);
}
bool QvSampleSynthModel::setLineNetworkSet(int line, int polyphony, const char* network) {
    return synthModel.setLineNetworkSet(line, polyphony, network);
}
bool QvSampleSynthModel::setMasterEffects(const char* network) {
    return synthModel.setMasterEffects(network);
}
bool QvSampleSynthModel::sendEffectsText(const char* text) {
    return synthModel.sendEffectsText(text);
}
const QvString& QvSampleSynthModel::effectsText() {
    return synthModel.buildEffectsText();
}
bool QvSampleSynthModel::setLineEffects(int line, const char* network) {
    return synthModel.setLineEffects(line, network);
}

int32_t QvSampleSynthModel::loadPackage(const unsigned char* data, int32_t size, QSSMOMMETA_ANALYSE* analysis,
                                        QssFxP** unit, QssMomMidifileMeta** meta) {
    if (unit) *unit = nullptr;
    if (meta) *meta = nullptr;
    QssContext* sound = analysis ? analysis->soundContext : nullptr;
    if (analysis) analysis->rendererDriven = nullptr;
    if (sound) sampleModel.setSoundContext(sound);
    QvContext* base = sound && sound->getQvContext() ? sound->getQvContext() : context;
    const int32_t read = readWembricPackage(&fileNodes, data, size, base);
    if (read >= QV_ERROR_CODE_MIN && read <= -1) return read;

    int32_t audioCount = 0, setCount = 0, dlsCount = 0;
    QssMomFileNode* settings = nullptr;
    bool pieceSeen = false;
    for (int32_t i = 0; i < fileNodes.count(); ++i) {
        QssMomFileNode* node = fileNodes.node(i);
        switch (node->type()) {
            case kFileNodeSample:
                ++audioCount;
                break;
            case kFileNodeText:
                settings = node;
                setCount += countSampleSets(node->data(), node->size());
                break;
            case kFileNodeDls:
                ++dlsCount;
                break;
            case kFileNodePiece: {
                if (pieceSeen) break;
                pieceSeen = true;
                const unsigned char* bytes = node->data();
                const int32_t n = node->size();
                if (bytes && n >= 4 && std::memcmp(bytes, "MThd", 4) == 0) {
                    if (analysis) {
                        analysis->convertedData = bytes;
                        analysis->convertedSize = n;
                    }
                    break;
                }
                if (!g_hooks.isComposition || !g_hooks.createComposition || !g_hooks.isComposition(bytes, n))
                    return -996;
                QssMomMidifileMeta* piece = g_hooks.createComposition();
                if (!piece) return -996;
                // Only the sound context travels on: no transpose of the cell applies to the package's piece.
                QSSMOMMETA_ANALYSE fresh;
                fresh.soundContext = sound;
                if (!piece->load(bytes, n, renderer, &fresh)) {
                    // A load that failed before its initialisation leaves no reference to count down.
                    if (piece->getRefCount() > 0)
                        piece->release();
                    else
                        delete piece;
                    if (analysis) analysis->rendererDriven = nullptr;
                    return -996;
                }
                // What the renderer drives is what the composition object handed out for that.
                if (analysis) analysis->rendererDriven = fresh.rendererDriven;
                if (meta) *meta = piece;
                if (unit) *unit = piece->compositionUnit();
                break;
            }
            default:
                break;
        }
    }
    sampleModel.prepareBanks(dlsCount, setCount, audioCount);
    if (settings && settings->data()) {
        readSettingsText(reinterpret_cast<const char*>(settings->data()), settings->size());
    }
    return 0;
}

int32_t QvSampleSynthModel::readSettingsText(const char* text, int32_t length) {
    sampleText.clear();
    if (!text || length <= 0) return 0;
    std::vector<char> copy;
    try {
        copy.assign(text, text + length);
        copy.push_back('\0');
    } catch (const std::bad_alloc&) {
        return QV_NO_MEMORY;
    }
    char* buf = copy.data();
    const char* end = buf + std::strlen(buf);
    char* p = buf;
    int setIndex = 0;
    for (;;) {
        char* lt = const_cast<char*>(find(p, end, "<"));
        if (!lt) return 0;
        if (!find(lt, end, ">")) return QV_ERROR;
        const char* q = lt + 1;
        const auto tagIs = [&](const char* name) {
            const size_t n = std::strlen(name);
            return startsWithNoCase(q, end, name) && q + n < end && isBlank(q[n]);
        };
        if (*q == '!') {
            const char* c = find(q, end, "-->");
            if (!c) return QV_ERROR;
            p = const_cast<char*>(c + 3);
        } else if (*q == '?') {
            const char* c = find(q, end, "?>");
            if (!c) return QV_ERROR;
            p = const_cast<char*>(c + 2);
        } else if (tagIs("midi")) {
            const char* close = find(lt, end, "/midi>");
            const char* elementEnd = close ? close + 6 : nullptr;
            if (!elementEnd) {
                const char* selfClose = find(lt, end, "/>");
                if (!selfClose) return QV_ERROR;
                elementEnd = selfClose + 2;
            }
            midiElement.assign(lt, static_cast<int>(elementEnd - lt));
            const char* file = findAttribute(lt, elementEnd, "file");
            if (!file) return QV_ERROR;
            p = const_cast<char*>(file);
        } else if (tagIs("dlswavetable")) {
            const char* next = nullptr;
            const int32_t r = readDlsWavetable(lt, end, &next);
            if (r != 0) return r;
            p = const_cast<char*>(next);
        } else if (tagIs("samplewavetable>")) {
            const char* next = nullptr;
            const int32_t r = readSampleWavetable(lt, end, setIndex, &next);
            if (r != 0) return r;
            ++setIndex;
            p = const_cast<char*>(next);
        } else if (startsWithNoCase(q, end, "effects")) {
            const char* close = find(lt, end, "</effects>");
            if (!close) return QV_ERROR;
            synthModel.setEffectsText(withoutVendorPrefix(lt, close + 10).c_str());
            p = const_cast<char*>(close);
        } else if (startsWithNoCase(q, end, "fxms")) {
            if (q + 4 >= end || !isBlank(q[4])) return QV_ERROR;
            const char* close = find(lt, end, "</fxms>");
            if (!close) return QV_ERROR;
            const QvString element = withoutVendorPrefix(lt, close + 7);
            synthModel.applyNetworkSetText(element.c_str(), element.length());
            p = const_cast<char*>(close);
        } else {
            p = lt + 1;
        }
    }
}

int32_t QvSampleSynthModel::readDlsWavetable(const char* lt, const char* end, const char** next) {
    const char* close = find(lt, end, "</dlswavetable>");
    if (!close) return QV_ERROR;
    const char* elementEnd = close + 15;
    sampleText.append(lt, static_cast<int>(elementEnd - lt));
    const char* name = findAttribute(lt, elementEnd, "file");
    if (!name) return QV_ERROR;
    const int nameLength = attributeLength(name, elementEnd);
    if (nameLength < 0) return QV_ERROR;
    const QvString fileName(name, nameLength);

    int index = -1;
    QssMomFileNode* node = nullptr;
    for (int32_t i = 0, ordinal = 0; i < fileNodes.count(); ++i) {
        QssMomFileNode* n = fileNodes.node(i);
        if (n->type() != kFileNodeDls) continue;
        if (n->name().compareNoCase(fileName.c_str()) == 0) {
            index = ordinal;
            node = n;
            break;
        }
        ++ordinal;
    }
    if (!node) return QV_ERROR;
    DlsEntry* entry = sampleModel.addDlsEntry(sampleModel.dlsEntryCount());
    if (!entry) return QV_ERROR;
    entry->file = fileName;
    if (!sampleModel.hasDlsBank(index)) {
        DlsOpenRecord open;
        open.soundContext = sampleModel.getSoundContext();
        QssMomDls* bank = node->data() && node->size() > 0 ? createMomDls(node->data(), node->size(), &open) : nullptr;
        if (!bank) return QV_ERROR;
        if (!sampleModel.setDlsBank(index, bank)) {
            bank->release();
            return QV_ERROR;
        }
        sampleModel.keepBank(bank);
    }
    const char* p = name + nameLength;
    while (const char* item = find(p, close, "<")) {
        const char* itemEnd = find(item, close, "/>");
        if (!itemEnd) return QV_ERROR;
        LoadItem* li = sampleModel.addLoadItem(entry, entry->count());
        if (!li) return QV_ERROR;
        if (startsWithNoCase(item, itemEnd, "<loadall")) {
            li->kind = 4;
            sampleModel.requestLoadAll(index);
        } else if (startsWithNoCase(item, itemEnd, "<loadbank")) {
            li->kind = 8;
            li->sourceBank = attributeInt(item, itemEnd, "tobank", 0);
            li->targetBank = attributeInt(item, itemEnd, "frbank", 0);
            if (sampleModel.requestLoadBank(index, li->targetBank, li->sourceBank) != 0) return QV_FAIL;
        } else if (startsWithNoCase(item, itemEnd, "<loadpatch")) {
            li->kind = 22;
            li->sourceBank = attributeInt(item, itemEnd, "tobank", 0);
            li->targetBank = attributeInt(item, itemEnd, "frbank", 0);
            li->sourceProgram = attributeInt(item, itemEnd, "topatch", 0);
            li->targetProgram = attributeInt(item, itemEnd, "frpatch", 0);
            if (sampleModel.requestLoadPatch(index, li->targetBank, li->sourceBank, li->targetProgram,
                                             li->sourceProgram) != 0)
                return QV_FAIL;
        }
        p = itemEnd + 2;
    }
    *next = close + 1;
    return 0;
}

int32_t QvSampleSynthModel::readSampleWavetable(char* lt, const char* end, int setIndex, const char** next) {
    const char* close = find(lt, end, "</samplewavetable>");
    if (!close) return QV_ERROR;
    char* const closeW = lt + (close - lt);

    // Texts written by older editors close instrument tags that open a block ("<inst patch=\"1\"/>" on its own
    // line, followed by its regions) and double the slash of empty elements: both are read as meant.
    for (char* inst = const_cast<char*>(find(lt, closeW, "<inst patch=\"")); inst;
         inst = const_cast<char*>(find(inst + 1, closeW, "<inst patch=\""))) {
        for (char* c = inst + 13; c + 1 < closeW && *c != '\n'; ++c) {
            if (c[0] == '/' && c[1] == '>') {
                c[0] = ' ';
                break;
            }
        }
    }
    for (char* s = const_cast<char*>(find(lt, closeW, "//>")); s; s = const_cast<char*>(find(s + 1, closeW, "//>")))
        s[0] = ' ';
    sampleText.append(lt, static_cast<int>(close + 18 - lt));

    std::vector<SampleInstrumentDesc> instruments;
    std::vector<SampleRegionDesc> regions;
    std::vector<QvString> regionFiles;
    try {
        const char* pos = lt + 17;
        while (const char* inst = find(pos, close, "<inst")) {
            const char* instClose = find(inst, close, "</inst>");
            if (!instClose) return QV_ERROR;
            const char* tagEnd = startTagEnd(inst, instClose);
            SampleInstrumentDesc d;
            setArticulationUnset(d.articulation);
            d.bank = attributeInt(inst, tagEnd, "bank", 0);
            const char* patch = findAttribute(inst, tagEnd, "patch");
            if (!patch) return QV_ERROR;
            d.patch = parseDecimal(patch, tagEnd);
            d.isDrum = attributeInt(inst, tagEnd, "isdrum", 0);
            DlsNoteArticulationInfo art;
            const int32_t artCount = readArticulation(inst, "<iart", instClose, &art);
            if (artCount < 0) return artCount;
            if (artCount > 0) {
                d.articulation = art;
                d.articulationCount = artCount;
            }
            d.firstRegion = static_cast<int32_t>(regions.size());
            const char* rpos = tagEnd;
            while (const char* rgn = find(rpos, instClose, "<rgn")) {
                const char* rgnClose = find(rgn, instClose, "</rgn>");
                if (!rgnClose) return QV_ERROR;
                const char* rTagEnd = startTagEnd(rgn, rgnClose);
                const char* file = findAttribute(rgn, rTagEnd, "file");
                const char* pitch = findAttribute(rgn, rTagEnd, "pitch");
                if (!file || !pitch) return QV_ERROR;
                SampleRegionDesc r;
                const int fileLength = attributeLength(file, rTagEnd);
                regionFiles.emplace_back(file, fileLength > 0 ? fileLength : 0);
                r.pitch = parseDecimal(pitch, rTagEnd);
                r.keyMin = attributeInt(rgn, rTagEnd, "kmin", 0);
                r.keyMax = attributeInt(rgn, rTagEnd, "kmax", 127);
                r.velocityMin = attributeInt(rgn, rTagEnd, "vmin", 0);
                r.velocityMax = attributeInt(rgn, rTagEnd, "vmax", 127);
                r.start = attributeInt(rgn, rTagEnd, "start", -1);
                r.end = attributeInt(rgn, rTagEnd, "end", -1);
                r.loop = attributeInt(rgn, rTagEnd, "loop", 0);
                if (const char* loop = find(rgn, rgnClose, "<loop")) {
                    const char* loopEnd = find(loop, rgnClose, "/>");
                    if (!loopEnd) return QV_ERROR;
                    r.loopType = attributeInt(loop, loopEnd, "type", 0);
                    r.loopStart = attributeInt(loop, loopEnd, "start", 0);
                    r.loopLength = attributeInt(loop, loopEnd, "length", 0);
                }
                setArticulationUnset(r.articulation);
                const int32_t rArt = readArticulation(rgn, "<art", rgnClose, &art);
                if (rArt < 0) return rArt;
                if (rArt > 0) {
                    r.articulation = art;
                    r.articulationCount = rArt;
                }
                SampleRegionNode named;
                named.setFile(regionFiles.back().c_str(), regionFiles.back().length());
                std::memcpy(r.file, named.desc.file, sizeof r.file);
                regions.push_back(r);
                rpos = rgnClose + 6;
            }
            d.regionCount = static_cast<int32_t>(regions.size()) - d.firstRegion;
            if (d.regionCount == 0) return QV_ERROR;
            instruments.push_back(d);
            pos = instClose + 7;
        }
    } catch (const std::bad_alloc&) {
        return QV_ERROR;
    }
    if (instruments.empty()) return QV_ERROR;

    sampleModel.buildCustomBank(setIndex, static_cast<int32_t>(instruments.size()),
                                static_cast<int32_t>(regions.size()), instruments.data(), regions.data());
    InstrumentSet* set = sampleModel.addInstrumentSet(sampleModel.instrumentSetCount());
    if (!set) return QV_ERROR;
    for (const SampleInstrumentDesc& d : instruments) {
        SampleInstrumentNode* inst = sampleModel.addInstrument(set, set->count(), &d);
        if (!inst) return QV_ERROR;
        for (int32_t i = d.firstRegion; i < d.firstRegion + d.regionCount; ++i) {
            SampleRegionNode* r = sampleModel.addRegion(inst, inst->regionCount(), &regions[static_cast<size_t>(i)]);
            if (!r) return QV_ERROR;
            r->setFile(regionFiles[static_cast<size_t>(i)].c_str(), regionFiles[static_cast<size_t>(i)].length());
        }
    }
    *next = close;
    return 0;
}

bool QvSampleSynthModel::buildSettingsText(const char* newSampleText, QvString& out) {
    if (newSampleText) sampleText = newSampleText;
    out = "<?xml version=\"1.0\"?>\n<wem>\n";
    out.append(midiElement);
    out.append(synthModel.buildEffectsText());
    out.append(synthModel.buildNetworkSetsText());
    out.append(sampleText);
    out.append("</wem>");
    for (int32_t i = 0; i < fileNodes.count(); ++i) {
        QssMomFileNode* node = fileNodes.node(i);
        if (node->type() != kFileNodeText) continue;
        auto* bytes = static_cast<unsigned char*>(qvMalloc(static_cast<size_t>(out.length()) + 1));
        if (!bytes) return false;
        std::memcpy(bytes, out.c_str(), static_cast<size_t>(out.length()) + 1);
        node->setData(bytes, out.length(), true);
        return true;
    }
    return false;
}

QssMomFileNodeCollection* QvSampleSynthModel::files() {
    QvString document;
    buildSettingsText(nullptr, document);
    return &fileNodes;
}

bool QvSampleSynthModel::commitXml(int32_t reason, SampleTextChanged callback, void* userData, QvWidget* parent) {
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0x7FFFFFFF);
    if (!stream || qvIsErrorResult(stream)) return false;
    sampleModel.writeSampleText(stream);
    const int length = stream->size();
    char* text = length >= 0 ? static_cast<char*>(qvMalloc(static_cast<size_t>(length) + 1)) : nullptr;
    if (!text) {
        stream->close();
        return false;
    }
    stream->seek(0, 0);
    int got = 0;
    while (got < length) {
        const int r = stream->read(text + got, length - got);
        if (r <= 0) break;
        got += r;
    }
    text[got] = '\0';
    sampleText = text;
    if (callback) callback(userData, parent, text, reason);
    qvFree(text);
    stream->close();
    return true;
}

int32_t QvSampleSynthModel::refreshFile(QssMomFileNode* node, const char* folder, QvWidget* parent) {
    if (!node) return 0;
    QssContext* sound = sampleModel.getSoundContext();
    const auto load = [&](const char* path, int* size) -> unsigned char* {
        unsigned char* block = loadFileToMemory(path, size, sound, nullptr);
        if (!block || qvIsErrorResult(block)) return nullptr;
        if (*size == 1) {
            // A one-byte file is what an emptied placeholder looks like: not a file to reload.
            freeLoaded(block);
            return nullptr;
        }
        return block;
    };
    int size = 0;
    unsigned char* bytes = load(node->name().c_str(), &size);
    QvString shown = node->name();
    if (!bytes && folder) {
        const char* name = node->name().c_str();
        const char* slash = std::strrchr(name, '/');
        QvString path(folder);
        path.append("/");
        path.append(slash ? slash + 1 : name);
        bytes = load(path.c_str(), &size);
        shown = path;
    }
    if (!bytes) {
        if (parent) showModelAlert(parent, "Cannot find file!", "Your file could not be located for reloading\n");
        return 0;
    }
    if (parent) showModelAlert(parent, "Found file!", shown.c_str());
    node->setData(bytes, size, true);
    return 1;
}

bool QvSampleSynthModel::refreshFiles(const char* folder, SampleTextChanged callback, void* userData,
                                      QvWidget* parent) {
    int tried = 0, refreshed = 0;
    for (int32_t i = 0; i < fileNodes.count(); ++i) {
        QssMomFileNode* node = fileNodes.node(i);
        if (node->type() != kFileNodeSample && node->type() != kFileNodeDls) continue;
        ++tried;
        refreshed += refreshFile(node, folder, nullptr);
    }
    if (tried == 0) {
        showModelAlert(parent, "Nothing to do", "No files to refresh");
        return false;
    }
    if (refreshed == tried) {
        showModelAlert(parent, "OK!", "All files refreshed OK!");
    } else {
        QvString message;
        message.format("Refreshed %d out of %d files", refreshed, tried);
        showModelAlert(parent, "Not all files refreshed", message.c_str());
    }
    if (refreshed > 0) commitXml(1, callback, userData, parent);
    return true;
}

bool QvSampleSynthModel::usesWaveFile(const char* name) const {
    if (!name) return false;
    for (int s = 0; s < sampleModel.instrumentSetCount(); ++s) {
        const InstrumentSet* set = sampleModel.instrumentSetAt(s);
        for (const auto& inst : set->instruments) {
            for (const auto& region : inst->regions) {
                if (region->file.compare(name) == 0) return true;
            }
        }
    }
    return false;
}

bool QvSampleSynthModel::usesDlsFile(const char* name) const {
    if (!name) return false;
    for (int i = 0; i < sampleModel.dlsEntryCount(); ++i) {
        if (sampleModel.dlsEntryAt(i)->file.compare(name) == 0) return true;
    }
    return false;
}
