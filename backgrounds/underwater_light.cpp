#include "backgrounds/underwater_light.h"

#include "core/stream/io_context.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_2D_Light, FakeUndervater);

void FakeUndervater::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("FakeUndervater", kVersion);
    effect.WriteBlock(context);
    QS_2D_Light::Write(context);
}

bool FakeUndervater::Read(IOF_ReadContext& context, unsigned version) {
    if (version == 1) {
        // Older scenes kept only the speed, at twice today's scale.
        effect.speed.Load(context.ReadDword());
        effect.speed.Set(effect.speed.Get() / 2);
        effect.speed.Recompute();
    } else {
        WString name;
        context.ReadBlockHeader(&name);
        // Another class's block read as the effect would take its fields for the effect's.
        if (name != u"QS_UnderwaterFX")
            ThrowSceneLoadFailure("FakeUndervater: the embedded effect is not a QS_UnderwaterFX");
        QS_UnderwaterFX read;
        read.Read(context);
        effect = read;
    }
    const DWORD baseVersion = context.ReadBlockHeader();
    return QS_2D_Light::Read(context, baseVersion);
}

void FakeUndervater::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    ComPtr<IDirect3DTexture9> holder;
    effect.LoadResources(&holder);
}

void FakeUndervater::EndFrame(bool keep) {
    const ComPtr<IDirect3DTexture9> frame = PopRenderTarget(false);
    // Without a frame (no off-screen target could be made) it was drawn on the screen.
    if (frame) {
        background_ = frame;
        if (effect.effect)
            effect.DrawEffect(*this);
        else
            // Without the effect the frame still reaches the screen, unwobbled, instead of
            // leaving the slide black.
            DrawFrameCopy(frame);
    }
    QS_2D_Light::EndFrame(keep);
}

void FakeUndervater::UpdateCamera(float t) {
    camera_.Update(t);
    effect.Animate(t);
}

bool FakeUndervater::AddScreenRects(std::vector<ScreenRect>& rects) {
    const RenderContext* rc = GetRenderContext();
    rects.push_back({0.0f, 0.0f, rc ? rc->viewWidth : 0.0f, rc ? rc->viewHeight : 0.0f});
    return true;
}
