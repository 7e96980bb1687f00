#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/QvElementList.h"

namespace {

struct Elem {
    explicit Elem(char n, int* deaths = nullptr) : name(n), deaths(deaths) {}
    virtual ~Elem() {
        if (deaths) ++*deaths;
    }
    char name;
    int* deaths;
};

std::string walk(const TQvElementList<Elem>& list) {
    std::string s;
    TQvElementListWalker<Elem> w(list);
    for (Elem* e = w.next(); e; e = w.next()) s += e->name;
    return s;
}

std::string walkBackwards(const TQvElementList<Elem>& list) {
    std::string s;
    for (auto* n = list.lastNode(); n; n = n->prev) s += n->element->name;
    return s;
}

TEST(ElementList, InsertAfterAndRemoveLastKeepLinksConsistent) {
    Elem a('A'), b('B'), c('C'), d('D');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    ASSERT_EQ(list.append(&a), 0);
    ASSERT_EQ(list.append(&b), 0);
    ASSERT_EQ(list.append(&c), 0);
    ASSERT_EQ(list.insertAfter(&d, &b), 0);
    EXPECT_EQ(walk(list), "ABDC");
    EXPECT_EQ(walkBackwards(list), "CDBA");
    EXPECT_EQ(list.count(), 4);

    std::string popped;
    for (int i = 0; i < 4; ++i) popped += list.removeLast()->name;
    EXPECT_EQ(popped, "CDBA");
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.last(), nullptr);
    EXPECT_EQ(list.removeLast(), nullptr);
    EXPECT_EQ(list.firstNode(), nullptr);
    // The emptied list is whole again.
    list.append(&a);
    EXPECT_EQ(walk(list), "A");
    EXPECT_EQ(walkBackwards(list), "A");
}

TEST(ElementList, InsertAfterFallsBackToTail) {
    Elem a('A'), b('B'), x('X'), d('D'), e('E'), f('F');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    list.insertAfter(&a, &x);  // empty list, reference absent
    list.append(&b);
    list.insertAfter(&d, &x);  // not in the list
    list.insertAfter(&e, nullptr);
    list.insertAfter(&f, &e);  // after the tail: the tail moves
    EXPECT_EQ(walk(list), "ABDEF");
    EXPECT_EQ(walkBackwards(list), "FEDBA");
    EXPECT_EQ(list.last(), &f);
}

TEST(ElementList, RemoveTakesEveryOccurrenceAndMendsEnds) {
    Elem a('A'), b('B'), c('C');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    list.append(&a);
    list.append(&b);
    list.append(&a);
    EXPECT_TRUE(list.remove(&a));
    EXPECT_EQ(walk(list), "B");
    EXPECT_EQ(walkBackwards(list), "B");
    EXPECT_FALSE(list.remove(&a));
    EXPECT_FALSE(list.remove(&c));
    EXPECT_EQ(list.count(), 1);

    list.append(&c);
    EXPECT_TRUE(list.remove(&c));  // the tail
    list.append(&a);
    EXPECT_TRUE(list.remove(&b));  // the head
    EXPECT_EQ(walk(list), "A");
    EXPECT_EQ(walkBackwards(list), "A");
}

TEST(ElementList, ClearDeletesOnlyOwnedElements) {
    int deaths = 0;
    {
        TQvElementList<Elem> owning;
        EXPECT_TRUE(owning.getOwnsElements());
        owning.append(new Elem('A', &deaths));
        owning.append(nullptr);
        owning.append(new Elem('B', &deaths));
        EXPECT_EQ(owning.count(), 3);
        owning.clear();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(owning.count(), 0);
        owning.append(new Elem('C', &deaths));
    }  // the destructor clears
    EXPECT_EQ(deaths, 3);

    Elem a('A', &deaths);
    TQvElementList<Elem> borrowing;
    borrowing.setOwnsElements(false);
    EXPECT_FALSE(borrowing.getOwnsElements());
    borrowing.append(&a);
    borrowing.append(&a);
    borrowing.clear();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(borrowing.count(), 0);
}

// An element whose destructor unregisters itself from the list that is being cleared.
struct SelfRemoving : Elem {
    SelfRemoving(TQvElementList<Elem>* owner, int* deaths) : Elem('S', deaths), owner(owner) {}
    ~SelfRemoving() override { owner->remove(this); }
    TQvElementList<Elem>* owner;
};

TEST(ElementList, ClearSurvivesElementsThatRemoveThemselves) {
    int deaths = 0;
    TQvElementList<Elem> list;
    list.append(new SelfRemoving(&list, &deaths));
    list.append(new SelfRemoving(&list, &deaths));
    list.clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.count(), 0);
}

TEST(ElementList, WalkerAllowsRemovingTheCurrentElement) {
    Elem a('A'), b('B'), c('C');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    TQvElementListWalker<Elem> empty(list);
    EXPECT_EQ(empty.next(), nullptr);
    TQvElementListWalker<Elem> none(static_cast<const TQvElementList<Elem>*>(nullptr));
    EXPECT_EQ(none.next(), nullptr);

    list.append(&a);
    list.append(&b);
    list.append(&c);
    TQvElementListWalker<Elem> w(list);
    std::string seen;
    for (Elem* e = w.next(); e; e = w.next()) {
        seen += e->name;
        if (e == &b) list.remove(e);
    }
    EXPECT_EQ(seen, "ABC");
    EXPECT_EQ(w.next(), nullptr);
    EXPECT_EQ(walk(list), "AC");

    int deaths = 0;
    TQvElementList<Elem> owning;
    owning.append(new Elem('X', &deaths));
    owning.append(new Elem('Y', &deaths));
    TQvElementListWalker<Elem> ow(owning);
    for (Elem* e = ow.next(); e; e = ow.next()) {
        owning.remove(e);
        delete e;
    }
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(owning.count(), 0);
}

TEST(ElementList, CursorNeverOutlivesItsNode) {
    Elem a('A'), b('B'), c('C');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    EXPECT_EQ(list.nextFromCursor(), nullptr);
    list.append(&a);
    list.append(&b);
    list.append(&c);
    list.resetCursor();
    EXPECT_EQ(list.nextFromCursor(), &a);
    list.remove(&b);  // the cursor's node: the cursor moves on
    EXPECT_EQ(list.nextFromCursor(), &c);
    EXPECT_EQ(list.nextFromCursor(), nullptr);

    list.resetCursor();
    list.removeLast();
    list.removeLast();  // both remaining nodes, cursor on the first
    EXPECT_EQ(list.nextFromCursor(), nullptr);

    list.append(&a);
    list.append(&b);
    list.resetCursor();
    list.clear();
    EXPECT_EQ(list.nextFromCursor(), nullptr);
}

// A list given a node allocator takes every node from it and hands every node back, whichever way it goes.
struct CountingNodes {
    static inline int out = 0;
    static inline int taken = 0;
    static void* take() {
        ++out;
        ++taken;
        return std::malloc(sizeof(TQvElementList<int>::Node));
    }
    static void give(void* block) {
        --out;
        std::free(block);
    }
};

TEST(ElementList, NodesComeFromAndReturnToTheGivenAllocator) {
    static const TQvElementList<int>::NodeAllocator allocator{CountingNodes::take, CountingNodes::give};
    int values[6] = {};
    {
        TQvElementList<int> list;
        list.setOwnsElements(false);
        list.setNodeAllocator(&allocator);
        for (int& v : values) ASSERT_EQ(list.append(&v), 0);
        ASSERT_EQ(list.insertAfter(&values[0], &values[2]), 0);
        EXPECT_EQ(CountingNodes::out, 7);
        EXPECT_TRUE(list.remove(&values[0]));  // both of its nodes
        EXPECT_EQ(list.removeLast(), &values[5]);
        list.removeNode(list.firstNode());
        EXPECT_EQ(CountingNodes::out, 3);
        EXPECT_EQ(list.count(), 3);
    }
    EXPECT_EQ(CountingNodes::out, 0);  // the rest went back when the list was destroyed
    EXPECT_EQ(CountingNodes::taken, 7);
}

TEST(ElementList, LockedListFilledFromTwoThreadsKeepsEveryElement) {
    constexpr int kPerThread = 20000;
    std::vector<Elem> items;
    items.reserve(2 * kPerThread);
    for (int i = 0; i < 2 * kPerThread; ++i) items.emplace_back('x');
    TQvElementList<Elem> list;
    list.setOwnsElements(false);
    auto fill = [&](int from, bool useInsert) {
        for (int i = from; i < from + kPerThread; ++i) {
            if (useInsert)
                list.insertAfter(&items[i], &items[0]);
            else
                list.append(&items[i]);
        }
    };
    std::thread t1(fill, 0, false);
    std::thread t2(fill, kPerThread, true);
    t1.join();
    t2.join();
    ASSERT_EQ(list.count(), 2 * kPerThread);

    std::vector<int> seen(items.size(), 0);
    int forward = 0;
    list.lock();
    for (auto* n = list.firstNode(); n; n = n->next, ++forward) ++seen[n->element - items.data()];
    int backward = 0;
    for (auto* n = list.lastNode(); n; n = n->prev) ++backward;
    list.unlock();
    EXPECT_EQ(forward, 2 * kPerThread);
    EXPECT_EQ(backward, 2 * kPerThread);
    for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
}

// ---------------------------------------------------------------------------------------------------------

struct Item {
    Item* next;
    char name;
};

Item* item(char name) {
    auto* it = static_cast<Item*>(qvCalloc(1, sizeof(Item)));
    it->name = name;
    return it;
}

Item* chain(const char* names) {
    Item* head = nullptr;
    Item** at = &head;
    for (const char* p = names; *p; ++p) {
        *at = item(*p);
        at = &(*at)->next;
    }
    return head;
}

std::string names(const Item* head) {
    std::string s;
    for (; head; head = head->next) s += head->name;
    return s;
}

std::string gFreed;
void recordFree(void* node) {
    gFreed += static_cast<Item*>(node)->name;
}

int byName(const void* a, const void* b) {
    return (*static_cast<Item* const*>(a))->name - (*static_cast<Item* const*>(b))->name;
}

TEST(PlainList, InsertAfterIndex) {
    struct Case {
        const char* before;
        int index;
        const char* after;
        int position;
    };
    const Case cases[] = {
        {"", 0, "N", 0},      {"", 7, "N", 0},      {"AB", 0, "ANB", 1},   {"AB", 1, "ABN", 2},
        {"AB", 99, "ABN", 2}, {"AB", -1, "ABN", 2}, {"ABC", 1, "ABNC", 2},
    };
    for (const Case& c : cases) {
        Item* head = chain(c.before);
        Item* n = item('N');
        n->next = reinterpret_cast<Item*>(&head);  // garbage that an empty chain must clear
        if (*c.before) n->next = nullptr;
        EXPECT_EQ(qv_List::insertAfterIndex(&head, n, c.index), c.position) << c.before << " " << c.index;
        EXPECT_EQ(names(head), c.after) << c.before << " " << c.index;
        qv_List::freeAll(&head, nullptr);
        EXPECT_EQ(head, nullptr);
    }
}

TEST(PlainList, RemoveAt) {
    struct Case {
        const char* before;
        int index;
        const char* after;
        const char* freed;
    };
    const Case cases[] = {
        {"ABC", 0, "BC", "A"}, {"ABC", 1, "AC", "B"},  {"ABC", 2, "AB", "C"},
        {"ABC", 3, "ABC", ""}, {"ABC", -1, "ABC", ""}, {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        Item* head = chain(c.before);
        gFreed.clear();
        qv_List::removeAt(&head, c.index, recordFree);
        EXPECT_EQ(names(head), c.after) << c.before << " " << c.index;
        EXPECT_EQ(gFreed, c.freed) << c.before << " " << c.index;
        gFreed.clear();
        qv_List::freeAll(&head, recordFree);
        EXPECT_EQ(gFreed, c.after);
    }
}

TEST(PlainList, AppendAndClearCallFreeItemPerNode) {
    gFreed.clear();
    {
        qv_List list(recordFree);
        list.append(item('A'));
        list.append(item('B'));
        EXPECT_EQ(names(static_cast<Item*>(list.head)), "AB");
        EXPECT_EQ(static_cast<Item*>(list.tail)->name, 'B');
        list.clear();
        EXPECT_EQ(gFreed, "AB");
        EXPECT_EQ(list.head, nullptr);
        EXPECT_EQ(list.tail, nullptr);
        list.append(item('C'));
    }
    EXPECT_EQ(gFreed, "ABC");
}

int byNameWithArgs(const void* a, const void* b) {
    auto* x = static_cast<const qv_ListSortEntry*>(a);
    auto* y = static_cast<const qv_ListSortEntry*>(b);
    int d = static_cast<Item*>(x->node)->name - static_cast<Item*>(y->node)->name;
    bool descending = *static_cast<bool*>(x->argA);
    ++*static_cast<int*>(x->argB);
    return descending ? -d : d;
}

TEST(PlainList, Sorts) {
    const char* inputs[] = {"", "Q", "DBCA", "ZZAYA"};
    for (const char* in : inputs) {
        std::string ascending = in, descending = in;
        std::sort(ascending.begin(), ascending.end());
        std::sort(descending.rbegin(), descending.rend());

        Item* head = chain(in);
        EXPECT_TRUE(qv_List::sort(&head, byName));
        EXPECT_EQ(names(head), ascending);

        bool desc = true;
        int calls = 0;
        EXPECT_EQ(qv_List::sortWithArgs(&head, byNameWithArgs, &desc, &calls), 0);
        EXPECT_EQ(names(head), descending);
        EXPECT_EQ(calls > 0, ascending.size() > 1);
        qv_List::freeAll(&head, nullptr);
    }
}

// The caller's own typed {head, tail} pair.
struct ItemList {
    Item* head = nullptr;
    Item* tail = nullptr;
};

ItemList itemList(const char* names) {
    ItemList l;
    l.head = chain(names);
    for (l.tail = l.head; l.tail && l.tail->next;) l.tail = l.tail->next;
    return l;
}

TEST(LinkList, InsertPositions) {
    struct Case {
        const char* before;
        int position;
        const char* after;
    };
    const Case cases[] = {
        {"", -1, "N"},      {"", 5, "N"},       {"ABC", -1, "NABC"}, {"ABC", 0, "ANBC"}, {"ABC", 1, "ABNC"},
        {"ABC", 2, "ABCN"}, {"ABC", 9, "ABCN"}, {"ABC", -2, "ABCN"}, {"A", 0, "AN"},
    };
    for (const Case& c : cases) {
        ItemList l = itemList(c.before);
        Item* n = item('N');
        n->next = reinterpret_cast<Item*>(&l);  // must be cleared where the node becomes the last
        if (*c.before && c.position == -1) n->next = nullptr;
        EXPECT_EQ(linkListInsert(&l, n, c.position), n);
        EXPECT_EQ(names(l.head), c.after) << c.before << " " << c.position;
        ASSERT_NE(l.tail, nullptr);
        EXPECT_EQ(l.tail->next, nullptr);
        EXPECT_EQ(l.tail->name, c.after[std::strlen(c.after) - 1]) << c.before << " " << c.position;
        linkListFreeAll(&l, nullptr);
        EXPECT_EQ(l.head, nullptr);
        EXPECT_EQ(l.tail, nullptr);
    }
}

TEST(LinkList, RemoveAtMendsTailAndSortRelinks) {
    ItemList l = itemList("ABC");
    gFreed.clear();
    listRemoveAt(&l, 2, recordFree);
    EXPECT_EQ(gFreed, "C");
    EXPECT_EQ(l.tail->name, 'B');
    listRemoveAt(&l, 5, recordFree);
    EXPECT_EQ(names(l.head), "AB");
    linkListInsert(&l, item('C'), 99);  // lands after the mended tail
    EXPECT_EQ(names(l.head), "ABC");
    listRemoveAt(&l, 0, nullptr);
    listRemoveAt(&l, 0, nullptr);
    listRemoveAt(&l, 0, nullptr);
    EXPECT_EQ(l.head, nullptr);
    EXPECT_EQ(l.tail, nullptr);

    EXPECT_EQ(listSort(&l, byName), QV_ERROR);
    l = itemList("CAB");
    EXPECT_EQ(listSort(&l, byName), QV_OK);
    EXPECT_EQ(names(l.head), "ABC");
    EXPECT_EQ(l.tail->name, 'C');
    linkListInsert(&l, item('D'), 99);
    EXPECT_EQ(names(l.head), "ABCD");

    QvLinkList plain;
    linkListInsert(&plain, item('X'), 0);
    EXPECT_EQ(listSort(&plain, byName), QV_OK);
    EXPECT_EQ(plain.head, plain.tail);
    linkListFreeAll(&plain, nullptr);
    linkListFreeAll(&l, nullptr);
}

}  // namespace
