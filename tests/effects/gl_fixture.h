// A headless device and a document with a light over a plain 256 x 256 picture,
// shown at half size in a 128 x 128 back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "scene/document/doc_res_manager.h"
#include "scene/light/light_2d.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/slides/slide_show.h"
#include "support/colour.h"
#include "support/headless_device.h"

namespace fx_test {

using test_support::Near;

// A 24-bit bottom-up BMP of one colour (0xRRGGBB).
inline std::vector<BYTE> SolidBmp(int w, int h, std::uint32_t rgb) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes of pixels and a
    // row of 16.
    const int row = (w * 3 + 3) & ~3;
    // The pixels start after 54 bytes, the 14-byte file header and the 40-byte info header.
    const std::uint32_t size = 54 + std::uint32_t(row * h);
    std::vector<BYTE> b(size, 0);
    // Writes the low byte first, as BMP stores its numbers, whatever the byte order of the host.
    auto put32 = [&](size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = BYTE(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(w));
    put32(22, std::uint32_t(h));
    // One colour plane and 24 bits per pixel. Both are 16-bit fields whose high bytes are already
    // 0, as are the header fields not set here.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &b[54 + size_t(y) * row + size_t(x) * 3];
            // Pixels are stored blue, green, red, the reverse of how the colour is written.
            p[0] = BYTE(rgb), p[1] = BYTE(rgb >> 8), p[2] = BYTE(rgb >> 16);
        }
    return b;
}

// A 24-bit BMP whose left half is one colour and right half another (0xRRGGBB).
inline std::vector<BYTE> HalvesBmp(int w, int h, std::uint32_t left, std::uint32_t right) {
    // Starts from a picture filled with the left colour and paints over columns from w / 2 on, so
    // an odd width gives the right half the extra column. Rows are alike, so the bottom-up order
    // makes no difference.
    std::vector<BYTE> b = SolidBmp(w, h, left);
    const int row = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) {
            BYTE* p = &b[54 + size_t(y) * row + size_t(x) * 3];
            p[0] = BYTE(right), p[1] = BYTE(right >> 8), p[2] = BYTE(right >> 16);
        }
    return b;
}

// Builds the device, the document and the light for each test and publishes them through the
// global slots the scene code reads. A test calls MakeShow and then FrameAt for each time it wants
// to look at; tests that draw through a recording renderer need no show.
class LightTest : public ::testing::Test {
protected:
    static constexpr UINT kSize = 128;
    static constexpr std::uint32_t kPicture = 0x203040;

    void SetUp() override {
        // A fatal check, because everything after it needs the device.
        ASSERT_TRUE(CreateHeadlessDevice(kSize, kSize, &d3d_, &device_));
        SetCurrentDevice(device_.Get());
        // The context has to be complete and in its slot before the light is created and set up.
        context_.screenView = &screenView_;
        RenderContextSlot::Set(&context_);
        OffscreenScreen::Set(kSize, kSize, 1);
        document_ = std::make_unique<QS_DocResManager>();
        DocResManagerSlot::Set(document_.get());
        const std::vector<BYTE> bmp = SolidBmp(256, 256, kPicture);
        EmbeddedFileRecord record(u"plain.bmp");
        record.SetData(bmp.data(), bmp.size());
        light_ = QS_SafePtr<QS_2D_Light>(new QS_2D_Light());
        light_->pictureLink = document_->AddImageFile(record);
        light_->RestoreDeviceObjects();
        // Confirms that the picture was really loaded; the half-size mapping relied on by the
        // tests' coordinates assumes a width of 256.
        ASSERT_EQ(light_->ImageWidth(), 256u);
        ViewQuad view;
        // The view covers the whole 128-pixel back buffer, so picture coordinate 64 lands on
        // screen pixel 32.
        view.SetRect(0, 0, float(kSize), float(kSize));
        light_->ApplyView(view);
        light_->EnableCamera(true);
        light_->SetRenderStates();
        light_->UpdateCamera(0.0f);
    }
    // The light shows another 256 x 256 picture in place of the plain one.
    void UsePicture(const std::vector<BYTE>& bmp) {
        EmbeddedFileRecord record(u"other.bmp");
        record.SetData(bmp.data(), bmp.size());
        light_->pictureLink = document_->AddImageFile(record);
        // The new link takes effect when the device objects are restored, and the view and camera
        // are then set up again as in SetUp.
        light_->RestoreDeviceObjects();
        ViewQuad view;
        view.SetRect(0, 0, float(kSize), float(kSize));
        light_->ApplyView(view);
        light_->EnableCamera(true);
        light_->SetRenderStates();
        light_->UpdateCamera(0.0f);
    }
    void TearDown() override {
        // Users go before what they use: the show holds the light, and the light's picture belongs
        // to the document. The slots are cleared only afterwards, so they still point to live
        // objects while these are destroyed.
        show_.reset();
        light_ = QS_SafePtr<QS_2D_Light>();
        document_.reset();
        OffscreenScreen::Clear();
        DocResManagerSlot::Set(nullptr);
        RenderContextSlot::Set(nullptr);
        SetCurrentDevice(nullptr);
    }

    // A show of one slide with the light and the items (the first drawn last).
    QS_SlideContainer& MakeShow(std::vector<QS_ABObj_Constructor*> items) {
        show_ = std::make_unique<QS_SlideShow_Light>();
        show_->slides.emplace_back(new QS_SlideContainer());
        QS_SlideContainer& slide = *show_->slides[0];
        slide.background = light_;
        // The slide takes over the raw pointers, so callers pass items made with new and do not
        // delete them.
        for (QS_ABObj_Constructor* item : items) slide.settingsA.emplace_back(item);
        show_->PrepareSlides();
        return slide;
    }
    std::vector<std::uint32_t> FrameAt(float t) {
        // Moving the show to time t must come before drawing, or the frame would show the previous
        // time.
        show_->FrameMove(t);
        show_->Render(false);
        return Frame();
    }

    IDirect3DDevice9* dev() { return device_.Get(); }
    std::vector<std::uint32_t> Frame() {
        ComPtr<IDirect3DSurface9> target;
        dev()->GetRenderTarget(0, target.ReleaseAndGetAddressOf());
        std::vector<std::uint32_t> pixels;
        UINT w = 0, h = 0;
        EXPECT_EQ(ReadSurfacePixels(target.Get(), &pixels, &w, &h), D3D_OK);
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& f, int x, int y) {
        // Drops the top byte, so that pixels compare directly with 0xRRGGBB colours.
        return f[size_t(y) * kSize + size_t(x)] & 0xFFFFFF;
    }
    // Members are destroyed in reverse order, so the device and its parent interface, declared
    // first, outlive the scene objects below.
    ComPtr<IDirect3D9> d3d_;
    ComPtr<IDirect3DDevice9> device_;
    RenderContext context_;
    ScreenView screenView_;
    std::unique_ptr<QS_DocResManager> document_;
    QS_SafePtr<QS_2D_Light> light_;
    std::unique_ptr<QS_SlideShow_Light> show_;
};

}  // namespace fx_test
