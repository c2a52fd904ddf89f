#include "core/params/media_param_base.h"

MediaParam::~MediaParam() {
    // Index walk: an observer's OnParamDestroyed must not detach others, but if it
    // does the walk still stays inside the list.
    for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->OnParamDestroyed();
}

void MediaParam::RemoveControl(MediaControl* control) {
    controls_.remove(control);
}

void MediaParam::NotifyChanged(MediaControl* source) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        MediaControl* c = controls_[i];
        if (c != source) c->OnChanged(source);
    }
}

void MediaParam::Nudge(int, MediaControl*) {}
