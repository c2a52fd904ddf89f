// The two line effects on a path that follow the item's timeline: the growing line,
// whose ribbon grows from the path's start as the timeline's value rises (and shrinks,
// or empties from its tail, as it falls), and the sliding line, whose ribbon of fixed
// length slides along the path once per "on" phase.
#pragma once

#include "particles/lines/line_ctrl.h"

class KZI_GrovingLine : public KZI_StaticLineCtrl {
public:
    static constexpr DWORD kVersion = 2;

    KZI_GrovingLine() = default;
    KZI_GrovingLine(const KZI_GrovingLine& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_GrovingLine* Clone() const override { return new KZI_GrovingLine(*this); }
    void UpdateParticles(float t) override;
    float WidthAt(float distance) override;
    float AlphaAt(float distance) override;

    FadeProfile tailWidthProfile;
    FadeProfile tailAlphaProfile;
    MediaParamT<int> retractOnFadeOut{0};
    float grownLength = 0.0f;   // pixels
    int previousState = 1;      // the timeline's state seen last; off at first
};

class KZI_SlidingLine : public KZI_StaticLineCtrl {
public:
    static constexpr DWORD kVersion = 1;
    // Under a continuous timeline (no phases of its own) a slide takes this long.
    static constexpr float kContinuousSlideSeconds = 5.0f;

    KZI_SlidingLine() = default;
    KZI_SlidingLine(const KZI_SlidingLine& o);

    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    KZI_SlidingLine* Clone() const override { return new KZI_SlidingLine(*this); }
    void UpdateParticles(float t) override;
    float WidthAt(float distance) override;
    float AlphaAt(float distance) override;

    MediaParamT<unsigned int> windowLength{0u};   // pixels
    MediaParamT<int> directionMode{0};            // 1: every slide the other way round
    bool armed = false;   // seen in a state other than "on" since the last slide began

private:
    // A new slide: direction chosen by the mode, the head restarted for `cycle` seconds.
    void StartSlide(float cycle);
    // The profiles' parameter: 1 at the head, 0 one window length behind it.
    float ProfileParameter(float distance) const;

    float continuousTime_ = -1.0f;   // into the present slide under a continuous timeline
};
