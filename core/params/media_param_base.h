// Observable values: a parameter keeps an ordered list of observers and tells
// them when its value changes. Observers are not owned by the parameter.
#pragma once

#include <cstddef>

class MediaControl;

// The observers of one parameter, in attach order. Nearly every parameter has one or
// two (its undo history, a self-observer), so those live inline and a parameter
// allocates nothing for its list.
class MediaControlSeq {
public:
    MediaControlSeq() : data_(inline_) {}
    MediaControlSeq(const MediaControlSeq&) = delete;
    MediaControlSeq& operator=(const MediaControlSeq&) = delete;
    ~MediaControlSeq() {
        if (data_ != inline_) delete[] data_;
    }

    void push_back(MediaControl* c) {
        if (size_ == capacity_) Grow();
        data_[size_++] = c;
    }
    // Removes every occurrence, keeping the order of the rest.
    void remove(MediaControl* c) {
        std::size_t w = 0;
        for (std::size_t r = 0; r < size_; ++r)
            if (data_[r] != c) data_[w++] = data_[r];
        size_ = static_cast<unsigned>(w);
    }
    std::size_t size() const { return size_; }
    MediaControl* operator[](std::size_t i) const { return data_[i]; }

private:
    void Grow() {
        const unsigned capacity = capacity_ * 2;
        auto* data = new MediaControl*[capacity];
        for (unsigned i = 0; i < size_; ++i) data[i] = data_[i];
        if (data_ != inline_) delete[] data_;
        data_ = data;
        capacity_ = capacity;
    }

    MediaControl** data_;
    unsigned size_ = 0;
    unsigned capacity_ = 2;
    MediaControl* inline_[2] = {nullptr, nullptr};
};

class MediaParam {
public:
    MediaParam() = default;
    // A copy starts with no observers: observers belong to the parameter they attached to.
    MediaParam(const MediaParam&) {}
    MediaParam& operator=(const MediaParam&) { return *this; }
    // Tells every observer still attached, in list order, that the parameter is gone.
    virtual ~MediaParam();

    // Removes every occurrence of the control; a control that is not listed is ignored.
    virtual void RemoveControl(MediaControl* control);
    // Calls OnChanged(source) on every observer in attach order, skipping the source itself.
    virtual void NotifyChanged(MediaControl* source);
    virtual void Nudge(int direction, MediaControl* source);

    // Appends at the end of the list; the same control may be listed twice.
    void AddControl(MediaControl* control) { controls_.push_back(control); }
    std::size_t ControlCount() const { return controls_.size(); }
    MediaControl* ControlAt(std::size_t i) const { return controls_[i]; }

private:
    MediaControlSeq controls_;
};

class MediaControl {
public:
    MediaControl() = default;
    MediaControl(const MediaControl&) = delete;
    MediaControl& operator=(const MediaControl&) = delete;
    virtual ~MediaControl() = default;

    // The observed parameter is being destroyed: forget it, never touch it again.
    virtual void OnParamDestroyed() {}
    virtual bool SuppressesUndo() const { return false; }
    // source: the control that caused the change, or null for the program's own changes.
    virtual void OnChanged(MediaControl* source) = 0;
};

// Equality that decides whether a set is a change. Floats compare as floats, so a
// NaN always counts as a change. Specialise for value types without operator==.
template <class T>
struct MediaParamEquals {
    static bool Equal(const T& a, const T& b) { return a == b; }
};

// A parameter holding one value, without undo history.
template <class T>
class MediaParamTB : public MediaParam {
public:
    using value_type = T;

    MediaParamTB() = default;
    explicit MediaParamTB(const T& v) : value_(v) {}
    MediaParamTB(const MediaParamTB& o) : MediaParam(), value_(o.value_) {}
    MediaParamTB& operator=(const MediaParamTB& o) {
        value_ = o.value_;
        return *this;
    }

    const T& Get() const { return value_; }

    // set: store and notify only when the value differs. Returns whether it changed.
    bool Set(const T& v, MediaControl* source = nullptr) {
        if (MediaParamEquals<T>::Equal(value_, v)) return false;
        value_ = v;
        NotifyChanged(source);
        return true;
    }
    // load: the value written in place; nobody is notified.
    void Load(const T& v) { value_ = v; }
    // In-place access for readers that fill the value directly (the load idiom).
    T& Ref() { return value_; }

protected:
    T value_{};
};
