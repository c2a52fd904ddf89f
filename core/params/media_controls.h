// Reusable observers: one bound to a parameter, one that calls a member function
// of an owner, one that calls a plain function with the value, and the list in
// which an object keeps the observers it made for itself.
#pragma once

#include <vector>

#include "core/params/media_param.h"

// Observer bound to one parameter of type P (empty when detached).
template <class P>
class MediaControlT : public MediaControl {
public:
    MediaControlT() = default;
    ~MediaControlT() override { Detach(); }

    // Moves the observer to `param`, appends it there and brings it up to date at once.
    void Attach(P* param) {
        Detach();
        param_ = param;
        if (param_) param_->AddControl(this);
        OnChanged(nullptr);
    }
    void Detach() {
        if (param_) param_->RemoveControl(this);
        param_ = nullptr;
    }

    void OnParamDestroyed() override { param_ = nullptr; }
    void OnChanged(MediaControl*) override {}

    P* Param() const { return param_; }

protected:
    P* param_ = nullptr;
};

// Calls target->*fn() on every change of the parameter; not called when installed.
template <class C>
class SmartCalbackCtrl : public MediaControl {
public:
    using Callback = void (C::*)();

    SmartCalbackCtrl(C* target, Callback fn, MediaParam* param) : target_(target), fn_(fn), param_(param) {
        if (param_) param_->AddControl(this);
    }
    ~SmartCalbackCtrl() override {
        if (param_) param_->RemoveControl(this);
    }

    void OnParamDestroyed() override { param_ = nullptr; }
    void OnChanged(MediaControl*) override {
        if (target_ && fn_) (target_->*fn_)();
    }

    MediaParam* Param() const { return param_; }

private:
    C* target_;
    Callback fn_;
    MediaParam* param_;
};

// Calls fn(target, value) on every change, and once when attached.
template <class T, class C>
class QS_FunLightCtrl : public MediaControlT<MediaParamTB<T>> {
public:
    using Function = void (*)(C*, T);

    QS_FunLightCtrl(Function fn, C* target) : fn_(fn), target_(target) {}

    void OnChanged(MediaControl*) override {
        if (fn_ && this->param_) fn_(target_, this->param_->Get());
    }

private:
    Function fn_;
    C* target_;
};

// The observers one object made for itself. Every owner in the system sets
// ownsTarget to false; the list then never deletes its target.
template <class C>
class MediaControlList {
public:
    explicit MediaControlList(C* target = nullptr, bool ownsTarget = true) : target_(target), ownsTarget_(ownsTarget) {}
    MediaControlList(const MediaControlList&) = delete;
    MediaControlList& operator=(const MediaControlList&) = delete;
    ~MediaControlList() {
        Clear();
        if (ownsTarget_) delete target_;
    }

    void SetTarget(C* target, bool ownsTarget) {
        target_ = target;
        ownsTarget_ = ownsTarget;
    }
    C* Target() const { return target_; }

    // A function control on `param` for the list's target; fn runs once at once.
    template <class T>
    QS_FunLightCtrl<T, C>* AddFunCtrl(MediaParamTB<T>& param, void (*fn)(C*, T)) {
        auto* ctrl = new QS_FunLightCtrl<T, C>(fn, target_);
        controls_.push_back(ctrl);
        ctrl->Attach(&param);
        return ctrl;
    }
    // Takes ownership of a control made elsewhere.
    void Add(MediaControl* control) { controls_.push_back(control); }

    // Deletes every control (each detaches itself).
    void Clear() {
        for (MediaControl* c : controls_) delete c;
        controls_.clear();
    }
    std::size_t Size() const { return controls_.size(); }

private:
    C* target_;
    bool ownsTarget_;
    std::vector<MediaControl*> controls_;
};
