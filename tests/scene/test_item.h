// A small scene item for the runtime's tests and benchmarks: one coloured square in
// picture pixels, drawn through the renderer's quad-range service.
#pragma once

#include "scene/items/scene_item.h"
#include "scene/render/meshes.h"

class TestQuadItem : public QS_ABObj_Constructor {
public:
    static constexpr DWORD kVersion = 1;

    TestQuadItem() = default;
    TestQuadItem(const TestQuadItem&) = default;

    // "TestQuadItem" v1: colour, x, y, size, copies needed; then the base block.
    void Write(IOF_WriteContext& context) override;
    void Read(IOF_ReadContext& context, unsigned version);
    QS_ABObj* CreateRenderObj() override;
    QS_ABObj_Constructor* Clone() const override { return new TestQuadItem(*this); }

    DWORD color = 0xFFFF0000;
    float x = 0.0f, y = 0.0f, size = 10.0f;
    int needsCopy = 0;
};

class TestQuadObj : public QS_ABObj {
public:
    explicit TestQuadObj(TestQuadItem* clone);

    void Draw(QS_ABRender& renderer) override;
    void Update(float localTime) override {
        lastTime = localTime;
        ++updates;
    }
    int NeedsBackgroundCopy() override { return item_->needsCopy; }
    void ForwardHook(int, int) override {}
    void SyncToView() override {}

    QS_IndexedMesh<DX_V::PCT> batch;
    ComPtr<IDirect3DTexture9> white;
    ComPtr<IDirect3DTexture9> seenBackground;   // what the renderer offered at the last draw
    D3DXMATRIX seenParallax;                     // the context's parallax translation then
    float lastTime = -1.0f;
    int updates = 0;
    int draws = 0;

private:
    TestQuadItem* item_;
};
