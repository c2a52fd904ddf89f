// Owner of one reference to a COM-style interface (AddRef/Release).
#pragma once

#include <utility>

template <class I>
class ComHolder {
public:
    ComHolder() = default;
    // Takes over the caller's reference; no AddRef.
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
