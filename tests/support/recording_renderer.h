// A renderer that draws nothing and records what it is asked, for tests of the items
// that draw through QS_ABRender: each call's operation, the geometry handed over, the
// effect with its technique at the time of the call, and the numbers passed. Its
// answers (background texture, picture size, view info) are fields the test sets.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3dx/effect/effect.h"
#include "scene/document/doc_view_info.h"
#include "scene/items/renderer.h"
#include "scene/light/draw_types.h"
#include "scene/light/picture_quad.h"

struct RendererCall {
    std::string op;                   // the operation's name, "DrawQuadRange"
    const void* geometry = nullptr;   // the mesh, batch, sprite array or quad handed over
    ID3DXEffect* effect = nullptr;    // behind the effect holder, when one was passed
    D3DXHANDLE technique = nullptr;   // the effect's current technique during the call
    // PushView: width, height, mode. DrawQuadRange: first, count. DrawSpriteQuad: the
    // argument. AdvanceBackgroundTarget: the copies remaining after it. RenderObjects:
    // object count, background copies. EndFrame, BeginFrame, PopRenderTarget,
    // EnableCamera: the flag. SetPicturePosition: the mode.
    int a = 0, b = 0, c = 0;
};

class RecordingRenderer : public QS_ABRender {
public:
    std::vector<RendererCall> calls;

    ComPtr<IDirect3DTexture9> background;   // what BackgroundTexture answers
    PictureQuad picture;                    // what BackgroundQuad answers
    UINT imageWidth = 0, imageHeight = 0;
    DocViewInfo viewInfo;                   // what ApplyView and SetPicturePosition answer
    bool cameraEnabled = false;

    std::vector<std::string> Ops() const {
        std::vector<std::string> ops;
        for (const RendererCall& call : calls) ops.push_back(call.op);
        return ops;
    }
    int Count(std::string_view op) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const RendererCall& c) { return c.op == op; }));
    }

    void PushView(int width, int height, int mode) override { Record("PushView", nullptr, nullptr, width, height, mode); }
    void PopView() override { Record("PopView"); }
    void DrawIndexedWithEffect(QS_IndexedMesh<DX_V::PT>& mesh, ID3DXEffect** effect) override {
        Record("DrawIndexedWithEffect", &mesh, effect);
    }
    void DrawWithEffect(QS_SimpleMesh<DX_V::PT>& mesh, ID3DXEffect** effect) override {
        Record("DrawWithEffect", &mesh, effect);
    }
    void DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) override {
        Record("DrawQuadRange", &batch, effect, first, count);
    }
    void DrawColoredWithEffect(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect) override {
        Record("DrawColoredWithEffect", &batch, effect);
    }
    void DrawMeshBatches(MeshBatch& batch) override { Record("DrawMeshBatches", &batch); }
    void DrawSpriteArray(SpriteArrayDrawable& sprites) override { Record("DrawSpriteArray", &sprites); }
    void DrawMeshInstances(MeshBatch& batch) override { Record("DrawMeshInstances", &batch); }
    void DrawSpriteQuad(SpriteQuadObject& quad, int argument, int) override {
        Record("DrawSpriteQuad", &quad, nullptr, argument);
    }
    // Counts down as the light does.
    void AdvanceBackgroundTarget(int* remaining) override {
        if (remaining) --*remaining;
        Record("AdvanceBackgroundTarget", nullptr, nullptr, remaining ? *remaining : 0);
    }
    const ComPtr<IDirect3DTexture9>& BackgroundTexture() override { return background; }
    PictureQuad& BackgroundQuad() override { return picture; }
    UINT ImageWidth() override { return imageWidth; }
    UINT ImageHeight() override { return imageHeight; }
    void RestoreDeviceObjects() override { Record("RestoreDeviceObjects"); }
    void SetRenderStates() override { Record("SetRenderStates"); }
    void ReleaseDeviceObjects() override { Record("ReleaseDeviceObjects"); }
    void EndFrame(bool keep) override { Record("EndFrame", nullptr, nullptr, keep); }
    void BeginFrame(bool keep) override { Record("BeginFrame", nullptr, nullptr, keep); }
    void UpdateCamera(float) override { Record("UpdateCamera"); }
    const DocViewInfo& ApplyView(const ViewQuad&) override {
        Record("ApplyView");
        return viewInfo;
    }
    const DocViewInfo& SetPicturePosition(int mode) override {
        Record("SetPicturePosition", nullptr, nullptr, mode);
        return viewInfo;
    }
    int ReservedQuery25(int, int, int) override { return 0; }
    int ReservedQuery26(int) override { return 0; }
    bool ReservedFlag27() override { return false; }
    bool ReservedFlag28() override { return true; }
    bool IsCameraEnabled() override { return cameraEnabled; }
    void DrawOverlayQuad(ColoredScreenQuad* quad) override { Record("DrawOverlayQuad", quad); }
    void DrawScreenQuad(TexturedScreenQuad& quad) override { Record("DrawScreenQuad", &quad); }
    void RenderObjects(std::vector<QS_SafePtr<QS_ABObj>>& objects, int backgroundCopies) override {
        Record("RenderObjects", &objects, nullptr, int(objects.size()), backgroundCopies);
    }
    bool AddScreenRects(std::vector<ScreenRect>&) override { return false; }
    void PushRenderTarget() override { Record("PushRenderTarget"); }
    ComPtr<IDirect3DTexture9> CurrentRenderTarget() override {
        Record("CurrentRenderTarget");
        return background;
    }
    ComPtr<IDirect3DTexture9> PopRenderTarget(bool clear) override {
        Record("PopRenderTarget", nullptr, nullptr, clear);
        return background;
    }
    bool EnableCamera(bool on) override {
        Record("EnableCamera", nullptr, nullptr, on);
        const bool was = cameraEnabled;
        cameraEnabled = on;
        return was;
    }
    bool NeedsBackgroundCopy() override { return false; }
    void OnImageChanged() override { Record("OnImageChanged"); }

private:
    void Record(const char* op, const void* geometry = nullptr, ID3DXEffect** holder = nullptr, int a = 0, int b = 0,
                int c = 0) {
        RendererCall call{op, geometry, holder ? *holder : nullptr, nullptr, a, b, c};
        if (call.effect) call.technique = call.effect->GetCurrentTechnique();
        calls.push_back(call);
    }
};
