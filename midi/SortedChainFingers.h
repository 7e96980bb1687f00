#pragma once
// Insertion points into a singly linked chain kept in order of time, for queues whose events mostly arrive in
// time order or close to it. Each finger trails the chain's latest event by about 4^k time units (k = 0..7):
// an insert earlier than the latest starts from the nearest finger at or before its time instead of the head,
// so it walks about as far as it is out of order, however long the queue.
//
// The owner keeps the chain (head, tail, next links) and calls forgetUpTo/clear whenever it unlinks events.

#include <cstdint>

template <typename Event>
class SortedChainFingers {
public:
    static constexpr int kFingers = 8;

    void clear() {
        for (Event*& f : fingers) f = nullptr;
    }
    // After the leading events of time <= t were unlinked: the fingers on them go.
    void forgetUpTo(int64_t t) {
        for (Event*& f : fingers)
            if (f && f->time <= t) f = nullptr;
    }

    // Links `e` (time t, next null) after every event of the chain whose time is at most t.
    void insert(Event*& head, Event*& tail, Event* e, int64_t t) {
        if (!head) {
            head = tail = e;
        } else if (t >= tail->time) {
            tail->next = e;
            tail = e;
        } else {
            Event* before = nullptr;
            for (Event* f : fingers)
                if (f && f->time <= t && (!before || f->time > before->time)) before = f;
            Event* at = before ? before->next : head;
            while (at->time <= t) {  // the tail is later than t, so a later event always exists
                before = at;
                at = at->next;
            }
            e->next = at;
            if (before)
                before->next = e;
            else
                head = e;
        }
        follow(head, tail->time);
    }

private:
    void follow(Event* head, int64_t latest) {
        int64_t span = 1;
        for (Event*& f : fingers) {
            const int64_t target = latest - span;
            span *= 4;
            if (!f) {
                if (head->time > target) continue;
                f = head;
            }
            while (f->next && f->next->time <= target) f = f->next;
        }
    }

    Event* fingers[kFingers] = {};
};
