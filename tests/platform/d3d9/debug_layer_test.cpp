// The device's debug layer: GL errors named by the Direct3D call, and the switch that turns the
// state cache off. GL state is changed behind the device's back to make both show.
#include <epoxy/gl.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/platform/d3d9/device_fixture.h"

namespace {

// Sets an environment variable for one scope, as the device reads it at creation.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class DebugLayerTest : public DeviceTest {
protected:
    void SetUp() override {}   // each test creates its device under its own settings

    void Create() { DeviceTest::SetUp(); }

    // A half-transparent white quad over opaque black, with blending on: 0xBF808080 where blended.
    void DrawBlended(float left) {
        dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ASSERT_EQ(DrawScreenQuad(left, 0, left + 8, 8, 0x80FFFFFF), D3D_OK);
    }
};

TEST_F(DebugLayerTest, GlErrorsNameTheDirect3DCallAndTheGlEnum) {
    const ScopedEnv checks("ORVESSA_GL_CHECKS", "1");
    Create();
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);

    // An error left by GL code outside the device is told apart from the device's own.
    glEnable(0x1234);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GL_INVALID_ENUM pending before IDirect3DDevice9::Clear"), std::string::npos) << log;

    // Without the device's vertex array object the core profile refuses the draw's vertex setup.
    glBindVertexArray(0);
    ::testing::internal::CaptureStderr();
    DrawScreenQuad(0, 0, 8, 8, 0xFFFFFFFF);
    log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GL_INVALID_OPERATION in IDirect3DDevice9::DrawPrimitiveUP"), std::string::npos) << log;
}

TEST_F(DebugLayerTest, GlChecksOffReportNothing) {
    const ScopedEnv checks("ORVESSA_GL_CHECKS", "0");
    Create();
    glEnable(0x1234);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));   // still pending: nobody looked
}

// With the cache, state the device believes sent is not sent again, so blending switched off
// behind its back stays off; without it, every draw sends the whole state.
TEST_F(DebugLayerTest, WithoutTheStateCacheEveryDrawSendsTheWholeState) {
    for (const char* cache : {"1", "0"}) {
        SCOPED_TRACE(std::string("ORVESSA_D3D9_STATE_CACHE=") + cache);
        const ScopedEnv setting("ORVESSA_D3D9_STATE_CACHE", cache);
        Create();
        ASSERT_EQ(dev()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        DrawBlended(0);
        EXPECT_TRUE(Near(Pixel(4, 4), 0xBF808080, 2));
        glDisable(GL_BLEND);
        DrawBlended(16);
        EXPECT_TRUE(Near(Pixel(20, 4), cache[0] == '1' ? 0x80FFFFFF : 0xBF808080, 2));
        device_ = nullptr;
        d3d_ = nullptr;
    }
}

}  // namespace
