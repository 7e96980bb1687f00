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

    UlvListElement* head = nullptr;
    UlvListElement* tail = nullptr;
    ZBaseObject** array = nullptr;
    int32_t count = 0;
    DeleteObject deleteObject;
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
