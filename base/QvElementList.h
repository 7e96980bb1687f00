#pragma once
// Locked doubly linked lists of element pointers, and plain singly linked chains of caller-allocated nodes.

#include "base/QvBase.h"
#include "base/QvMutex.h"

template <typename T>
class TQvElementListWalker;

// Every operation takes the list's own re-entrant lock, so a caller that already holds it (to bracket a walk
// with lock/unlock) may call any of them. An owning list deletes its elements when it is cleared; elements are
// deleted with `delete`, so T must be complete where the list is cleared or destroyed. Null elements are allowed.
template <typename T>
class TQvElementList {
public:
    struct Node {
        Node* next;
        Node* prev;
        T* element;
    };

    TQvElementList() = default;
    virtual ~TQvElementList() { clear(); }
    TQvElementList(const TQvElementList&) = delete;
    TQvElementList& operator=(const TQvElementList&) = delete;

    void setOwnsElements(bool owns) { ownsElements = owns; }
    bool getOwnsElements() const { return ownsElements; }

    void lock() const {
        if (locking) mutex.lock();
    }
    void unlock() const {
        if (locking) mutex.unlock();
    }

    // 0, or -1 when no node could be allocated (the list is then unchanged).
    int append(T* element) {
        Node* node = newNode(element);
        if (!node) return -1;
        lock();
        linkAfter(node, tail);
        unlock();
        return 0;
    }

    // Links the element directly after the first node holding `reference`; appends when `reference` is null or
    // not in the list. 0, or -1 when no node could be allocated.
    int insertAfter(T* element, const T* reference) {
        Node* node = newNode(element);
        if (!node) return -1;
        lock();
        Node* at = tail;
        if (reference) {
            for (Node* n = head; n; n = n->next) {
                if (n->element == reference) {
                    at = n;
                    break;
                }
            }
        }
        linkAfter(node, at);
        unlock();
        return 0;
    }

    // Unlinks every node holding the pointer; the element itself is not deleted. True when any node went.
    bool remove(const T* element) {
        bool removed = false;
        lock();
        for (Node* n = head; n;) {
            Node* next = n->next;
            if (n->element == element) {
                unlink(n);
                freeNode(n);
                removed = true;
            }
            n = next;
        }
        unlock();
        return removed;
    }

    // Unlinks one node of this list, found by a walk, in constant time; its element is not deleted.
    void removeNode(Node* node) {
        if (!node) return;
        lock();
        unlink(node);
        freeNode(node);
        unlock();
    }

    // The tail's element, unlinked from the list; null on an empty list.
    T* removeLast() {
        lock();
        Node* n = tail;
        T* element = nullptr;
        if (n) {
            element = n->element;
            unlink(n);
            freeNode(n);
        } else {
            qvAssert(false);
        }
        unlock();
        return element;
    }

    T* last() const {
        lock();
        T* element = tail ? tail->element : nullptr;
        unlock();
        return element;
    }

    // Frees every node, deleting each non-null element first when the list owns them. The chain is detached
    // before any element is deleted, so a destructor that removes itself from this list finds nothing to do.
    void clear() {
        lock();
        Node* n = head;
        head = tail = cursor = nullptr;
        while (n) {
            Node* next = n->next;
            if (ownsElements && n->element) delete n->element;
            freeNode(n);
            n = next;
        }
        unlock();
    }

    int count() const {
        lock();
        int c = 0;
        for (const Node* n = head; n; n = n->next) ++c;
        unlock();
        return c;
    }

    // The list's own iteration. Removing the cursor's node moves the cursor on to the following node; clearing
    // the list ends the iteration.
    void resetCursor() {
        lock();
        cursor = head;
        unlock();
    }
    // Moves the cursor on to the node after n, which must be in this list.
    void resetCursorAfter(Node* n) {
        lock();
        cursor = n->next;
        unlock();
    }
    T* nextFromCursor() {
        lock();
        T* element = nullptr;
        if (cursor) {
            element = cursor->element;
            cursor = cursor->next;
        }
        unlock();
        return element;
    }

    // Where the nodes come from: the general allocator unless a list that lives on the audio thread is given
    // a pool. Set it only while the list is empty; the allocator must outlive the list.
    struct NodeAllocator {
        void* (*take)();  // a block of sizeof(Node) bytes, or null
        void (*give)(void* block);
    };
    void setNodeAllocator(const NodeAllocator* allocator) { nodeAllocator = allocator; }

    // The chain itself, for walkers; read it only under the list's lock when other threads change the list.
    Node* firstNode() const { return head; }
    Node* lastNode() const { return tail; }

protected:
    // removeNode for a caller that holds the list's lock already (a derived list trimming many nodes at once).
    void removeNodeLocked(Node* node) {
        unlink(node);
        freeNode(node);
    }

private:
    Node* newNode(T* element) {
        Node* node = static_cast<Node*>(nodeAllocator ? nodeAllocator->take() : qvMalloc(sizeof(Node)));
        if (node) {
            node->next = nullptr;
            node->prev = nullptr;
            node->element = element;
        }
        return node;
    }
    void freeNode(Node* node) {
        if (nodeAllocator)
            nodeAllocator->give(node);
        else
            qvFree(node);
    }
    // Links `node` after `at`; a null `at` means an empty list.
    void linkAfter(Node* node, Node* at) {
        if (!at) {
            node->prev = nullptr;
            node->next = head;
            if (head) head->prev = node;
            head = node;
            if (!tail) tail = node;
            return;
        }
        node->prev = at;
        node->next = at->next;
        if (at->next)
            at->next->prev = node;
        else
            tail = node;
        at->next = node;
    }
    void unlink(Node* n) {
        if (cursor == n) cursor = n->next;
        if (n->prev)
            n->prev->next = n->next;
        else
            head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            tail = n->prev;
    }

    mutable QvMutexCriticalSection mutex;
    const NodeAllocator* nodeAllocator = nullptr;
    bool ownsElements = true;
    bool locking = true;
    Node* head = nullptr;
    Node* tail = nullptr;
    Node* cursor = nullptr;
};

// Walks a list without locking it. It reads the next node before handing out an element, so the caller may
// remove or delete the element it just received; removing other nodes during the walk is not supported.
template <typename T>
class TQvElementListWalker {
public:
    explicit TQvElementListWalker(const TQvElementList<T>* list) : node(list ? list->firstNode() : nullptr) {}
    explicit TQvElementListWalker(const TQvElementList<T>& list) : TQvElementListWalker(&list) {}

    // The next element; null after the last node (a null element also reads as null).
    T* next() {
        if (!node) return nullptr;
        T* element = node->element;
        node = node->next;
        return element;
    }

private:
    typename TQvElementList<T>::Node* node;
};

// ---------------------------------------------------------------------------------------------------------
// Plain chains. A node is a caller-allocated block (qvMalloc or qvCalloc) whose first member is the pointer to
// the next node; the rest of the block is the caller's. Functions that take a head address accept the address
// of a head pointer of any node type. None of this locks.

using qv_ListFreeItem = void (*)(void* node);
// qsort-style comparison; sort hands it pointers to two node pointers, sortWithArgs pointers to two entries.
using qv_ListCompare = int (*)(const void* a, const void* b);

// What the comparator of qv_List::sortWithArgs receives pointers to.
struct qv_ListSortEntry {
    void* node;
    void* argA;
    void* argB;
};

// The {head, tail} pair of a chain.
struct QvLinkList {
    void* head = nullptr;
    void* tail = nullptr;
};

class qv_List : public QvLinkList {
public:
    explicit qv_List(qv_ListFreeItem freeItem = nullptr) : freeItem(freeItem) {}
    virtual ~qv_List() { clear(); }
    qv_List(const qv_List&) = delete;
    qv_List& operator=(const qv_List&) = delete;

    // Links the node after the tail; the node's next pointer must already be null.
    void append(void* node);
    // freeItem (when set) and qvFree for every node; head and tail become null.
    void clear();

    // The same as clear over a bare chain; the head becomes null.
    static void freeAll(void* headAddress, qv_ListFreeItem function);
    // Unlinks the node at the 0-based position, calls the function with it (when given) and frees it. A
    // position past the end (or negative) changes nothing.
    static void removeAt(void* headAddress, int index, qv_ListFreeItem function);
    // Links the node after the node at the position, or after the last node when the position is at or past
    // the end (or negative); on an empty chain the node becomes the head. Returns the node's new position.
    static int insertAfterIndex(void* headAddress, void* node, int index);
    // Relinks the chain in the order of an unstable quicksort; false only when the working array cannot be
    // allocated (the chain is then unchanged).
    static bool sort(void* headAddress, qv_ListCompare compare);
    // As sort, but the comparator sees a qv_ListSortEntry carrying the two values; 0, or 12 when the working
    // array cannot be allocated.
    static int sortWithArgs(void* headAddress, qv_ListCompare compare, void* argA, void* argB);

    qv_ListFreeItem freeItem;
};

// Chain operations over a {head, tail} pair (the raw forms take the addresses of the two pointers).
// Inserts the node: into an empty list as head and tail; at position -1 in front of the head; at n >= 0 after
// the node at index n; at or past the last index, or at any other negative position, after the tail. Returns
// the node.
void* linkListInsertRaw(void* headAddress, void* tailAddress, void* node, int position);
void linkListFreeAllRaw(void* headAddress, void* tailAddress, qv_ListFreeItem release);
// Unlinks the node at the position, mending head and tail, calls release on it when given and frees it.
void listRemoveAtRaw(void* headAddress, void* tailAddress, int index, qv_ListFreeItem release);
// 0, -999 for an empty list, -998 when the working array cannot be allocated (the list is then unchanged).
int listSortRaw(void* headAddress, void* tailAddress, qv_ListCompare compare);

// The same over any list type with `head` and `tail` members of pointer type (QvLinkList, qv_List, or the
// caller's own typed pair).
template <typename L>
void* linkListInsert(L* list, void* node, int position) {
    return linkListInsertRaw(&list->head, &list->tail, node, position);
}
template <typename L>
void linkListFreeAll(L* list, qv_ListFreeItem release) {
    linkListFreeAllRaw(&list->head, &list->tail, release);
}
template <typename L>
void listRemoveAt(L* list, int index, qv_ListFreeItem release) {
    listRemoveAtRaw(&list->head, &list->tail, index, release);
}
template <typename L>
int listSort(L* list, qv_ListCompare compare) {
    return listSortRaw(&list->head, &list->tail, compare);
}
