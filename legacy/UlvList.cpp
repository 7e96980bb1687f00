#include "legacy/UlvList.h"

#include "base/QvBase.h"
#include "legacy/UlvString.h"

void deleteEngineObject(ZBaseObject* object) {
    delete object;
}

UlvList::~UlvList() {
    removeAll();
    qvFree(array);
}

int UlvList::append(ZBaseObject* object) {
    return insertBetween(object, tail, nullptr);
}

int UlvList::prepend(ZBaseObject* object) {
    return insertBetween(object, nullptr, head);
}

int UlvList::insertBetween(ZBaseObject* object, UlvListElement* prev, UlvListElement* next) {
    auto* element = new UlvListElement(object, prev, next);
    if (prev) prev->next = element;
    if (next) next->prev = element;
    if (!head || next == head) head = element;
    if (!tail || prev == tail) tail = element;
    ++count;
    return 1;
}

void UlvList::remove(ZBaseObject* object, char mode) {
    for (UlvListElement* e = head; e; e = e->next) {
        if (e->object == object) {
            removeElement(e, mode);
            return;
        }
    }
}

void UlvList::removeElement(UlvListElement* element, char mode) {
    if (!element) return;
    UlvListElement* next = element->next;
    UlvListElement* prev = element->prev;
    if (mode == 'N' && element->object && deleteObject) deleteObject(element->object);
    --count;
    bool wasHead = element == head;
    bool wasTail = element == tail;
    delete element;
    if (next) next->prev = prev;
    if (prev) prev->next = next;
    if (wasHead) head = next;
    if (wasTail) tail = prev;
}

UlvList* UlvList::removeAll() {
    while (head) removeElement(head, 'N');
    return this;
}

void UlvList::buildArray() {
    qvFree(array);
    array = static_cast<ZBaseObject**>(allocateZeroed(static_cast<size_t>(count) + 1, sizeof(ZBaseObject*)));
    if (!array) return;
    int32_t i = 0;
    for (UlvListElement* e = head; e && i < count; e = e->next) array[i++] = e->object;
}

UlvListWalker* UlvListWalker::setList(UlvList* l) {
    list = l;
    return rewind();
}

UlvListWalker* UlvListWalker::rewind() {
    position = list ? list->head : nullptr;
    current = nullptr;
    return this;
}

void UlvListWalker::setListFromTail(UlvList* l) {
    list = l;
    position = list ? list->tail : nullptr;
    current = nullptr;
}

ZBaseObject* UlvListWalker::next() {
    current = position;
    if (!current) return nullptr;
    position = current->next;
    return current->object;
}

ZBaseObject* UlvListWalker::previous() {
    current = position;
    if (!current) return nullptr;
    position = current->prev;
    return current->object;
}

void UlvListWalker::copyFrom(const UlvListWalker& other) {
    list = other.list;
    current = other.current;
    position = other.position;
}
