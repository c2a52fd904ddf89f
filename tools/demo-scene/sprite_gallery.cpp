/*
 * Builds a scene of explosions, sprite items and a text clock over one night picture, and makes
 * the explosion's own input pictures in code. A small bitmap writer turns colour functions into a
 * heat gradient and a tiling noise picture. These are embedded with the effect once, and the
 * explosions on the slide share the resulting links. The scene builder makes its document current,
 * lets each slide function append to the same show, writes the show to memory and then puts the
 * previous document back.
 */
#include "tools/demo-scene/sprite_gallery.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/stream/memory_writer.h"
#include "core/timing/timing.h"
#include "scene/loader/scene_loader.h"
#include "tools/demo-scene/sprite_item_slides.h"
#include "tools/demo-scene/text_clock_slide.h"

// Returns the effect's bytes and stores their count through the pointer; the caller below copies
// them into a vector.
extern "C" const unsigned char* orv_reference_explosion_effect(std::size_t* size);

namespace {

// A 24-bit bottom-up BMP from a colour function of (x, y), 0xRRGGBB.
template <class Colour>
std::vector<BYTE> Bmp(int w, int h, Colour colour) {
    // BMP rows are padded to a multiple of four bytes: a width of 1 needs 3 bytes and takes 4,
    // while 256 needs 768 and takes no padding.
    const int row = (w * 3 + 3) & ~3;
    // The pixels follow a 14-byte file header and a 40-byte info header, hence 54. The 256 x 1
    // gradient comes to 54 + 768 = 822 bytes.
    const std::uint32_t size = 54 + std::uint32_t(row * h);
    std::vector<BYTE> b(size, 0);
    // Writes the low byte first, as the BMP format requires, whatever the host's byte order.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    // One plane and 24 bits a pixel. The header fields left at zero include the compression field,
    // where zero means uncompressed.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The file stores the bottom row first, so file row 0 asks for y = h - 1 and the
            // colour function can count from the top.
            const std::uint32_t rgb = colour(x, h - 1 - y);
            BYTE* p = &b[54 + size_t(y) * row + size_t(x) * 3];
            p[0] = BYTE(rgb), p[1] = BYTE(rgb >> 8), p[2] = BYTE(rgb >> 16);
        }
    return b;
}

// A lattice value in [0, 1) from a small integer hash, wrapping every `period` cells.
float Lattice(int x, int y, int period) {
    // The remainder is taken twice because C++ keeps the sign: with period 8, x = -1 gives -1,
    // then 7. Cells on opposite edges thus share a value, which makes the noise tile.
    std::uint32_t h = std::uint32_t((x % period + period) % period) * 73856093u ^
                      std::uint32_t((y % period + period) % period) * 19349663u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65536.0f;
}

// Blends the four lattice values around the point, first along x, then along y.
float SmoothNoise(float x, float y, int period) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    // Eases the fraction so that the slope is zero at the cell edges and no creases show there:
    // 0.25 becomes about 0.156, while 0, 0.5 and 1 stay put.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);
    const float a = Lattice(x0, y0, period), b = Lattice(x0 + 1, y0, period);
    const float c = Lattice(x0, y0 + 1, period), d = Lattice(x0 + 1, y0 + 1, period);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

EmbeddedFileRecord Record(const char16_t* name, const std::vector<BYTE>& bytes) {
    EmbeddedFileRecord record(name);
    record.SetData(bytes.data(), bytes.size());
    return record;
}

}  // namespace

std::vector<BYTE> ReferenceExplosionEffect() {
    std::size_t size = 0;
    const unsigned char* bytes = orv_reference_explosion_effect(&size);
    return std::vector<BYTE>(bytes, bytes + size);
}

std::vector<BYTE> ExplosionGradientPicture() {
    return Bmp(256, 1, [](int x, int) {
        // Dark red, orange, yellow, white at quarters of the heat.
        const float t = float(x) / 255.0f;
        // Red starts at 0.35 and is full near t = 0.41, green rises from 0.25 to about 0.92, and
        // blue starts at 0.7. The clamps keep each channel within its byte when they are packed
        // below.
        const float r = std::min(1.0f, 0.35f + t * 1.6f);
        const float g = std::clamp((t - 0.25f) * 1.5f, 0.0f, 1.0f);
        const float b = std::clamp((t - 0.7f) * 3.3f, 0.0f, 1.0f);
        return std::uint32_t(r * 255) << 16 | std::uint32_t(g * 255) << 8 | std::uint32_t(b * 255);
    });
}

std::vector<BYTE> ExplosionNoisePicture() {
    return Bmp(128, 128, [](int x, int y) {
        // Three octaves that all tile over the picture.
        float v = 0.0f, amplitude = 0.5f;
        // The cell count doubles as the wrapping period, so each octave repeats exactly at 128
        // pixels. The octaves use 8, 16 and 32 cells at weights 0.5, 0.25 and 0.125.
        for (int octave = 0, cells = 8; octave < 3; ++octave, cells *= 2, amplitude *= 0.5f)
            v += amplitude * SmoothNoise(float(x) * float(cells) / 128.0f, float(y) * float(cells) / 128.0f, cells);
        // 0.875 is the sum of the three weights, so dividing by it stretches the noise to the full
        // grey range.
        const std::uint32_t g = std::uint32_t(std::clamp(v / 0.875f, 0.0f, 1.0f) * 255.0f);
        return g << 16 | g << 8 | g;
    });
}

ExplosionFiles AddExplosionFiles(QS_DocResManager& doc) {
    ExplosionFiles files;
    const EmbeddedFileRecord effect = Record(u"explosion.fx", ReferenceExplosionEffect());
    const QS_FileLink3 link(effect);
    files.effect.AssignValue(link.Path(), link.Stamp());
    // The effect is put into the embedded table directly under its link's key, replacing any entry
    // there, while the pictures go through AddImageFile.
    doc.Tables().embeddedFiles[link.Key()] = {effect};
    files.gradient = doc.AddImageFile(Record(u"explosion_gradient.bmp", ExplosionGradientPicture()));
    files.noise = doc.AddImageFile(Record(u"explosion_noise.bmp", ExplosionNoisePicture()));
    return files;
}

std::unique_ptr<QS_ExplosionConstructor> MakeExplosion(const ExplosionFiles& files, float x, float y, unsigned size,
                                                       COLORREF hot, COLORREF cool, unsigned seed) {
    auto e = std::make_unique<QS_ExplosionConstructor>();
    e->name = u"Explosion";
    e->EffectFile = files.effect;
    e->Image = files.gradient;
    e->OverlayImage = files.noise;
    e->Size.Set(size);
    e->Color.Assign(hot);
    e->Color2.Assign(cool);
    e->Seed.Assign(seed);
    e->NoiseDirection.Set(60);
    e->Center.Load(D3DXVECTOR3(x, y, 0.0f));
    // Off for one to three seconds, a second and a half to grow, one on, two to fade.
    auto* random = new KZI_RandomTimeLine;
    // Times are in hundredths of a second. Equal limits in the second range fix the hold at one
    // second, so a full cycle lasts between 5.5 and 7.5 seconds.
    random->settings.rangeA.minimum.Assign(100);
    random->settings.rangeA.maximum.Assign(300);
    random->settings.rangeB.minimum.Assign(100);
    random->settings.rangeB.maximum.Assign(100);
    random->settings.fadeIn.Set(150);
    random->settings.fadeOut.Set(200);
    e->timing.Ref() = 1;
    e->timing.SetTimeLine(random);
    return e;
}

QS_SlideContainer& AddExplosionSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(u"Explosions"));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    const float w = float(width), h = float(height);
    // Colours are COLORREFs, 0x00BBGGRR: orange, pale yellow and yellow fire.
    const unsigned size = std::max(64u, height / 3);
    const ExplosionFiles files = AddExplosionFiles(doc);
    // Each explosion has its own seed, place and colours, but all three link to the same embedded
    // files.
    slide->settingsA.push_back(MakeExplosion(files, w * 0.3f, h * 0.4f, size, 0x0040C0FF, 0x00000060, 7));
    slide->settingsA.push_back(MakeExplosion(files, w * 0.7f, h * 0.35f, size * 3 / 4, 0x00A0D0FF, 0x00001060, 11));
    slide->settingsA.push_back(MakeExplosion(files, w * 0.5f, h * 0.7f, size / 2, 0x0080FFFF, 0x00003080, 23));
    // Long enough for at least one whole cycle of each explosion, even at the longest pause.
    slide->display.Assign(12.0f);
    show.slides.push_back(slide);
    // The show holds the slide, so the reference is good only while the slide stays in it.
    return *show.slides.back();
}

std::vector<BYTE> BuildSpriteGallery(const std::string& dir) {
    std::ifstream in(dir + "/night.jpg", std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + dir + "/night.jpg");
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<BYTE> night((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    QS_DocResManager doc;
    KZI_DocResManager* previous = DocResManagerSlot::Get();
    DocResManagerSlot::Set(&doc);
    QS_SlideShow_Light show;
    const EmbeddedFileRecord picture = Record(u"night.jpg", night);
    // The demo content's night sky is 1728 pixels square.
    AddExplosionSlide(show, doc, picture, 1728, 1728);
    AddSpriteItemSlides(show, doc, picture, 1728, 1728);
    AddTextClockSlide(show, doc, picture, 1728, 1728);
    // The show is written while its document is still the current one, so this has to come before
    // the slot is put back.
    std::vector<BYTE> scene = WriteSceneToMemory(show, doc);
    DocResManagerSlot::Set(previous);
    return scene;
}
