#include "synth/QssMomFileNode.h"

#include <cstring>
#include <new>
#include <string>

#include "base/QvBase64.h"
#include "base/QvByteOrder.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvHosts.h"
#include "base/QvPlatform.h"
#include "base/QvStream.h"
#include "base/QvZipFile.h"

const char* wembricUrlPrefix() {
    static const std::string prefix = std::string("http://") + kQvHostSynthPieces + "/?wbk3";
    return prefix.c_str();
}

namespace {

// The extension from the last '.' on (with the dot), or null.
const char* extensionOf(const char* name) {
    return name ? std::strrchr(name, '.') : nullptr;
}

bool hasExtension(const char* name, std::initializer_list<const char*> extensions) {
    const char* ext = extensionOf(name);
    if (!ext) return false;
    for (const char* e : extensions)
        if (compareTextNoCase(ext, e) == 0) return true;
    return false;
}

// The content tree below the Documents folder, where packs and program data live.
constexpr const char* kContentTree = "quorvane/ravelox/";

bool startsWithNoCase(const char* text, const char* prefix) {
    const int n = static_cast<int>(std::strlen(prefix));
    return std::strlen(text) >= static_cast<size_t>(n) && compareNoCaseN(text, prefix, n) == 0;
}

std::string forwardSlashes(const char* name) {
    std::string s(name);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// A by-name load reads an entry of a mounted archive or a file of the content tree, nothing else on disk.
bool isInContentFolders(QvContext* context, const char* name) {
    if (!isSafePackageName(name)) return false;
    const std::string path = forwardSlashes(name);
    if (startsWithNoCase(path.c_str(), kContentTree)) return true;
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    return fs && fs->isInArchive(path.c_str());
}

bool writeInt32(QvStream* s, int32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return s->write(b, 4) == 4;
}

bool writeZeros(QvStream* s, int n) {
    static const unsigned char zeros[4] = {};
    return n <= 0 || s->write(zeros, n) == n;
}

}  // namespace

int32_t fileNodeTypeOfName(const char* name) {
    if (hasExtension(name, {".xml", ".txt"})) return kFileNodeText;
    if (hasExtension(name, {".mid", ".ombrile", ".uzd"})) return kFileNodePiece;
    if (hasExtension(name, {".dls"})) return kFileNodeDls;
    return kFileNodeSample;
}

bool isSafePackageName(const char* name) {
    if (!name || !*name) return false;
    if (isAbsolutePath(name) || std::strchr(name, ':')) return false;
    const std::string path = forwardSlashes(name);
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// ---- nodes ----

QssMomFileNode::QssMomFileNode(QvContext* context) : context_(context) {}

QssMomFileNode::~QssMomFileNode() {
    clearData();
}

void QssMomFileNode::clearData() {
    if (cachedFile_) {
        cachedFile_->release();
        cachedFile_ = nullptr;
    } else if (ownsData_ && data_) {
        qvFree(data_);
    }
    data_ = nullptr;
    ownsData_ = 0;
    size_ = 0;
}

void QssMomFileNode::setData(const void* bytes, int32_t size, bool own) {
    clearData();
    data_ = static_cast<unsigned char*>(const_cast<void*>(bytes));
    size_ = bytes && size > 0 ? size : 0;
    ownsData_ = own ? 1 : 0;
}

bool QssMomFileNode::setDataText(const char* text) {
    clearData();
    const size_t n = text ? std::strlen(text) : 0;
    auto* copy = static_cast<unsigned char*>(qvMalloc(n + 1));
    if (!copy) return false;
    if (n) std::memcpy(copy, text, n);
    copy[n] = 0;
    data_ = copy;
    size_ = static_cast<int32_t>(n + 1);
    ownsData_ = 1;
    return true;
}

void QssMomFileNode::setName(const char* text) {
    name_.setText(text);
}

void QssMomFileNode::setName(const char* bytes, int length) {
    name_.assign(bytes, length);
}

bool QssMomFileNode::loadFromFile() {
    if (!isInContentFolders(context_, name_.c_str())) {
        clearData();
        auto* placeholder = static_cast<unsigned char*>(qvCalloc(8, 1));
        data_ = placeholder;
        size_ = placeholder ? 8 : 0;
        ownsData_ = placeholder ? 1 : 0;
        return false;
    }
    return loadFromTrustedPath();
}

bool QssMomFileNode::loadFromTrustedPath() {
    clearData();
    QvCachedFile* file = nullptr;
    if (context_ && !name_.isEmpty()) {
        file = context_->findCachedFile(name_.c_str());
        if (file)
            file->retain();
        else
            file = context_->loadCachedFile(name_.c_str());
    }
    if (file) {
        cachedFile_ = file;
        data_ = const_cast<unsigned char*>(file->getData());
        size_ = file->getSize();
        return true;
    }
    auto* placeholder = static_cast<unsigned char*>(qvCalloc(8, 1));
    data_ = placeholder;
    size_ = placeholder ? 8 : 0;
    ownsData_ = placeholder ? 1 : 0;
    return false;
}

// ---- collection ----

QssMomFileNodeCollection::QssMomFileNodeCollection(QvContext* context, bool ownsNodes)
    : context_(context), ownsNodes_(ownsNodes ? 1 : 0) {}

QssMomFileNodeCollection::~QssMomFileNodeCollection() {
    clear(true);
}

void QssMomFileNodeCollection::clear(bool freeBuffer) {
    if (ownsNodes_)
        for (QssMomFileNode* n : nodes_) delete n;
    nodes_.clear();
    if (ownsNodes_ && freeBuffer) {
        qvFree(buffer_);
        buffer_ = nullptr;
    }
}

bool QssMomFileNodeCollection::resize(int32_t n, bool freeBuffer) {
    clear(freeBuffer);
    if (n <= 0) return true;
    try {
        nodes_.reserve(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        auto* node = new (std::nothrow) QssMomFileNode(context_);
        if (!node) return false;
        nodes_.push_back(node);
    }
    return true;
}

bool QssMomFileNodeCollection::add(QssMomFileNode* node) {
    try {
        nodes_.push_back(node);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const unsigned char* QssMomFileNodeCollection::extractPackageData(const unsigned char* data, int32_t* size) {
    clear(true);
    qvFree(buffer_);
    buffer_ = nullptr;
    if (!data || !size || *size <= 0) return nullptr;
    const char* prefix = wembricUrlPrefix();
    const int32_t prefixLength = static_cast<int32_t>(std::strlen(prefix));
    QvMemoryBuffer decoded;
    bool fromUrl = false;
    if (*size >= prefixLength && std::memcmp(data, prefix, static_cast<size_t>(prefixLength)) == 0) {
        // The decoder reads a NUL-terminated text; the URL bytes need not be terminated.
        QvString text;
        text.assign(reinterpret_cast<const char*>(data) + prefixLength, *size - prefixLength);
        if (base64DecodeUrlText(text.c_str(), decoded) != 0) return nullptr;
        if (!decoded.data() || decoded.size() < 4 || decoded.data()[0] == 0) return nullptr;
        data = decoded.data();
        *size = decoded.size();
        fromUrl = true;
    }
    if (*size >= 2 && data[0] == 'P' && data[1] == 'K') {
        QvStream_ReadOnly_MemoryBlock* stream = createMemoryBlockStream(data, *size);
        QvZipFile* zip = stream ? QvZipFile::create(context_, stream) : nullptr;
        unsigned char* entry = nullptr;
        int entrySize = 0;
        if (zip && zip->entryCount() > 0) {
            TQvElementListWalker<QvZipItem> walk(zip->entries());
            while (QvZipItem* item = walk.next()) {
                if (item->name.find(".wembric")) {
                    entry = zip->readEntry(item->name.c_str(), &entrySize);
                    break;
                }
            }
        }
        if (zip) zip->release();
        if (stream) stream->close();
        if (!entry || entrySize <= 0) {
            qvFree(entry);
            return nullptr;
        }
        buffer_ = entry;
        data = entry;
        *size = entrySize;
    } else if (fromUrl) {
        // The writer always zips what a URL carries; a bare payload would have to outlive this call.
        return nullptr;
    }
    if (*size < 8 || (std::memcmp(data, "UZM2", 4) != 0 && std::memcmp(data, "WEM2", 4) != 0)) {
        qvFree(buffer_);
        buffer_ = nullptr;
        return nullptr;
    }
    return data;
}

// ---- writing ----

bool isCarriedInPackage(QvContext* context, const char* name) {
    if (!name || !std::strchr(name, '.')) return true;
    if (!hasExtension(name, {".dls", ".ogg", ".ombrile"})) return true;
    QvString path = stripDocumentsPrefix(QvFile(context, name), context);
    const char* p = path.c_str();
    for (const char* tree : {"quorvane/ravelox/paks/", "quorvane/ravelox/data/"}) {
        const size_t n = std::strlen(tree);
        if (std::strlen(p) > n && std::strncmp(p, tree, n) == 0) return false;
    }
    return true;
}

bool writeRawWembricPackage(QvStream* s, QssMomFileNodeCollection* collection, QvString& errorText) {
    errorText.clear();
    if (s->write("WEM2", 4) != 4) {
        errorText.setText("Error writing UZM file header!");
        return false;
    }
    const int32_t n = collection->count();
    if (!writeInt32(s, n)) {
        errorText.setText("Error writing file count to header!");
        return false;
    }
    std::vector<int32_t> carried(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        const QssMomFileNode* node = collection->node(i);
        const int32_t length = node->nameLength();
        const int32_t field = (length + 4) / 4 * 4;
        if (!writeInt32(s, field)) {
            errorText.setText("Error writing file name length to header!");
            return false;
        }
        if (s->write(node->name().c_str(), length + 1) != length + 1) {
            errorText.setText("Error writing file name to header!");
            return false;
        }
        if (!writeZeros(s, field - length - 1)) {
            errorText.setText("Error writing file name to header!");
            return false;
        }
        const int32_t size = isCarriedInPackage(collection->context(), node->name().c_str()) ? node->size() : 0;
        carried[static_cast<size_t>(i)] = size;
        if (!writeInt32(s, size)) {
            errorText.setText("Error writing file data to header!");
            return false;
        }
    }
    if (s->tell() % 4 != 0) {
        errorText.setText("Error writing alignment data to header!");
        return false;
    }
    for (int32_t i = 0; i < n; ++i) {
        const int32_t size = carried[static_cast<size_t>(i)];
        if (size == 0) continue;
        if (s->write(collection->node(i)->data(), size) != size) {
            errorText.setText("Error writing file data to body!");
            return false;
        }
        if (!writeZeros(s, 4 - s->tell() % 4)) {
            errorText.setText("Error writing file data to body!");
            return false;
        }
    }
    return true;
}

bool writeWembricPackage(QvStream* stream, QssMomFileNodeCollection* collection, QvString& errorText) {
    errorText.clear();
    if (!stream || !collection) {
        errorText.setText("Error writing UZM file header!");
        return false;
    }
    QvStream_ReadWrite_Memory* raw = newMemoryStream(0);
    if (!raw) {
        errorText.setText("Error writing UZM file header!");
        return false;
    }
    if (!writeRawWembricPackage(raw, collection, errorText)) {
        raw->close();
        return false;
    }
    QvStream_ReadWrite_Memory* zip = newMemoryStream(0);
    bool ok = false;
    if (zip) {
        const char* names[1] = {"p.wembric"};
        QvStream* streams[1] = {raw};
        if (writeZipArchive(zip, "wembric.zip", 1, names, streams)) {
            int zipSize = 0;
            unsigned char* bytes = zip->contents(&zipSize);
            if (bytes) {
                QvMemoryBuffer buffer(bytes, zipSize, true);
                QvString text;
                if (base64EncodeToString(buffer, text, false, false) == 0) {
                    const char* prefix = wembricUrlPrefix();
                    const int prefixLength = static_cast<int>(std::strlen(prefix));
                    ok = stream->write(prefix, prefixLength) == prefixLength &&
                         stream->write(text.c_str(), text.length()) == text.length();
                }
            }
        }
        zip->close();
    }
    raw->close();
    return ok;
}

// ---- reading ----

namespace {

int32_t failRead(QvContext* context, const char* message) {
    if (context) context->setLastErrorText(message);
    return QV_ERROR;
}

// Text nodes name pieces by their older extension; the program now carries them as ".ombrile".
void rewriteTextReferences(QssMomFileNode* node) {
    if (!node->data() || node->size() <= 0) return;
    QvString text;
    text.assign(reinterpret_cast<const char*>(node->data()), node->size());
    if (!text.find(".uzd\"")) return;
    text.replaceAll(".uzd\"", ".ombrile\"");
    node->setDataText(text.c_str());
}

}  // namespace

int32_t readWembricPackage(QssMomFileNodeCollection* collection, const void* data, int32_t size, QvContext* context) {
    if (context) context->clearLastErrorText();
    if (!collection) return failRead(context, "Invalid wembric file data!\n");
    int32_t packageSize = size;
    const unsigned char* p = collection->extractPackageData(static_cast<const unsigned char*>(data), &packageSize);
    if (!p) return failRead(context, "Invalid wembric file data!\n");
    const uint64_t total = static_cast<uint32_t>(packageSize);
    const int32_t count = static_cast<int32_t>(readLittleEndian32(p + 4));
    if (count < 1) return failRead(context, "File contains zero files!\n");
    // Every header entry takes at least 12 bytes: a count the data cannot hold is refused before nodes exist.
    if (static_cast<uint64_t>(count) > (total - 8) / 12) return failRead(context, "File header appears corrupt!\n");
    if (!collection->resize(count, false)) return failRead(context, "Out of memory\n");

    uint64_t position = 8;
    uint64_t remaining = total - 8;
    std::vector<uint32_t> sizes(static_cast<size_t>(count), 0);
    for (int32_t i = 0; i < count; ++i) {
        if (remaining < 4) return failRead(context, "File header appears corrupt!\n");
        const uint32_t field = readLittleEndian32(p + position);
        position += 4;
        remaining -= 4;
        if (field < 4) return failRead(context, "File name seems too short\n");
        if (remaining < field) return failRead(context, "File seems to be truncated\n");
        const char* name = reinterpret_cast<const char*>(p + position);
        const void* nul = std::memchr(name, 0, field);
        if (!nul) return failRead(context, "File name is not terminated\n");
        const int length = static_cast<int>(static_cast<const char*>(nul) - name);
        if (length > 0 && !isSafePackageName(name)) return failRead(context, "File name is not allowed\n");
        collection->node(i)->setName(name, length);
        position += field;
        remaining -= field;
        if (remaining < 4) return failRead(context, "File seems to be truncated\n");
        sizes[static_cast<size_t>(i)] = readLittleEndian32(p + position);
        position += 4;
        remaining -= 4;
    }
    if (position % 4 != 0) return failRead(context, "File alignment problem\n");

    QvString report;
    for (int32_t i = 0; i < count; ++i) {
        QssMomFileNode* node = collection->node(i);
        const uint32_t s = sizes[static_cast<size_t>(i)];
        if (remaining < s) return failRead(context, "File length appears to be corrupted\n");
        bool redirected = false;
        QvString base, ext;
        splitFileNameExtension(node->name().c_str(), base, ext);
        if (compareTextNoCase(ext.c_str(), "mid") == 0 && !base.isEmpty()) {
            // The name was checked above, so the older piece stays inside the application-data folder.
            QvFile piece = getAppDataFolder(context);
            piece.appendPath(base);
            QvString path(piece.c_str());
            path.append(".uzd");
            report.append("Found reference to MIDI file: ");
            report.append(node->name());
            report.append("\nTrying to load this uzd file instead: ");
            report.append(path);
            report.append("\n");
            node->setName(path.c_str());
            redirected = true;
        }
        if (s == 0 || redirected) {
            const bool found = redirected ? node->loadFromTrustedPath() : node->loadFromFile();
            if (found) {
                report.clear();
            } else {
                report.append("Could not find file:");
                report.append(node->name());
                report.append("\n");
            }
        } else {
            node->setData(p + position, static_cast<int32_t>(s), false);
        }
        position += s;
        remaining -= s;
        if (s > 0) {
            const uint64_t pad = 4 - position % 4;
            if (remaining < pad) return failRead(context, "File length appears to be corrupted\n");
            position += pad;
            remaining -= pad;
        }
        if (node->size() >= 1 && node->size() <= 3)
            return failRead(context, "File data length smaller than expected\n");
        if (!node->name().find(".")) return failRead(context, "File node has no extension\n");
        const int32_t type = fileNodeTypeOfName(node->name().c_str());
        node->setType(type);
        if (type == kFileNodeText) {
            rewriteTextReferences(node);
        } else if (hasExtension(node->name().c_str(), {".uzd"})) {
            QvString renamed(node->name());
            renamed.replaceAll(".uzd", ".ombrile");
            node->setName(renamed.c_str());
        }
    }
    if (remaining != 0) return failRead(context, "File longer than expected\n");
    if (report.isEmpty()) return 0;
    return failRead(context, report.c_str());
}
