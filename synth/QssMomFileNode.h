#pragma once
// Synth-layer packages: a flat, 4-byte-aligned container of named files ("WEM2", "UZM2" accepted when read),
// travelling raw, as the single ".wembric" entry of a zip archive, or as a share URL carrying that zip in
// Base64. Reading one fills a collection of file nodes that point into the package bytes; files a package
// does not carry are loaded by name, from the content folders only.

#include <cstdint>
#include <vector>

#include "base/QvString.h"

class QvContext;
class QvCachedFile;
class QvStream;

// The share-URL prefix of synth-layer pieces; compared over its full length.
const char* wembricUrlPrefix();

// File kinds, from the name's extension.
constexpr int32_t kFileNodeSample = 0;  // audio samples and any other file
constexpr int32_t kFileNodeText = 1;    // ".xml", ".txt"
constexpr int32_t kFileNodePiece = 2;   // ".mid", ".ombrile", ".uzd"
constexpr int32_t kFileNodeDls = 3;     // ".dls"

int32_t fileNodeTypeOfName(const char* name);

// Names taken from a package end up as file-system paths: only relative names without a ".." component
// (and without an embedded drive or NUL) are accepted.
bool isSafePackageName(const char* name);

class QssMomFileNode {
public:
    explicit QssMomFileNode(QvContext* context = nullptr);
    virtual ~QssMomFileNode();
    QssMomFileNode(const QssMomFileNode&) = delete;
    QssMomFileNode& operator=(const QssMomFileNode&) = delete;

    const unsigned char* data() const { return data_; }
    int32_t size() const { return size_; }
    const QvString& name() const { return name_; }
    int32_t nameLength() const { return name_.length(); }
    int32_t type() const { return type_; }
    void setType(int32_t t) { type_ = t; }
    bool isRawPcm() const { return rawPcm_ != 0; }
    void setRawPcm(bool raw) { rawPcm_ = raw ? 1 : 0; }
    // Bits per sample (8 or 16), sample rate, channels (1 or 2), signed flag.
    int32_t* pcmFormat() { return pcmFormat_; }
    const int32_t* pcmFormat() const { return pcmFormat_; }
    bool ownsData() const { return ownsData_ != 0; }
    QvContext* context() const { return context_; }

    void clearData();
    // With own the bytes must come from qvMalloc; the node frees them.
    void setData(const void* bytes, int32_t size, bool own);
    // A copy of the text with its NUL (size = length + 1).
    bool setDataText(const char* text);
    void setName(const char* text);
    void setName(const char* bytes, int length);

    // Takes the bytes from the context's cached files, loading the file by name when it is not cached yet.
    // Only names inside the content folders load; on failure the node holds an 8-byte placeholder and the
    // result is false.
    bool loadFromFile();
    // The same for a path the caller built itself (not taken from outside data).
    bool loadFromTrustedPath();

private:
    QvContext* context_ = nullptr;
    QvCachedFile* cachedFile_ = nullptr;
    int32_t size_ = 0;
    unsigned char* data_ = nullptr;
    QvString name_;
    int32_t type_ = 0;
    int32_t rawPcm_ = 0;
    int32_t pcmFormat_[4] = {};
    int32_t ownsData_ = 1;
};

class QssMomFileNodeCollection {
public:
    QssMomFileNodeCollection(QvContext* context, bool ownsNodes);
    virtual ~QssMomFileNodeCollection();
    QssMomFileNodeCollection(const QssMomFileNodeCollection&) = delete;
    QssMomFileNodeCollection& operator=(const QssMomFileNodeCollection&) = delete;

    int32_t count() const { return static_cast<int32_t>(nodes_.size()); }
    QssMomFileNode* node(int32_t index) const { return nodes_[static_cast<size_t>(index)]; }
    void clear(bool freeBuffer);
    // Clears, then appends n empty nodes bound to the context; false when memory runs out.
    bool resize(int32_t n, bool freeBuffer);
    bool add(QssMomFileNode* node);
    QvContext* context() const { return context_; }
    bool ownsNodes() const { return ownsNodes_ != 0; }

    // The raw package bytes of raw, zip or URL data (size becomes the package's), or null.
    const unsigned char* extractPackageData(const unsigned char* data, int32_t* size);

private:
    QvContext* context_ = nullptr;
    unsigned char* buffer_ = nullptr;  // a package unpacked from a zip archive (qvMalloc)
    int32_t ownsNodes_ = 1;
    std::vector<QssMomFileNode*> nodes_;
};

// Whether the writer stores a file's bytes (dls, ogg and piece files that the program's own content folders
// provide are found again by name).
bool isCarriedInPackage(QvContext* context, const char* name);

// Writes the collection in its share-URL form. errorText receives the message of a failure.
bool writeWembricPackage(QvStream* stream, QssMomFileNodeCollection* collection, QvString& errorText);
// The raw package alone (the first steps of the writer); false with errorText on failure.
bool writeRawWembricPackage(QvStream* stream, QssMomFileNodeCollection* collection, QvString& errorText);
// 0, or -999 with the message as the context's last-error text. The data must outlive the nodes.
int32_t readWembricPackage(QssMomFileNodeCollection* collection, const void* data, int32_t size, QvContext* context);
