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
    explicit QS_SafePtr(T* object) : block_(new SafePtrBlock<T>{object, 1}), object_(object) {}
    QS_SafePtr(const QS_SafePtr& o) : block_(o.block_), object_(o.object_) {
        if (block_) ++block_->count;
    }
    QS_SafePtr(QS_SafePtr&& o) noexcept
        : block_(std::exchange(o.block_, nullptr)), object_(std::exchange(o.object_, nullptr)) {}
    QS_SafePtr& operator=(const QS_SafePtr& o) {
        if (this != &o) {
            Release();
            block_ = o.block_;
            object_ = o.object_;
            if (block_) ++block_->count;
        }
        return *this;
    }
    QS_SafePtr& operator=(QS_SafePtr&& o) noexcept {
        if (this != &o) {
            Release();
            block_ = std::exchange(o.block_, nullptr);
            object_ = std::exchange(o.object_, nullptr);
        }
        return *this;
    }
    ~QS_SafePtr() { Release(); }

    // Drops this handle's share; the handle holds no block afterwards.
    void Release() {
        SafePtrBlock<T>* block = std::exchange(block_, nullptr);
        object_ = nullptr;
        if (block && --block->count <= 0) Destroy(block);
    }

    T* get() const { return object_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    long UseCount() const { return block_ ? block_->count : 0; }
    bool SharesWith(const QS_SafePtr& o) const { return block_ && block_ == o.block_; }

private:
    // Out of line: GCC 12 otherwise follows inlined handles into a false use-after-free warning.
    [[gnu::noinline]] static void Destroy(SafePtrBlock<T>* block) {
        delete block->object;
        delete block;
    }

    SafePtrBlock<T>* block_;
    // The block's object, kept beside it so that a dereference costs no extra load;
    // a block's object never changes.
    T* object_ = nullptr;
};
