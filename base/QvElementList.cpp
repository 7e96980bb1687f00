#include "base/QvElementList.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Nodes and head pointers belong to the caller's own types; they are read and written through memcpy so that
// any pointer type of the caller may sit there.
void* loadPtr(const void* address) {
    void* p;
    std::memcpy(&p, address, sizeof p);
    return p;
}
void storePtr(void* address, void* p) {
    std::memcpy(address, &p, sizeof p);
}
void* nextOf(const void* node) {
    return loadPtr(node);
}
void setNext(void* node, void* next) {
    storePtr(node, next);
}

void* lastOf(void* head) {
    void* n = head;
    if (!n) return nullptr;
    for (void* next = nextOf(n); next; next = nextOf(n)) n = next;
    return n;
}

size_t chainLength(void* head) {
    size_t count = 0;
    for (void* n = head; n; n = nextOf(n)) ++count;
    return count;
}

// Relinks the chain in the order of `nodes`; returns the new last node.
void* relink(void* headAddress, void* const* nodes, size_t count) {
    storePtr(headAddress, nodes[0]);
    for (size_t i = 0; i + 1 < count; ++i) setNext(nodes[i], nodes[i + 1]);
    void* last = nodes[count - 1];
    setNext(last, nullptr);
    return last;
}

// Sorts a chain of at least two nodes through an array of node pointers; false when it cannot be allocated.
bool sortChain(void* headAddress, size_t count, qv_ListCompare compare, void** lastOut) {
    void** nodes = static_cast<void**>(qvMalloc(count * sizeof(void*)));
    if (!nodes) return false;
    size_t i = 0;
    for (void* n = loadPtr(headAddress); n; n = nextOf(n)) nodes[i++] = n;
    std::qsort(nodes, count, sizeof(void*), compare);
    void* last = relink(headAddress, nodes, count);
    if (lastOut) *lastOut = last;
    qvFree(nodes);
    return true;
}

void freeChain(void* head, qv_ListFreeItem function) {
    for (void* n = head; n;) {
        void* next = nextOf(n);
        if (function) function(n);
        qvFree(n);
        n = next;
    }
}

// Unlinks the node at `index` from the chain; returns it, or null when the index is out of range. `prevOut`
// receives its predecessor (null for the head).
void* unlinkAt(void* headAddress, int index, void** prevOut) {
    if (index < 0) return nullptr;
    void* prev = nullptr;
    void* n = loadPtr(headAddress);
    for (int i = 0; n && i < index; ++i) {
        prev = n;
        n = nextOf(n);
    }
    if (!n) return nullptr;
    if (prev)
        setNext(prev, nextOf(n));
    else
        storePtr(headAddress, nextOf(n));
    if (prevOut) *prevOut = prev;
    return n;
}

}  // namespace

void qv_List::append(void* node) {
    if (!node) return;
    if (tail)
        setNext(tail, node);
    else
        head = node;
    tail = node;
}

void qv_List::clear() {
    freeChain(head, freeItem);
    head = tail = nullptr;
}

void qv_List::freeAll(void* headAddress, qv_ListFreeItem function) {
    if (!headAddress) return;
    freeChain(loadPtr(headAddress), function);
    storePtr(headAddress, nullptr);
}

void qv_List::removeAt(void* headAddress, int index, qv_ListFreeItem function) {
    if (!headAddress) return;
    void* n = unlinkAt(headAddress, index, nullptr);
    if (!n) return;
    if (function) function(n);
    qvFree(n);
}

int qv_List::insertAfterIndex(void* headAddress, void* node, int index) {
    if (!headAddress || !node) return -1;
    void* n = loadPtr(headAddress);
    if (!n) {
        setNext(node, nullptr);
        storePtr(headAddress, node);
        return 0;
    }
    int position = 0;
    if (index < 0) index = INT32_MAX;
    while (position < index) {
        void* next = nextOf(n);
        if (!next) break;
        n = next;
        ++position;
    }
    setNext(node, nextOf(n));
    setNext(n, node);
    return position + 1;
}

bool qv_List::sort(void* headAddress, qv_ListCompare compare) {
    if (!headAddress || !compare) return true;
    size_t count = chainLength(loadPtr(headAddress));
    if (count < 2) return true;
    return sortChain(headAddress, count, compare, nullptr);
}

int qv_List::sortWithArgs(void* headAddress, qv_ListCompare compare, void* argA, void* argB) {
    if (!headAddress || !compare) return 0;
    size_t count = chainLength(loadPtr(headAddress));
    if (count < 2) return 0;
    auto* entries = static_cast<qv_ListSortEntry*>(qvMalloc(count * sizeof(qv_ListSortEntry)));
    if (!entries) return 12;
    size_t i = 0;
    for (void* n = loadPtr(headAddress); n; n = nextOf(n)) entries[i++] = qv_ListSortEntry{n, argA, argB};
    std::qsort(entries, count, sizeof(qv_ListSortEntry), compare);
    storePtr(headAddress, entries[0].node);
    for (i = 0; i + 1 < count; ++i) setNext(entries[i].node, entries[i + 1].node);
    setNext(entries[count - 1].node, nullptr);
    qvFree(entries);
    return 0;
}

void* linkListInsertRaw(void* headAddress, void* tailAddress, void* node, int position) {
    if (!headAddress || !tailAddress || !node) return node;
    void* head = loadPtr(headAddress);
    if (!head) {
        setNext(node, nullptr);
        storePtr(headAddress, node);
        storePtr(tailAddress, node);
        return node;
    }
    if (position == -1) {
        setNext(node, head);
        storePtr(headAddress, node);
        return node;
    }
    void* at = nullptr;
    if (position >= 0) {
        at = head;
        for (int i = 0; i < position && at; ++i) at = nextOf(at);
    }
    void* tail = loadPtr(tailAddress);
    if (!at || at == tail) {
        // Trust the chain over a stale tail.
        if (!tail) tail = lastOf(head);
        setNext(node, nullptr);
        setNext(tail, node);
        storePtr(tailAddress, node);
        return node;
    }
    setNext(node, nextOf(at));
    setNext(at, node);
    return node;
}

void linkListFreeAllRaw(void* headAddress, void* tailAddress, qv_ListFreeItem release) {
    if (headAddress) {
        freeChain(loadPtr(headAddress), release);
        storePtr(headAddress, nullptr);
    }
    if (tailAddress) storePtr(tailAddress, nullptr);
}

void listRemoveAtRaw(void* headAddress, void* tailAddress, int index, qv_ListFreeItem release) {
    if (!headAddress || !tailAddress) return;
    void* prev = nullptr;
    void* n = unlinkAt(headAddress, index, &prev);
    if (!n) return;
    if (loadPtr(tailAddress) == n) storePtr(tailAddress, prev);
    if (release) release(n);
    qvFree(n);
}

int listSortRaw(void* headAddress, void* tailAddress, qv_ListCompare compare) {
    if (!headAddress || !tailAddress || !compare) return QV_ERROR;
    void* head = loadPtr(headAddress);
    size_t count = chainLength(head);
    if (count == 0) return QV_ERROR;
    if (count == 1) {
        storePtr(tailAddress, head);
        return QV_OK;
    }
    void* last = nullptr;
    if (!sortChain(headAddress, count, compare, &last)) return QV_NO_MEMORY;
    storePtr(tailAddress, last);
    return QV_OK;
}
