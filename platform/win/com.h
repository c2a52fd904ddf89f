// COM-style objects of this layer: the reference-counting base, the query step, and the
// intrusive handle that holds one reference. Device, sound and effect objects all use them.
#pragma once

#include <atomic>
#include <utility>

#include "platform/win/guid.h"
#include "platform/win/result.h"
#include "platform/win/types.h"

// Objects are reference-counted like COM objects: the creator gets one reference,
// AddRef adds one, Release drops one and deletes the object at zero.
class IUnknown {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

using REFIID = const GUID&;

// An interface that can be asked for the object's other interfaces. The ids are this
// program's own values: no object here is shared outside the process.
class IQueryable : public IUnknown {
public:
    // S_OK with a new reference in *out, or E_NOINTERFACE with *out null.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
};

// The usual implementation of the count; T is the most derived interface.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    ULONG RefCount() const { return refs_; }

private:
    std::atomic<ULONG> refs_{1};
};

// Holds one reference. Assigning adds a reference to the new object before releasing the old one,
// so self-assignment is harmless.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : p_(p) {   // adds a reference, like assigning to a COM holder
        if (p_) p_->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& o) {
        Assign(o.p_);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        if (this != &o) {
            Reset();
            p_ = std::exchange(o.p_, nullptr);
        }
        return *this;
    }
    ComPtr& operator=(T* p) {
        Assign(p);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller owns (an out parameter of a Create call).
    static ComPtr Attach(T* p) {
        ComPtr r;
        r.p_ = p;
        return r;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // For Create/Get calls that write a new reference: releases the held one first.
    T** ReleaseAndGetAddressOf() {
        Reset();
        return &p_;
    }
    T** GetAddressOf() { return &p_; }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const ComPtr& o) const { return p_ == o.p_; }
    bool operator==(const T* p) const { return p_ == p; }

private:
    void Assign(T* p) {
        if (p) p->AddRef();
        if (T* old = std::exchange(p_, p)) old->Release();
    }
    T* p_ = nullptr;
};

template <class T>
void SafeRelease(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
    }
}
