/*
 * Saves and loads one coloured square and turns it into an object that draws it as a single quad.
 * The render object is built on a clone of the item, and its vertices are written once, so later
 * edits to the item do not move what is drawn. Draw notes what the renderer and the context offer
 * at that moment, for tests to read afterwards.
 */
#include "tests/scene/test_item.h"

#include "core/stream/io_context.h"
#include "scene/items/renderer.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"

ORV_REGISTER_CLASS(QS_ABObj_Constructor, TestQuadItem);

void TestQuadItem::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("TestQuadItem", kVersion);
    context.WriteDword(color);
    context.WriteFloat(x);
    context.WriteFloat(y);
    context.WriteFloat(size);
    context.WriteInt(needsCopy);
    WriteBlock(context);
}

// Takes the fields in the order Write puts them out, the base block last; a change to one needs
// the same change in the other. The block header is not read here.
void TestQuadItem::Read(IOF_ReadContext& context, unsigned) {
    color = context.ReadDword();
    x = context.ReadFloat();
    y = context.ReadFloat();
    size = context.ReadFloat();
    needsCopy = context.ReadInt();
    ReadBaseBlock(context);
}

QS_ABObj* TestQuadItem::CreateRenderObj() { return new TestQuadObj(static_cast<TestQuadItem*>(Clone())); }

TestQuadObj::TestQuadObj(TestQuadItem* clone) : QS_ABObj(clone), item_(clone) {
    batch.CreateQuadBuffers(1);
    if (DX_V::PCT* v = batch.LockVertices()) {
        // y grows downwards: the defaults 0, 0 and size 10 give l = 0, t = 0, r = 10, b = 10.
        const float l = item_->x, t = item_->y, r = l + item_->size, b = t + item_->size;
        v[0] = {l, b, 0, item_->color, 0, 1};
        v[1] = {l, t, 0, item_->color, 0, 0};
        v[2] = {r, b, 0, item_->color, 1, 1};
        v[3] = {r, t, 0, item_->color, 1, 0};
        batch.UnlockVertices();
    }
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        IDirect3DTexture9* texture = nullptr;
        if (SUCCEEDED(d->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) && texture) {
            white = ComPtr<IDirect3DTexture9>::Attach(texture);
            // One opaque white texel leaves the vertex colour as it is where the two are
            // multiplied.
            D3DLOCKED_RECT locked{};
            if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
                *static_cast<DWORD*>(locked.pBits) = 0xFFFFFFFF;
                texture->UnlockRect(0);
            }
        }
    }
}

// Without a context seenParallax keeps its value from an earlier draw, while seenBackground is
// replaced each time.
void TestQuadObj::Draw(QS_ABRender& renderer) {
    seenBackground = renderer.BackgroundTexture();
    if (const RenderContext* context = GetRenderContext()) seenParallax = context->parallax;
    ++draws;
    if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetTexture(0, white.Get());
    renderer.DrawQuadRange(batch, nullptr, 0, 1);
}
