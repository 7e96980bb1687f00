#include "legacy/UlvList.h"

#include <sanitizer/asan_interface.h>

#include <new>

#include "base/QvBase.h"
#include "legacy/UlvString.h"

namespace {

constexpr int32_t kMaxBlockSlots = 4096;

}  // namespace

void deleteEngineObject(ZBaseObject* object) {
    delete object;
}

UlvList::~UlvList() {
    unlinkAll(false);
    if (array) qvFree(array);
    if (inlinePoisoned_) ASAN_UNPOISON_MEMORY_REGION(&inlineSlot_, sizeof inlineSlot_);
    // Poisoned free slots go back to the allocator as they are: it unpoisons what it hands out again.
    while (Slot* block = blocks_) {
        ASAN_UNPOISON_MEMORY_REGION(block, sizeof(Slot));
        blocks_ = block->block.next;
        delete[] block;
    }
}

void UlvList::unlinkAll(bool keepSlots) {
    // Unlinked at once; the objects go from head to tail.
    UlvListElement* e = head;
    if (!e) return;
    head = nullptr;
    tail = nullptr;
    count = 0;
    ++changes_;
    DeleteObject release = deleteObject;
    while (e) {
        UlvListElement* next = e->next;
        if (release && e->object) release(e->object);
        if (keepSlots) releaseElement(e);
        else e->~UlvListElement();
        e = next;
    }
}

void UlvList::pushFree(Slot* slot) {
    slot->nextFree = freeSlots_;
    freeSlots_ = slot;
    ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
}

void UlvList::addBlock(int32_t slots) {
    if (slots < 1) return;
    // Slots the last block has not handed out yet join the free ones.
    while (fresh_ != freshEnd_) pushFree(fresh_++);
    auto* block = new Slot[static_cast<size_t>(slots) + 1];
    block[0].block.next = blocks_;
    block[0].block.slots = slots;
    blocks_ = block;
    ASAN_POISON_MEMORY_REGION(block, sizeof(Slot));
    fresh_ = block + 1;
    freshEnd_ = block + 1 + slots;
    slotCount_ += slots;
}

void UlvList::reserve(int32_t n) {
    if (n <= 0) return;
    int64_t missing = static_cast<int64_t>(count) + n - slotCount_;
    if (missing > 0 && missing < INT32_MAX) addBlock(static_cast<int32_t>(missing));
}

UlvListElement* UlvList::newElement(ZBaseObject* object, UlvListElement* prev, UlvListElement* next) {
    Slot* slot;
    if (inlineFree_) {
        inlineFree_ = false;
        slot = &inlineSlot_;
        if (inlinePoisoned_) ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
        inlinePoisoned_ = false;
    } else if (freeSlots_) {
        slot = freeSlots_;
        ASAN_UNPOISON_MEMORY_REGION(slot, sizeof(Slot));
        freeSlots_ = slot->nextFree;
    } else {
        // Each new block is as large as all before it (up to a limit), so a list of n elements takes
        // about log n blocks.
        if (fresh_ == freshEnd_) addBlock(slotCount_ < 8 ? 8 : slotCount_ > kMaxBlockSlots ? kMaxBlockSlots : slotCount_);
        slot = fresh_++;
    }
    return new (slot->bytes) UlvListElement(object, prev, next);
}

void UlvList::releaseElement(UlvListElement* element) {
    element->~UlvListElement();
    auto* slot = reinterpret_cast<Slot*>(element);
    if (slot == &inlineSlot_) {
        inlineFree_ = true;
        inlinePoisoned_ = true;
        ASAN_POISON_MEMORY_REGION(slot, sizeof(Slot));
    } else {
        pushFree(slot);
    }
}

int UlvList::append(ZBaseObject* object) {
    return insertBetween(object, tail, nullptr);
}

int UlvList::prepend(ZBaseObject* object) {
    return insertBetween(object, nullptr, head);
}

int UlvList::insertBetween(ZBaseObject* object, UlvListElement* prev, UlvListElement* next) {
    UlvListElement* element = newElement(object, prev, next);
    if (prev) prev->next = element;
    if (next) next->prev = element;
    if (!head || next == head) head = element;
    if (!tail || prev == tail) tail = element;
    ++count;
    ++changes_;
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
    ++changes_;
    bool wasHead = element == head;
    bool wasTail = element == tail;
    releaseElement(element);
    if (next) next->prev = prev;
    if (prev) prev->next = next;
    if (wasHead) head = next;
    if (wasTail) tail = prev;
}

UlvList* UlvList::removeAll() {
    unlinkAll(true);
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
