#pragma once
// Root of the program's own class tree, status codes and the base allocator.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Integer status results. Nothing in the system throws.
enum QvStatus : int {
    QV_OK = 0,
    QV_FAIL = -1,
    QV_ERROR = -999,
    QV_NO_MEMORY = -998,
};

constexpr int QV_ERROR_CODE_MIN = -1024;

bool qvIsErrorCode(int value);
bool qvIsErrorCodeImpl(int value);
// For results that carry either a pointer or a status in the same value.
bool qvIsErrorResult(intptr_t value);
bool qvIsErrorResultImpl(intptr_t value);
template <typename T> inline bool qvIsErrorResult(T* p) { return qvIsErrorResult(reinterpret_cast<intptr_t>(p)); }
inline int qvPtrToInt(intptr_t value) { return static_cast<int>(static_cast<uint32_t>(static_cast<uintptr_t>(value))); }
template <typename T> inline int qvPtrToInt(T* p) { return qvPtrToInt(reinterpret_cast<intptr_t>(p)); }
// A status carried in a pointer-sized result.
template <typename T> inline T* qvErrorPtr(int status) { return reinterpret_cast<T*>(static_cast<intptr_t>(status)); }

// Debug assertions have no effect: the operation continues as described.
inline void qvAssert(bool) {}

// All blocks come from one array allocator, so any of them is freed with qvFree.
void* qvMalloc(size_t n);
void* qvCalloc(size_t count, size_t size);
void qvFree(void* p);
void* qvRealloc(void* p, size_t oldSize, size_t newSize);
void qvFillInt32(void* buffer, int32_t value, size_t byteCount);
void qvFillInt32B(void* buffer, int32_t value, size_t byteCount);

class QvBase {
public:
    static constexpr int kUninitialised = -999;

    QvBase() = default;
    virtual ~QvBase() = default;
    QvBase(const QvBase&) = delete;
    QvBase& operator=(const QvBase&) = delete;

    virtual bool init();
    virtual void retain();
    virtual void releaseNoDelete();
    virtual void release();
    virtual int getRefCount() const;
    virtual const char* getName() const;

protected:
    // Atomic: a unit made on one thread may be let go on another (a network built and retired on a worker while
    // an editor still holds it).
    std::atomic<int> refCount{kUninitialised};
};

// Byte block that owns or borrows its storage; owned blocks come from qvMalloc.
template <typename T> class QvMemoryBufferBase {
public:
    QvMemoryBufferBase() = default;
    QvMemoryBufferBase(T* d, int n, bool owns) : ownsData(owns), size_(n), data_(d) {}
    virtual ~QvMemoryBufferBase() { freeOwned(); }
    QvMemoryBufferBase(const QvMemoryBufferBase&) = delete;
    QvMemoryBufferBase& operator=(const QvMemoryBufferBase&) = delete;
    // A move hands the block over: the source is left empty, so the block is released once, by the target.
    QvMemoryBufferBase(QvMemoryBufferBase&& other) noexcept
        : ownsData(other.ownsData), size_(other.size_), data_(other.data_) {
        other.forget();
    }
    QvMemoryBufferBase& operator=(QvMemoryBufferBase&& other) noexcept {
        if (this != &other) {
            freeOwned();
            ownsData = other.ownsData;
            size_ = other.size_;
            data_ = other.data_;
            other.forget();
        }
        return *this;
    }

    void adopt(T* d, int n) {
        freeOwned();
        data_ = d;
        size_ = n;
        ownsData = true;
    }
    // Allocates length + 1 and sets the extra element to 0: readers take the data as text.
    bool copyFrom(const T* d, int length) {
        freeOwned();
        size_t n = length > 0 ? static_cast<size_t>(length) : 0;
        data_ = static_cast<T*>(qvMalloc(sizeof(T) * (n + 1)));
        if (!data_) {
            size_ = 0;
            ownsData = false;
            return false;
        }
        for (size_t i = 0; i < n; ++i) data_[i] = d[i];
        data_[n] = T();
        size_ = static_cast<int>(n);
        ownsData = true;
        return true;
    }
    T* reset() {
        freeOwned();
        data_ = static_cast<T*>(qvMalloc(sizeof(T)));
        if (data_) data_[0] = T();
        size_ = 0;
        ownsData = data_ != nullptr;
        return data_;
    }
    // Empties the buffer: it then owns a one-byte block and its size is 0.
    void clear() { reset(); }
    int size() const { return size_; }
    T* data() const { return data_; }
    bool owns() const { return ownsData; }
    // Gives up the block without freeing it.
    T* detach() {
        T* d = data_;
        forget();
        return d;
    }

private:
    void forget() {
        data_ = nullptr;
        size_ = 0;
        ownsData = false;
    }
    void freeOwned() {
        if (ownsData) qvFree(data_);
        data_ = nullptr;
        ownsData = false;
    }
    bool ownsData = false;
    int size_ = 0;
    T* data_ = nullptr;
};

using QvMemoryBuffer = QvMemoryBufferBase<unsigned char>;

// Callback interfaces through which dialogs report to their owners. Each dialog calls its result object's
// handler once and never touches the object afterwards: one-shot owners delete themselves in the handler.
class IQvAlertResult {
public:
    virtual ~IQvAlertResult() = default;
    // confirmed: the first button or the OK key; false for the second button, Cancel, Escape or a box
    // that went away unanswered.
    virtual void alertResult(int kind, bool confirmed) = 0;
};
class IFileDialogResult {
public:
    virtual ~IFileDialogResult() = default;
    virtual void fileDialogResult(int requestId, const char* path) = 0;
};
class IEditTextDialogResult {
public:
    virtual ~IEditTextDialogResult() = default;
    virtual void editTextDialogResult(bool confirmed, int requestId, const char* text) = 0;
};
class IPopupMenu {
public:
    virtual ~IPopupMenu() = default;
    virtual void popupMenuResult(int menuId, int itemId) = 0;
};
class IDialogItemSelector {
public:
    virtual ~IDialogItemSelector() = default;
    // row: the chosen row, or -1 when the selector was cancelled (text then empty).
    virtual void dialogItemSelected(int selectorId, int row, const char* text) = 0;
};
