#pragma once
// The older engine's doubly linked list of object pointers, optionally owning its objects, and its walker.

#include <cstdint>

#include "legacy/ZBase.h"

class UlvListElement : public ZBaseObject {
public:
    UlvListElement(ZBaseObject* object, UlvListElement* prev, UlvListElement* next)
        : prev(prev), next(next), object(object) {}

    UlvListElement* prev;
    UlvListElement* next;
    ZBaseObject* object;
};

class UlvList : public ZBaseObject {
public:
    using DeleteObject = void (*)(ZBaseObject*);

    explicit UlvList(DeleteObject deleteObject = nullptr) : deleteObject(deleteObject) {}
    ~UlvList() override;

    int append(ZBaseObject* object);
    int prepend(ZBaseObject* object);
    int insertBetween(ZBaseObject* object, UlvListElement* prev, UlvListElement* next);
    // Mode 'N' hands the object to deleteObject; any other mode only unlinks it.
    void remove(ZBaseObject* object, char mode);
    void removeElement(UlvListElement* element, char mode);
    UlvList* removeAll();
    // Rebuilds `array`: the objects from head to tail, then a null end mark.
    void buildArray();
    // Makes room for n more elements at once, so that adding them allocates nothing.
    void reserve(int32_t n);
    // Counts every insertion and removal: what was worked out from the list holds while it stays.
    uint32_t changeCount() const { return changes_; }

    UlvListElement* head = nullptr;
    UlvListElement* tail = nullptr;
    ZBaseObject** array = nullptr;
    int32_t count = 0;
    DeleteObject deleteObject;

private:
    // Elements live in slots of the list: one inside it (most lists hold one object), the others in
    // blocks that grow with the list. A slot given back is poisoned for the address sanitizer until it
    // is used again, so a walker left on a removed element is still reported.
    union Slot {
        Slot* nextFree;
        struct {
            Slot* next;
            int32_t slots;
        } block;
        alignas(UlvListElement) unsigned char bytes[sizeof(UlvListElement)];
    };
    UlvListElement* newElement(ZBaseObject* object, UlvListElement* prev, UlvListElement* next);
    void releaseElement(UlvListElement* element);
    void addBlock(int32_t slots);
    void pushFree(Slot* slot);
    // Deletes the objects (with the delete operation) from head to tail; the slots are given back
    // for new elements when keepSlots, else the list is going.
    void unlinkAll(bool keepSlots);

    Slot inlineSlot_;
    bool inlineFree_ = true;
    bool inlinePoisoned_ = false;
    Slot* freeSlots_ = nullptr;
    // The newest block's slots not yet handed out.
    Slot* fresh_ = nullptr;
    Slot* freshEnd_ = nullptr;
    // Each block's first slot links the blocks; the others hold elements.
    Slot* blocks_ = nullptr;
    int32_t slotCount_ = 1;
    uint32_t changes_ = 0;
};

// The delete operation of owning lists.
void deleteEngineObject(ZBaseObject* object);

class UlvListWalker : public ZBaseObject {
public:
    UlvListWalker() = default;
    explicit UlvListWalker(UlvList* list) { setList(list); }

    UlvListWalker* setList(UlvList* list);
    UlvListWalker* rewind();
    void setListFromTail(UlvList* list);
    // The object of the next (previous) element, or null at the end or at a null object.
    ZBaseObject* next();
    ZBaseObject* previous();
    void copyFrom(const UlvListWalker& other);

    UlvList* list = nullptr;
    UlvListElement* current = nullptr;
    UlvListElement* position = nullptr;
};

// Walks a list of objects of one class.
template <typename T> T* nextAs(UlvListWalker& walker) {
    return static_cast<T*>(walker.next());
}
template <typename T> T* previousAs(UlvListWalker& walker) {
    return static_cast<T*>(walker.previous());
}
