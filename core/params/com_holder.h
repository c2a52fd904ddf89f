// Owner of one reference to a COM-style interface (AddRef/Release), as the stored
// parameter types hold their media objects.
//
// Construction from a raw pointer ADOPTS: it takes over the caller's reference and adds
// none, so `ComHolder<I>(p)` is right for a fresh Create result and one Release short
// for a borrowed pointer. ComPtr (platform/win/com.h) is the other way round: its raw
// pointer constructor adds a reference and ComPtr::Attach adopts. New code holds COM
// objects in ComPtr; ComHolder stays for the parameter types that are built on it.
#pragma once

#include <utility>

template <class I>
class ComHolder {
public:
    ComHolder() = default;
    // Adopts the caller's reference; no AddRef (unlike ComPtr's constructor).
    explicit ComHolder(I* p) : p_(p) {}
    ComHolder(const ComHolder& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    ComHolder(ComHolder&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComHolder& operator=(const ComHolder& o) {
        if (o.p_) o.p_->AddRef();
        Reset();
        p_ = o.p_;
        return *this;
    }
    ComHolder& operator=(ComHolder&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ~ComHolder() { Reset(); }

    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    // Releases what is held and hands out the slot for a creation call to fill.
    I** Out() {
        Reset();
        return &p_;
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};
