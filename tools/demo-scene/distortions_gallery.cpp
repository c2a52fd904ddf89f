/*
 * Builds six slides that lay distortion, cloud, night, flow and heat items over the same picture,
 * and appends them to a show. Each slide starts from Slide, has its items set up and moved into
 * settingsA, and is then pushed to the show. Items that carry their own effect get it through
 * AddReferenceDistortionEffect, which finds the bytes in a static table, stores them in the
 * document and returns the link that the item keeps. The document passed in therefore has to be
 * the one saved with the show. Regions and centres are given as fractions of the picture and
 * become pixels here.
 */
#include "tools/demo-scene/distortions_gallery.h"

#include <cstring>
#include <memory>

#include "effects/central_distortions.h"
#include "effects/cloud_fx.h"
#include "effects/day_to_night.h"
#include "effects/heat_distortion.h"
#include "effects/line_distortions.h"
#include "effects/quillfin_flows.h"
#include "core/timing/smart_timing.h"

// The name is pasted into a C symbol, so ORV_REFERENCE_EFFECT(bend) declares
// orv_reference_bend_effect. The extern "C" keeps the symbol unmangled, so it has to be defined
// under exactly that name.
#define ORV_REFERENCE_EFFECT(name) extern "C" const unsigned char* orv_reference_##name##_effect(std::size_t* size);
ORV_REFERENCE_EFFECT(rotation)
ORV_REFERENCE_EFFECT(bend)
ORV_REFERENCE_EFFECT(clouds)
ORV_REFERENCE_EFFECT(perspective)
ORV_REFERENCE_EFFECT(stretch)
ORV_REFERENCE_EFFECT(day_to_night)
ORV_REFERENCE_EFFECT(flow_linear)
ORV_REFERENCE_EFFECT(flow_radial)
ORV_REFERENCE_EFFECT(flow_vortex)
ORV_REFERENCE_EFFECT(heat_distortion)
#undef ORV_REFERENCE_EFFECT

namespace {

struct Reference {
    const char* name;
    // Returns the start of the effect's bytes and writes their number through the pointer.
    const unsigned char* (*bytes)(std::size_t*);
};

// Searched from the top by ReferenceDistortionEffect. A new effect needs both a declaration above
// and a row here. The name is also the stem of the file name in the document, "bend" giving
// "bend.fx".
const Reference kReferences[] = {
    {"rotation", orv_reference_rotation_effect},
    {"bend", orv_reference_bend_effect},
    {"clouds", orv_reference_clouds_effect},
    {"perspective", orv_reference_perspective_effect},
    {"stretch", orv_reference_stretch_effect},
    {"day_to_night", orv_reference_day_to_night_effect},
    {"flow_linear", orv_reference_flow_linear_effect},
    {"flow_radial", orv_reference_flow_radial_effect},
    {"flow_vortex", orv_reference_flow_vortex_effect},
    {"heat_distortion", orv_reference_heat_distortion_effect},
};

// Width and height should be the picture's own size in pixels: the camera area is set from them,
// and the callers scale their regions by the same two numbers.
QS_SafePtr<QS_SlideContainer> Slide(QS_DocResManager& doc, const EmbeddedFileRecord& picture, UINT width,
                                    UINT height, const char16_t* name) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    // Eight seconds. The night item's timeline is fitted to this length, so change the two
    // together.
    slide->display.Assign(8.0f);
    return slide;
}

void Place(QS_FX_Constructor& fx, float w, float h, float x0, float y0, float x1, float y1) {
    PlaceEffectRegion(fx, w, h, x0, y0, x1, y1);
}

// The clouds take their region the other way round: corner 2 below corner 1 and
// corner 3 to its right, their picture running across from 1 to 3 and down from 1 to 2.
void PlaceClouds(QS_CloudFX& fx, float w, float h, float x0, float y0, float x1, float y1) {
    // In the array, which counts from 0, corners[1] is the lower left and corners[2] the upper
    // right, the reverse of PlaceEffectRegion. Placing clouds with that function would swap their
    // across and down.
    fx.region.corners[0].Load(D3DXVECTOR3(w * x0, h * y0, 0.0f));
    fx.region.corners[1].Load(D3DXVECTOR3(w * x0, h * y1, 0.0f));
    fx.region.corners[2].Load(D3DXVECTOR3(w * x1, h * y0, 0.0f));
    fx.region.corners[3].Load(D3DXVECTOR3(w * x1, h * y1, 0.0f));
}

// The fractions are of the whole picture, not of the item's region: the middle of a region from
// 0.55 to 0.95 is given as 0.75.
void Centre(QS_CentralBased& fx, float w, float h, float x, float y) { fx.center.Load(D3DXVECTOR3(w * x, h * y, 0.0f)); }

}  // namespace

// Corners run row by row: upper left, upper right, lower left, lower right. Nothing is sorted or
// clamped, so pass x0 < x1 and y0 < y1. With w = 1000, 0.55 to 0.95 becomes 550 to 950.
void PlaceEffectRegion(QS_FX_Constructor& fx, float w, float h, float x0, float y0, float x1, float y1) {
    fx.region.corners[0].Load(D3DXVECTOR3(w * x0, h * y0, 0.0f));
    fx.region.corners[1].Load(D3DXVECTOR3(w * x1, h * y0, 0.0f));
    fx.region.corners[2].Load(D3DXVECTOR3(w * x0, h * y1, 0.0f));
    fx.region.corners[3].Load(D3DXVECTOR3(w * x1, h * y1, 0.0f));
}

// Compares names exactly, case included, so name must not be null. The result is a copy that the
// caller may keep or change without touching the static bytes.
std::vector<BYTE> ReferenceDistortionEffect(const char* name) {
    for (const Reference& r : kReferences)
        if (std::strcmp(r.name, name) == 0) {
            // Filled in by the call below, which has to run before size marks the end of the
            // range.
            std::size_t size = 0;
            const unsigned char* bytes = r.bytes(&size);
            return std::vector<BYTE>(bytes, bytes + size);
        }
    return {};
}

// Key, path and stamp are all read from one link made from the finished record, so what the item
// stores and what the document files it under agree. The name has to be one from kReferences for
// the record to hold an effect.
QS_HLSLEffectFile AddReferenceDistortionEffect(QS_DocResManager& doc, const char* name) {
    const std::vector<BYTE> bytes = ReferenceDistortionEffect(name);
    EmbeddedFileRecord record(Utf8ToWide(std::string(name) + ".fx"));
    record.SetData(bytes.data(), bytes.size());
    const QS_FileLink3 link(record);
    // Replaces whatever the key held, so adding the same effect again leaves one record and not a
    // growing list.
    doc.Tables().embeddedFiles[link.Key()] = {record};
    QS_HLSLEffectFile file;
    file.AssignValue(link.Path(), link.Stamp());
    return file;
}

// New slides go after those the show already holds. An item's pointer is empty once it is moved
// into settingsA, so each setting has to be made before that push.
void AddDistortionGallerySlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const EmbeddedFileRecord& picture,
                                UINT width, UINT height, const EmbeddedFileRecord& tile) {
    const float w = float(width), h = float(height);
    // Items are drawn last first: the picture turns slowly on an ellipse, swells and
    // sinks about the upper third and ripples from the middle; a window in the lower
    // right shows the picture bending to and fro.
    {
        // Pushed in the order bend, ripples, swell, turn, and so drawn turn first and bend last.
        // The bend window thus works on a picture already turned, swollen and rippled.
        auto slide = Slide(doc, picture, width, height, u"Central distortions");
        auto bend = std::make_unique<QS_BendFX>();
        bend->name = u"Bend";
        bend->effectFile = AddReferenceDistortionEffect(doc, "bend");
        Place(*bend, w, h, 0.55f, 0.55f, 0.95f, 0.95f);
        Centre(*bend, w, h, 0.75f, 0.75f);
        bend->motionMode.Assign(3);
        bend->angleA.Set(200);
        bend->angleB.Set(200);
        bend->bendStrength.Set(100);
        bend->speed.Set(60);
        slide->settingsA.push_back(std::move(bend));
        auto waves = std::make_unique<QS_RadialWaveFX>();
        waves->name = u"Ripples";
        // Full-frame items such as this one and the swell are given a centre but no region.
        waves->fullFrame.Assign(1);
        waves->outward.Assign(1);
        Centre(*waves, w, h, 0.5f, 0.5f);
        slide->settingsA.push_back(std::move(waves));
        auto expand = std::make_unique<QS_ExpandFX>();
        expand->name = u"Swell";
        expand->fullFrame.Assign(1);
        expand->motionMode.Assign(3);
        expand->expansion.Set(60);
        expand->contraction.Set(40);
        Centre(*expand, w, h, 0.5f, 0.3f);
        slide->settingsA.push_back(std::move(expand));
        auto turn = std::make_unique<QS_RotationFX>();
        turn->name = u"Turn";
        turn->effectFile = AddReferenceDistortionEffect(doc, "rotation");
        turn->ellipse.Set(800);
        turn->ellipseAngle.Assign(30);
        turn->speed.Set(8);   // a third of a turn over the slide
        Centre(*turn, w, h, 0.5f, 0.5f);
        slide->settingsA.push_back(std::move(turn));
        show.slides.push_back(slide);
    }
    // White clouds with grey bellies drifting across the upper half towards a horizon.
    {
        auto slide = Slide(doc, picture, width, height, u"Clouds");
        auto clouds = std::make_unique<QS_CloudFX>();
        clouds->name = u"Clouds";
        clouds->effectFile = AddReferenceDistortionEffect(doc, "clouds");
        clouds->picture = doc.AddImageFile(tile);
        // The upper half of the picture, full width.
        PlaceClouds(*clouds, w, h, 0.0f, 0.0f, 1.0f, 0.5f);
        clouds->color1.Assign(0x00FFFFFF);
        clouds->color2.Assign(0x00A09890);
        clouds->threshold.Set(10);
        clouds->projection.perspective.Set(100);
        clouds->projection.horizon.Set(1);
        clouds->angle.Assign(10);
        clouds->speed.Set(80);
        slide->settingsA.push_back(std::move(clouds));
        show.slides.push_back(slide);
    }
    // The left half tilting about a vertical line, the right half stretching away from
    // a level line and back.
    {
        auto slide = Slide(doc, picture, width, height, u"Line distortions");
        auto tilt = std::make_unique<QS_PerspectiveFX>();
        tilt->name = u"Tilt";
        tilt->effectFile = AddReferenceDistortionEffect(doc, "perspective");
        Place(*tilt, w, h, 0.0f, 0.0f, 0.5f, 1.0f);
        // The middle of the left half, so the vertical line set by the 90 degrees below divides
        // the region evenly.
        Centre(*tilt, w, h, 0.25f, 0.5f);
        tilt->lineDirection.Set(90u);
        tilt->motionMode.Assign(3);
        tilt->tiltA.Set(150);
        tilt->tiltB.Set(150);
        tilt->depth.Set(1);
        tilt->speed.Set(50);
        slide->settingsA.push_back(std::move(tilt));
        auto stretch = std::make_unique<QS_StretchFX>();
        stretch->name = u"Stretch";
        stretch->effectFile = AddReferenceDistortionEffect(doc, "stretch");
        Place(*stretch, w, h, 0.5f, 0.0f, 1.0f, 1.0f);
        // The middle of the right half, 0.5 to 1.0 across.
        Centre(*stretch, w, h, 0.75f, 0.5f);
        stretch->motionMode.Assign(3);
        stretch->stretchA.Set(30);
        stretch->stretchB.Set(20);
        stretch->speed.Set(30);
        slide->settingsA.push_back(std::move(stretch));
        show.slides.push_back(slide);
    }
    // The whole picture falling into a blue night as the item fades in, and back.
    {
        auto slide = Slide(doc, picture, width, height, u"Day to night");
        auto night = std::make_unique<QS_DayToNight>();
        night->name = u"Night";
        night->effectFile = AddReferenceDistortionEffect(doc, "day_to_night");
        Place(*night, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
        // The bytes from high to low are blue, green and red: C0, 80, 50 is a blue that darkens
        // red the most.
        night->multiplyColor.Assign(0x00C08050);
        night->softLightColor.SetHSB(220, 70, 45);
        night->desaturation.Set(40);
        // Night falls over four seconds, stays, and lifts before the slide ends.
        night->timing.Set(kTimelineManual);
        if (auto* manual = dynamic_cast<KZI_ManualTimeLine*>(night->timing.CurrentTimeline())) {
            // Hundredths of a second: 800 is the 8 seconds for which the slide is shown.
            manual->period.Set(800);
            // Start, end, end of the fade in, start of the fade out, in seconds. Night falls from
            // 0.5 to 4.5, holds until 6.5 and is gone at 7.5, half a second before the slide ends.
            manual->intervals.insert({0.5f, 7.5f, 4.5f, 6.5f});
        }
        slide->settingsA.push_back(std::move(night));
        show.slides.push_back(slide);
    }
    // Three bands flowing: the left one sideways, the middle one out of its centre, the
    // right one round its centre.
    {
        auto slide = Slide(doc, picture, width, height, u"Flows");
        auto linear = std::make_unique<QS_QuillfinLinear>();
        linear->name = u"Stream";
        linear->effectFile = AddReferenceDistortionEffect(doc, "flow_linear");
        // The three bands meet at 0.33 and 0.67 without overlapping, so no flow distorts another's
        // output. Move a shared edge in both calls.
        Place(*linear, w, h, 0.0f, 0.2f, 0.33f, 0.8f);
        linear->strength.Set(20);
        linear->angle.Assign(0);
        linear->speed.Set(20);
        slide->settingsA.push_back(std::move(linear));
        auto radial = std::make_unique<QS_QuillfinRadial>();
        radial->name = u"Spring";
        radial->effectFile = AddReferenceDistortionEffect(doc, "flow_radial");
        Place(*radial, w, h, 0.33f, 0.2f, 0.67f, 0.8f);
        Centre(*radial, w, h, 0.5f, 0.5f);
        radial->amplitude.Set(6);
        radial->amplitudeAxis.Assign(1);
        radial->speed.Set(20);
        slide->settingsA.push_back(std::move(radial));
        auto vortex = std::make_unique<QS_QuillfinVortical>();
        vortex->name = u"Whirl";
        vortex->effectFile = AddReferenceDistortionEffect(doc, "flow_vortex");
        Place(*vortex, w, h, 0.67f, 0.2f, 1.0f, 0.8f);
        // The middle of the right band: (0.67 + 1.0) / 2 = 0.835.
        Centre(*vortex, w, h, 0.835f, 0.5f);
        vortex->ellipseDeform.Set(500);
        vortex->ellipseAngle.Assign(20);
        vortex->amplitude.Set(6);
        vortex->speed.Set(20);
        slide->settingsA.push_back(std::move(vortex));
        show.slides.push_back(slide);
    }
    // Hot air shimmering over the lower half.
    {
        auto slide = Slide(doc, picture, width, height, u"Heat distortion");
        auto heat = std::make_unique<QS_HeatDistortion>();
        heat->name = u"Heat";
        heat->effectFile = AddReferenceDistortionEffect(doc, "heat_distortion");
        Place(*heat, w, h, 0.0f, 0.5f, 1.0f, 1.0f);
        heat->heatStrength.Set(400);
        heat->bumpScale.Set(50);
        heat->scrollSpeed.Set(150);
        slide->settingsA.push_back(std::move(heat));
        show.slides.push_back(slide);
    }
}
