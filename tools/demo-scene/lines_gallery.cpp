#include "tools/demo-scene/lines_gallery.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/timing/timing.h"
#include "particles/lines/growing_lines.h"
#include "particles/lines/shooting_line.h"
#include "particles/lines/waving_line.h"
#include "tools/demo-scene/particles_gallery.h"

namespace {

QS_SafePtr<QS_SlideContainer> Slide(QS_DocResManager& doc, const std::string& dir, const char* file, UINT width,
                                    UINT height, const char16_t* name) {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + dir + "/" + file);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EmbeddedFileRecord record(Utf8ToWide(file));
    record.SetData(bytes.data(), bytes.size());
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(WString(name)));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(record);
    slide->background->Camera().SetAreaFromPicture(width, height);
    slide->display.Assign(12.0f);
    return slide;
}

void Use(ParticleAppearance& a, int picture, int effect, COLORREF tint) {
    QS_NamedFileLinkData& set = a.textureSet.Ref();
    set.links.assign(1, QS_ImageFileLink(picture, u"Parvenna.dll"));
    set.path = u"Parvenna.dll";
    set.stamp = picture;
    a.effect = QS_HLSLEffectFile(effect, u"Parvenna.dll");
    a.color.colors.Ref()[0] = tint;
}

// A smooth path through the points: each inner point's handles along the line from its
// neighbour before to its neighbour after, a sixth of that span long.
void SmoothPath(SplinePath& path, std::initializer_list<D3DXVECTOR3> points) {
    const std::vector<D3DXVECTOR3> p(points);
    for (const D3DXVECTOR3& at : p) path.AddPoint(DX_SmartPnt(at), nullptr);
    for (size_t i = 0; i < p.size(); ++i) {
        const D3DXVECTOR3 before = p[i > 0 ? i - 1 : i], after = p[i + 1 < p.size() ? i + 1 : i];
        const D3DXVECTOR3 handle = (after - before) / (i > 0 && i + 1 < p.size() ? 6.0f : 3.0f);
        path.Point(int(i))->handleOut.Assign(handle);
        path.Point(int(i))->handleIn.Assign(-handle);
    }
}

// The ribbon's look, and a head drawn as a tinted spark of `size` pixels.
template <class Line>
void Dress(Line& line, int ribbonPicture, COLORREF ribbonTint, unsigned width, COLORREF headTint, unsigned size) {
    Use(line.ribbon.appearance, ribbonPicture, kRibbonEffectId, ribbonTint);
    line.width.width.Assign(width);
    Use(line.appearance, kParticleSparkId, kParticleEffectId, headTint);
    line.appearance.baseSize.Assign(size);
    line.appearance.blendMode.Assign(1);
    line.showHead.Assign(size > 0 ? 1 : 0);
}

// Off for `off` to twice that, fading in and out over `fade`, on for `on` seconds.
void Random(QS_ABObj_Constructor& item, unsigned off, unsigned fade, unsigned on) {
    auto* random = new KZI_RandomTimeLine;
    random->settings.rangeA.minimum.Assign(off);
    random->settings.rangeA.maximum.Assign(2 * off);
    random->settings.rangeB.minimum.Assign(on);
    random->settings.rangeB.maximum.Assign(on);
    random->settings.fadeIn.Set(fade);
    random->settings.fadeOut.Set(fade);
    item.timing.Ref() = 1;
    item.timing.SetTimeLine(random);
}

}  // namespace

void AddLineSlides(QS_SlideShow_Light& show, QS_DocResManager& doc, const std::string& dir) {
    // The ribbon and its blends over the bright lake (fractions of its 1080 x 1440):
    // a soft blue stroke led by a spark, a glowing sparkle trail, and an orange stroke
    // multiplied into the picture.
    const float w = 1080.0f, h = 1440.0f;
    auto ribbons = Slide(doc, dir, "lake.jpg", 1080, 1440, u"Ribbons along paths");
    auto stroke = std::make_unique<KZI_GrovingLine>();
    SmoothPath(stroke->path, {{0.1f * w, 0.38f * h, 0}, {0.35f * w, 0.32f * h, 0}, {0.6f * w, 0.4f * h, 0},
                              {0.9f * w, 0.34f * h, 0}});
    Dress(*stroke, kRibbonStrokeId, 0xFFB060, 46, 0xFFE0C0, 60);
    stroke->headForwardOffset.Assign(6.0f);
    auto sparkle = std::make_unique<KZI_GrovingLine>();
    SmoothPath(sparkle->path, {{0.12f * w, 0.5f * h, 0}, {0.4f * w, 0.45f * h, 0}, {0.7f * w, 0.55f * h, 0},
                               {0.88f * w, 0.48f * h, 0}});
    Dress(*sparkle, kRibbonSparkleId, 0x80E0FF, 40, 0x80E0FF, 0);
    sparkle->ribbon.appearance.glowMode.Assign(1);
    sparkle->ribbon.appearance.glowColor.Assign(0x40C0FF);
    sparkle->ribbon.appearance.glowBrightness.Assign(150);
    auto multiplied = std::make_unique<KZI_GrovingLine>();
    SmoothPath(multiplied->path, {{0.15f * w, 0.64f * h, 0}, {0.5f * w, 0.58f * h, 0}, {0.85f * w, 0.66f * h, 0}});
    Dress(*multiplied, kRibbonStrokeId, 0x2060FF, 70, 0, 0);
    multiplied->ribbon.appearance.blendMode.Assign(1);
    ribbons->settingsA.push_back(std::move(stroke));
    ribbons->settingsA.push_back(std::move(sparkle));
    ribbons->settingsA.push_back(std::move(multiplied));
    show.slides.push_back(ribbons);

    // Over the night (1728 x 1728): a sparkle trail that grows with its timeline and
    // empties from its tail, a stroke growing and shrinking with a tapered end, and a
    // window sliding along a curve, each phase the other way round.
    const float n = 1728.0f;
    auto growing = Slide(doc, dir, "night.jpg", 1728, 1728, u"Growing and sliding lines");
    auto grower = std::make_unique<KZI_GrovingLine>();
    SmoothPath(grower->path, {{0.15f * n, 0.62f * n, 0}, {0.3f * n, 0.4f * n, 0}, {0.5f * n, 0.36f * n, 0},
                              {0.62f * n, 0.5f * n, 0}});
    Dress(*grower, kRibbonSparkleId, 0x60D0FF, 36, 0x80F0FF, 70);
    grower->retractOnFadeOut.Assign(1);
    Random(*grower, 100, 300, 200);
    auto tapered = std::make_unique<KZI_GrovingLine>();
    SmoothPath(tapered->path, {{0.2f * n, 0.7f * n, 0}, {0.5f * n, 0.64f * n, 0}, {0.85f * n, 0.7f * n, 0}});
    Dress(*tapered, kRibbonStrokeId, 0xFF9060, 30, 0xFFC080, 50);
    tapered->width.profile.fadeInEnd.Assign(15);
    tapered->tailAlphaProfile.fadeInEnd.Assign(40);
    Random(*tapered, 50, 400, 100);
    auto slider = std::make_unique<KZI_SlidingLine>();
    SmoothPath(slider->path, {{0.6f * n, 0.3f * n, 0}, {0.78f * n, 0.38f * n, 0}, {0.85f * n, 0.56f * n, 0},
                              {0.7f * n, 0.6f * n, 0}});
    Dress(*slider, kRibbonStrokeId, 0x90FF90, 26, 0xC0FFC0, 60);
    slider->windowLength.Assign(260);
    slider->directionMode.Assign(1);
    slider->width.profile.fadeInEnd.Assign(70);
    slider->alphaProfile.fadeInEnd.Assign(60);
    Random(*slider, 50, 20, 300);
    growing->settingsA.push_back(std::move(grower));
    growing->settingsA.push_back(std::move(tapered));
    growing->settingsA.push_back(std::move(slider));
    show.slides.push_back(growing);

    // Shots weaving along an arc over the night with fading sparkle tails, and tears
    // running down a short path.
    auto shots = Slide(doc, dir, "night.jpg", 1728, 1728, u"Shooting lines and tears");
    auto shooter = std::make_unique<KZI_ShootingLine>();
    SmoothPath(shooter->path, {{0.12f * n, 0.6f * n, 0}, {0.4f * n, 0.34f * n, 0}, {0.75f * n, 0.4f * n, 0},
                               {0.9f * n, 0.6f * n, 0}});
    Dress(*shooter, kRibbonSparkleId, 0x70E0FF, 30, 0xA0F0FF, 60);
    shooter->shotSpeed.Assign(420);
    shooter->waveAmplitude.Assign(40);
    shooter->waveFrequency.Assign(120);   // 0.024 radians a pixel
    shooter->tailLength.Assign(360);
    shooter->timer.minimum.Assign(0.4f);
    shooter->timer.maximum.Assign(1.4f);
    shooter->ribbon.appearance.alphaProfile.fadeInEnd.Assign(100);   // faded at the tail
    auto tears = std::make_unique<KZI_Tears>();
    SmoothPath(tears->path, {{0.3f * n, 0.52f * n, 0}, {0.31f * n, 0.6f * n, 0}, {0.3f * n, 0.7f * n, 0}});
    Dress(*tears, kRibbonStrokeId, 0xFFE0B0, 10, 0xFFF0D0, 24);
    Use(tears->appearance, kParticleDropId, kParticleEffectId, 0xFFF0D0);
    tears->shotSpeed.Assign(90);
    tears->waveAmplitude.Assign(4);
    tears->waveFrequency.Assign(400);
    tears->tailLength.Assign(70);
    tears->timer.minimum.Assign(1.0f);
    tears->timer.maximum.Assign(2.5f);
    tears->ribbon.appearance.alphaProfile.fadeInEnd.Assign(100);
    shots->settingsA.push_back(std::move(shooter));
    shots->settingsA.push_back(std::move(tears));
    show.slides.push_back(shots);

    // Cords from fixed points waving towards their far ends, each led by a spark.
    auto cords = Slide(doc, dir, "night.jpg", 1728, 1728, u"Waving lines");
    const struct {
        D3DXVECTOR3 a, b;
        unsigned amplitude, second;
        COLORREF tint;
        int picture;
    } kCords[] = {
        {{0.15f * n, 0.36f * n, 0}, {0.8f * n, 0.4f * n, 0}, 160, 40, 0xFFC070, kRibbonStrokeId},
        {{0.2f * n, 0.5f * n, 0}, {0.85f * n, 0.5f * n, 0}, 110, 100, 0x70FFC0, kRibbonSparkleId},
        {{0.15f * n, 0.66f * n, 0}, {0.7f * n, 0.6f * n, 0}, 190, 0, 0xFF80C0, kRibbonStrokeId},
    };
    unsigned speed = 60;
    for (const auto& c : kCords) {
        auto cord = std::make_unique<KZI_WavingLine>();
        cord->pointA.Assign(c.a);
        cord->pointB.Assign(c.b);
        cord->amplitude.Assign(c.amplitude);
        cord->secondWave.Assign(c.second);
        Dress(*cord, c.picture, c.tint, 28, c.tint, 56);
        cord->speed.Assign(speed += 25);   // each a little faster than the one before
        cord->width.profile.fadeOutStart.Assign(70);
        cord->width.profile.endLevel.Assign(30);
        cords->settingsA.push_back(std::move(cord));
    }
    show.slides.push_back(cords);
}
