#pragma once
// A question box answers after its asker may have gone (the surface closed it, the user closed the dialog
// under it). The asker owns a link to itself and clears it when it goes; the result objects it hands out keep
// a share of the link and find the asker gone instead of touching freed memory.

#include <memory>

template <class T>
class WembricOwnerLink {
public:
    explicit WembricOwnerLink(T* owner) : slot(std::make_shared<T*>(owner)) {}
    ~WembricOwnerLink() { *slot = nullptr; }
    WembricOwnerLink(const WembricOwnerLink&) = delete;
    WembricOwnerLink& operator=(const WembricOwnerLink&) = delete;

    // What a result keeps: the owner while it lives, null after.
    class Weak {
    public:
        Weak() = default;
        explicit Weak(std::shared_ptr<T*> s) : slot(std::move(s)) {}
        T* get() const { return slot ? *slot : nullptr; }

    private:
        std::shared_ptr<T*> slot;
    };
    Weak weak() const { return Weak(slot); }

private:
    std::shared_ptr<T*> slot;
};
