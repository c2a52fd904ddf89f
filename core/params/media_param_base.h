// Observable values: a parameter keeps an ordered list of observers and tells
// them when its value changes. Observers are not owned by the parameter.
#pragma once

#include <cstddef>
#include <vector>

class MediaControl;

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
    std::vector<MediaControl*> controls_;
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
