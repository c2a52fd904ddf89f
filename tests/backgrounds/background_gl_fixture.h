// The effects' headless slide (a 128 x 128 back buffer, a 256 x 256 picture shown at half
// size) with a background light of the test's choosing in place of the plain one.
#pragma once

#include <cstdio>
#include <string>

#include "gl_fixture.h"

namespace bg_test {

using fx_test::Near;

// For looking at a square frame while writing a test: a binary PPM.
inline void DumpFrame(const std::vector<std::uint32_t>& f, UINT size, const std::string& path) {
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fprintf(out, "P6\n%u %u\n255\n", size, size);
        for (std::uint32_t p : f) {
            const unsigned char rgb[3] = {BYTE(p >> 16), BYTE(p >> 8), BYTE(p)};
            std::fwrite(rgb, 1, 3, out);
        }
        std::fclose(out);
    }
}

class BackgroundTest : public fx_test::LightTest {
protected:
    // The light takes the picture, makes its device objects and becomes the slide's.
    template <class T>
    T* UseLight(T* light, const std::vector<BYTE>& bmp = fx_test::SolidBmp(256, 256, kPicture)) {
        EmbeddedFileRecord record(u"picture.bmp");
        record.SetData(bmp.data(), bmp.size());
        light->pictureLink = document_->AddImageFile(record);
        light_ = QS_SafePtr<QS_2D_Light>(light);
        light->RestoreDeviceObjects();
        ViewQuad view;
        view.SetRect(0, 0, float(kSize), float(kSize));
        light->ApplyView(view);
        light->EnableCamera(true);
        light->SetRenderStates();
        light->UpdateCamera(0.0f);
        return light;
    }

    // The device lost and reset as the shell does it, while the slide plays.
    void LoseAndReset() {
        show_->InvalidateDeviceObjects();
        document_->LoseDeviceObjects();
        dev()->SimulateDeviceLoss();
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = params.BackBufferHeight = kSize;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        ::testing::internal::CaptureStderr();
        const HRESULT hr = dev()->Reset(&params);
        const std::string said = ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(hr, D3D_OK) << said;
        document_->ResetDeviceObjects();
        show_->RestoreDeviceObjects();
    }

    // Mean absolute difference of two frames over the rectangle, per channel.
    static double Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int x0, int y0,
                             int x1, int y1) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                for (int s = 0; s < 24; s += 8)
                    sum += std::abs(int((At(a, x, y) >> s) & 0xFF) - int((At(b, x, y) >> s) & 0xFF));
        return n ? sum / (3.0 * n) : 0.0;
    }

};

}  // namespace bg_test
