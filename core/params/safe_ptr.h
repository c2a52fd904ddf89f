// Shared ownership through a counted block. An empty handle still owns a block;
// the last release destroys the object by its own destructor.
#pragma once

#include <utility>

template <class T>
struct SafePtrBlock {
    T* object = nullptr;
    long count = 1;
};

template <class T>
class QS_SafePtr {
public:
    QS_SafePtr() : block_(new SafePtrBlock<T>) {}
    explicit QS_SafePtr(T* object) : block_(new SafePtrBlock<T>{object, 1}) {}
    QS_SafePtr(const QS_SafePtr& o) : block_(o.block_) {
        if (block_) ++block_->count;
    }
    QS_SafePtr(QS_SafePtr&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    QS_SafePtr& operator=(const QS_SafePtr& o) {
        if (this != &o) {
            Release();
            block_ = o.block_;
            if (block_) ++block_->count;
        }
        return *this;
    }
    QS_SafePtr& operator=(QS_SafePtr&& o) noexcept {
        if (this != &o) {
            Release();
            block_ = std::exchange(o.block_, nullptr);
        }
        return *this;
    }
    ~QS_SafePtr() { Release(); }

    // Drops this handle's share; the handle holds no block afterwards.
    void Release() {
        if (!block_) return;
        if (--block_->count <= 0) {
            delete block_->object;
            delete block_;
        }
        block_ = nullptr;
    }

    T* get() const { return block_ ? block_->object : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    long UseCount() const { return block_ ? block_->count : 0; }
    bool SharesWith(const QS_SafePtr& o) const { return block_ && block_ == o.block_; }

private:
    SafePtrBlock<T>* block_;
};
