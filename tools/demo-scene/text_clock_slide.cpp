/*
 * Builds one slide of text items, butterflies and a clock, and draws the pictures they show with
 * Cairo and Pango. Text is rendered to PNG bytes in memory, which reach the document in two ways:
 * the newer text items find theirs by a GUID key in a table of pictures, the older ones through a
 * file link to raw bytes. The newer items also share one effect file, embedded in the document
 * before they are made. The slide is filled completely and only then added to the show.
 */
#include "tools/demo-scene/text_clock_slide.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

#include "core/timing/timing.h"
#include "particles/appearance.h"
#include "platform/win/guid.h"
#include "sprites/butterfly.h"
#include "sprites/clock.h"
#include "sprites/older_text_items.h"
#include "sprites/text_items.h"

// The size comes back through the pointer. C linkage keeps the name unmangled, so the definition
// must have it too.
extern "C" const unsigned char* orv_reference_text_effect(std::size_t* size);

namespace {

// Cairo calls this once for each chunk of the PNG, so it appends to the vector behind closure and
// must not replace what is there. Any status other than success would stop the writing.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<BYTE>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// Takes over the surface and destroys it, so the caller must not use it afterwards. Drawing has to
// be finished first; both callers destroy their context before they call this.
std::vector<BYTE> Png(cairo_surface_t* surface) {
    std::vector<BYTE> bytes;
    cairo_surface_write_to_png_stream(surface, &AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

EmbeddedFileRecord Record(const char16_t* name, const std::vector<BYTE>& bytes) {
    EmbeddedFileRecord record(name);
    record.SetData(bytes.data(), bytes.size());
    return record;
}

// The picture under a new key of the document's table of item pictures.
GuidKey StorePicture(QS_DocResManager& doc, const std::vector<BYTE>& png, const char16_t* name) {
    GUID id{};
    // A fresh GUID for every call, so storing the same picture twice makes two entries. The
    // returned key is what an item needs as its TextKey to find the picture.
    CoCreateGuid(&id);
    GuidKey key(id, WString(), true);
    NamedBlob blob;
    blob.SetName(name);
    blob.SetData(png.data(), png.size());
    doc.Tables().pictureBlobs[key] = blob;
    return key;
}

// A picture as particle items keep theirs: raw file bytes, written with the scene when
// an item's link is collected.
QS_ImageFileLink AddParticlePicture(QS_DocResManager& doc, const char16_t* name, const std::vector<BYTE>& bytes) {
    // The key comes from the name and a fixed number, so each picture needs a name of its own: a
    // second one under the same name would replace the first.
    QS_ImageFileLink link{QS_FileLink3(FileLinkKey(name, 1))};
    FrameFileBytes frame;
    // The room must be there before the copy, since std::copy writes over existing elements and
    // doesn't grow the target.
    frame.Allocate(DWORD(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), frame.bytes->begin());
    frame.name = name;
    doc.RawBytes()[link.Key()].assign(1, frame);
    return link;
}

// The item shows the stored picture behind key, so w and h should be the size that picture was
// rendered at. Text and Font are stored beside it and don't redraw it: the font size here is 28
// whatever point size the picture used.
template <class T>
std::unique_ptr<T> MakeText(const QS_HLSLEffectFile& effect, const GuidKey& key, const char16_t* text, float x,
                            float y, unsigned w, unsigned h) {
    auto t = std::make_unique<T>();
    t->name = text;
    t->Text.Load(kzi_string(WString(text)));
    t->Font.Load(FontData{28, 700, 0, u"DejaVu Sans"});
    t->EffectFile = effect;
    t->TextKey = key;
    t->Center.Load(D3DXVECTOR3(x, y, 0.0f));
    t->PixelWidth.Load(w);
    t->PixelHeight.Load(h);
    t->Color.Assign(0xFFFFFFu);
    return t;
}

}  // namespace

std::vector<BYTE> ReferenceTextEffect() {
    std::size_t size = 0;
    const unsigned char* bytes = orv_reference_text_effect(&size);
    return std::vector<BYTE>(bytes, bytes + size);
}

// The text must be UTF-8, as Pango expects, and ends at its first zero byte. The surface starts
// out transparent, so only the letters and their outline cover what lies behind.
std::vector<BYTE> RenderTextPicture(const std::string& text, int width, int height, double points) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans Bold");
    // Pango counts font sizes in 1/1024 of a point, so 22 points become 22528.
    pango_font_description_set_size(font, int(points * PANGO_SCALE));
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    // Centres the text by its measured size. Text larger than the picture gets a negative offset
    // and loses the same amount at both ends.
    cairo_move_to(cr, (width - tw) / 2.0, (height - th) / 2.0);
    pango_cairo_layout_path(cr, layout);
    cairo_set_line_width(cr, 3.0);
    cairo_set_source_rgba(cr, 0.05, 0.05, 0.1, 0.9);
    // The dark outline goes first and keeps the path for the fill. Half of its 3 pixels lie inside
    // the letters, where the white fill covers them, so 1.5 pixels remain around the outside.
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    return Png(surface);
}

std::vector<BYTE> ButterflyWingPicture() {
    // u runs out along the span, v from the front edge to the back (the wing model).
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 128, 128);
    cairo_t* cr = cairo_create(surface);
    // The gradient is centred on the wing root, in the middle of the left edge, and grows from
    // radius 4 to 128. Its last stop at 0.85 makes the wing dark from about 109 pixels outwards.
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 64, 4, 0, 64, 128);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.55, 0.2, 0.02);
    cairo_pattern_add_color_stop_rgb(p, 0.6, 1.0, 0.55, 0.05);
    cairo_pattern_add_color_stop_rgb(p, 0.85, 0.1, 0.05, 0.02);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgb(cr, 0.1, 0.05, 0.02);
    cairo_set_line_width(cr, 3);
    for (int i = 0; i < 6; ++i) {   // veins fanning from the root
        // Six angles from -1.1 to 1.1 radians. The lines gather in one path, which the single
        // stroke after the loop draws.
        const double a = -1.1 + i * 0.44;
        cairo_move_to(cr, 0, 64);
        cairo_line_to(cr, 120 * std::cos(a), 64 + 120 * std::sin(a));
    }
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i < 7; ++i) {   // spots along the rim
        cairo_arc(cr, 112 * std::cos(-1.2 + i * 0.4), 64 + 112 * std::sin(-1.2 + i * 0.4), 3.5, 0, 2 * M_PI);
        // Filling inside the loop clears the path each time; otherwise Cairo would join one arc to
        // the next with a line.
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return Png(surface);
}

QS_SlideContainer& AddTextClockSlide(QS_SlideShow_Light& show, QS_DocResManager& doc,
                                     const EmbeddedFileRecord& picture, UINT width, UINT height) {
    QS_SafePtr<QS_SlideContainer> slide(new QS_SlideContainer());
    slide->name.Load(kzi_string(u"Text, butterflies and a clock"));
    slide->background = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
    slide->background->pictureLink = doc.AddImageFile(picture);
    slide->background->Camera().SetAreaFromPicture(width, height);
    const float w = float(width), h = float(height);

    const EmbeddedFileRecord fx = Record(u"text.fx", ReferenceTextEffect());
    const QS_FileLink3 fxLink(fx);
    QS_HLSLEffectFile effect;
    effect.AssignValue(fxLink.Path(), fxLink.Stamp());
    // Puts the effect into the document under the link's key. The items carry only its path and
    // stamp, so both must come from this same link.
    doc.Tables().embeddedFiles[fxLink.Key()] = {fx};

    // Text pictures at power-of-two sizes, so that each fills its texture.
    const GuidKey caption = StorePicture(doc, RenderTextPicture("Orvessa", 512, 128, 56), u"caption.png");
    slide->settingsA.push_back(MakeText<QS_StaticTextConstructor>(effect, caption, u"Orvessa", w * 0.5f, h * 0.14f,
                                                                  512, 128));

    // The size given here is repeated in MakeText and in TextureWidth and TextureHeight below;
    // change all of them together.
    const GuidKey line = StorePicture(doc, RenderTextPicture("Text drawn from pictures", 512, 64, 22), u"line.png");
    auto scrolling = MakeText<QS_ScrollingTextConstructor>(effect, line, u"Text drawn from pictures", w * 0.5f,
                                                            h * 0.3f, 512, 64);
    scrolling->ScrollPeriod.Load(6);
    scrolling->ScrollDirection.Load(0);
    scrolling->TextureWidth = 512.0f;
    scrolling->TextureHeight = 64.0f;
    slide->settingsA.push_back(std::move(scrolling));

    const GuidKey address = StorePicture(doc, RenderTextPicture("https://www.example.org/", 256, 32, 12), u"link.png");
    auto link = MakeText<QS_TextLinkConstructor>(effect, address, u"https://www.example.org/", w * 0.5f, h * 0.93f,
                                                 256, 32);
    link->Color.Assign(0xFFD0A0u);   // pale blue, as links are
    slide->settingsA.push_back(std::move(link));

    // The older items: each picture is the appearance's first, the library's effect
    // draws it. The title has a shadow down and to the right; the line below rises
    // through its quad once per cycle of its timeline; the link names an address.
    auto older = [&](auto item, const char16_t* text, const std::string& utf8, const char16_t* file, float y,
                     double points) {
        item->name = text;
        // The text is passed twice, as UTF-16 for the item and as UTF-8 for Pango, and the two
        // must agree.
        item->TextStyle.Text.Load(kzi_string(WString(text)));
        const QS_ImageFileLink link = AddParticlePicture(doc, file, RenderTextPicture(utf8, 256, 64, points));
        QS_NamedFileLinkData& set = item->appearance.textureSet.Ref();
        // Links, path and stamp all describe the same picture, so they are set together from one
        // link.
        set.links = {link};
        set.path = link.Path();
        set.stamp = link.Stamp();
        item->appearance.color.colors.Ref() = {0x80FFFF};   // pale yellow
        // The quad has the size of the rendered picture, 256 x 64, so the text isn't stretched.
        item->corners.SetCentered(256.0f, 64.0f, D3DXVECTOR3(w * 0.2f, h * y, 0.0f));
        return item;
    };
    auto title = older(std::make_unique<QS_StaticText>(), u"Older text", "Older text", u"older_title.png", 0.45f, 22);
    title->ShadowEnabled.Load(1);
    title->ShadowColor.color.Load(0x000000);
    title->ShadowColor.transparency.Set(40);
    title->ShadowDistance.Load(5);
    title->ShadowDirection.Set(315);
    slide->settingsA.push_back(std::move(title));

    auto rising = older(std::make_unique<QS_ScrollingTex>(), u"Rising text", "Rising text", u"older_rising.png", 0.58f,
                        22);
    rising->ScrollDirection.Load(0);
    auto* cycle = new KZI_RandomTimeLine;   // half a second to show, five on, half to go, one off
    cycle->settings.rangeA.minimum.Assign(100);
    // Equal minimum and maximum values fix each length, so the cycle repeats evenly in spite of
    // its random time line.
    cycle->settings.rangeA.maximum.Assign(100);
    cycle->settings.rangeB.minimum.Assign(500);
    cycle->settings.rangeB.maximum.Assign(500);
    cycle->settings.fadeIn.Set(50);
    cycle->settings.fadeOut.Set(50);
    rising->timing.Ref() = 1;
    rising->timing.SetTimeLine(cycle);
    slide->settingsA.push_back(std::move(rising));

    auto oldLink = older(std::make_unique<QS_TextLink>(), u"https://www.example.org/older", "example.org/older",
                         u"older_link.png", 0.7f, 14);
    // Replaces the pale yellow that older() has just set with the pale blue of the other link.
    oldLink->appearance.color.colors.Ref() = {0xFFD0A0};
    slide->settingsA.push_back(std::move(oldLink));

    auto butterflies = std::make_unique<QS_ButterflyConstructor>();
    butterflies->name = u"Butterflies";
    butterflies->InstanceCount.Load(3);
    // Never below 100, which applies to pictures less than 500 high; a height of 768 gives 153.
    butterflies->ObjectSize.Assign(std::max(100u, height / 5));
    butterflies->ImageLink = doc.AddImageFile(Record(u"butterfly_wing.png", ButterflyWingPicture()));
    butterflies->TopFraction = 0.45f;
    butterflies->BottomFraction = 0.85f;
    butterflies->LeftFraction = 0.1f;
    butterflies->RightFraction = 0.9f;
    slide->settingsA.push_back(std::move(butterflies));

    auto clock = std::make_unique<QS_ClockConstructor>();
    clock->name = u"Clock";
    // The clock's place is given in whole pixels, with fractions cut off: at a width of 1024 this
    // is 819.
    clock->ClockRect.extraA.Load(int(w * 0.8f));
    clock->ClockRect.extraB.Load(int(h * 0.5f));
    clock->ObjectSize.Assign(height / 3);
    slide->settingsA.push_back(std::move(clock));

    slide->display.Assign(20.0f);
    // The items above were moved into the slide, so their local pointers are empty by now; later
    // changes have to go through the returned slide.
    show.slides.push_back(slide);
    return *show.slides.back();
}
