// Undoable parameters. Three ways for a value to arrive:
//   Set(v, source)  store and notify the observers only when v differs;
//   Assign(v) / =   copy the value and move the undo baseline, notify nobody;
//   Load(v) / Ref() the stream writes the value in place, notify nobody.
#pragma once

#include "core/params/media_param_base.h"
#include "core/params/undo_ctrl.h"

template <class T>
class MediaParamT : public MediaParamTB<T> {
public:
    MediaParamT() { BindUndo(); }
    explicit MediaParamT(const T& v) : MediaParamTB<T>(v) { BindUndo(); }
    // Copies the value only: a fresh list holding just the own undo control.
    MediaParamT(const MediaParamT& o) : MediaParamTB<T>(o) { BindUndo(); }
    MediaParamT& operator=(const MediaParamT& o) {
        Assign(o.Get());
        return *this;
    }
    ~MediaParamT() override {
        // The history goes first and must get no OnParamDestroyed from the base.
        MediaParam::RemoveControl(&undo_);
    }

    void Assign(const T& v) {
        this->value_ = v;
        undo_.OnChanged(nullptr);
    }

    UndoCtrlT<T>& Undo() { return undo_; }
    const UndoCtrlT<T>& Undo() const { return undo_; }

private:
    void BindUndo() {
        undo_.Bind(this);
        this->AddControl(&undo_);
        undo_.OnChanged(nullptr);
    }

    UndoCtrlT<T> undo_;
};

// A float setting that the arrow keys of an editing host step by 1.0.
class KZI_MediaFloat : public MediaParamT<float> {
public:
    KZI_MediaFloat() : MediaParamT<float>(0.0f) {}
    explicit KZI_MediaFloat(float v) : MediaParamT<float>(v) {}
    KZI_MediaFloat(const KZI_MediaFloat&) = default;
    KZI_MediaFloat& operator=(const KZI_MediaFloat&) = default;

    void Nudge(int direction, MediaControl* source) override {
        float v = Get();
        if (direction == 0)
            v += 1.0f;
        else if (direction == 1)
            v -= 1.0f;
        else
            return;
        Set(v, source);
    }
};
