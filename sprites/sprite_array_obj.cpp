/*
 * Turns a sprite item's settings into something drawable: construction picks the picture's frames
 * by TextureSource and ties the object to the settings, and each update steps the clocks, moves
 * the records, times the frames and rewrites the quads. The clocks go first because frame timing
 * reads them. The quads hold only texture coordinates; the frame's texture is looked up again at
 * draw time.
 */
#include "sprites/sprite_array_obj.h"

#include <algorithm>

#include "scene/document/doc_res_manager.h"

namespace {

// Pictures decoded into their own frames keep their size inside a larger texture.
constexpr DWORD kDecodedFramesFilter = 1;

}  // namespace

QS_SpriteArrayObj::QS_SpriteArrayObj(QS_BaseSpriteProp* clone) : QS_ABObj(clone) {
    if (QS_DocResManager* doc = GetCurrentDocument()) {
        switch (clone->TextureSource) {
            case 1: {
                TextureFrames = FrameSet(doc->GetLibraryTextureSet(clone->Image));
                TextureFrames.uScale = TextureFrames.vScale = 1.0f;
                break;
            }
            case 2: TextureFrames = doc->GetFrameSet(clone->Image, kDecodedFramesFilter); break;
            default: TextureFrames = FrameSet(doc->GetTextureSet(clone->Image)); break;
        }
    }
    AttachConstructor(clone);
    if (!clone->OverlayImage.Path().empty())
        if (QS_DocResManager* doc = GetCurrentDocument())
            OverlayTexture = doc->GetTextureSet(clone->OverlayImage).CurrentFrame();
}

QS_SpriteArrayObj::~QS_SpriteArrayObj() {
    OverlayTexture = nullptr;
    // The settings go with the QS_ABObj part; their count must not call back into the
    // records any more.
    Observers.Clear();
}

IDirect3DTexture9* QS_SpriteArrayObj::CurrentFrameTexture() {
    // An empty frame set or an index outside it gives null, which makes Draw skip the item.
    if (CurrentFrame < 0 || size_t(CurrentFrame) >= TextureFrames.frames.size()) return nullptr;
    return TextureFrames.frames[size_t(CurrentFrame)].Get();
}

void QS_SpriteArrayObj::Update(float t) {
    QS_BaseSpriteProp& c = *Constructor;
    c.ExportFlag = false;
    c.AdvanceClocks(t);
    for (auto& record : Sprites) c.UpdateSprite(*record);

    bool advanced = false;
    const std::vector<float>& delays = TextureFrames.delays;
    if (!delays.empty()) {
        const float total = c.AnimSpeed.Total();
        if (CurrentFrame < 0 || size_t(CurrentFrame) >= delays.size()) CurrentFrame = 0;
        // At most one frame is passed per update, however long the step. With delays of 0.1 and
        // 0.2, frame 0 gives way once the clock is 0.1 past the last switch, and frame 1 wraps to
        // 0 after a further 0.2.
        if (total - LastFrameSwitch >= delays[size_t(CurrentFrame)]) {
            LastFrameSwitch = total;
            CurrentFrame = int((size_t(CurrentFrame) + 1) % delays.size());
            advanced = true;
        }
    }
    if (c.StaticGeometry.Get() != 0 && !advanced) return;
    FillQuads(c);
    // Frames of source 2 may fill only part of their texture, so the coordinates from FillQuads
    // are replaced: with uScale 0.75 the right edge gets u = 0.75, not 1.
    if (c.TextureSource != 2) return;
    const unsigned int count = QuadCount(c);
    if (count == 0 || vertexCount / 4 != count) return;
    DX_V::PCT* v = LockVertices();
    if (!v) return;
    const float us = TextureFrames.uScale, vs = TextureFrames.vScale;
    float u0 = 0.0f, u1 = us, v0 = vs, v1 = 0.0f;   // bottom and top v, left and right u
    if (c.MirrorX.Get()) std::swap(v0, v1);
    if (c.MirrorY.Get()) std::swap(u0, u1);
    // The order follows SpriteRecord::Corners: bottom left, top left, bottom right, top right.
    for (unsigned int k = 0; k < count; ++k) {
        const float uv[4][2] = {{u0, v0}, {u0, v1}, {u1, v0}, {u1, v1}};
        for (int i = 0; i < 4; ++i) v[4 * k + i].u = uv[i][0], v[4 * k + i].v = uv[i][1];
    }
    UnlockVertices();
}

void QS_SpriteArrayObj::Restart() {
    QS_ABObj::Restart();
    for (auto& record : Sprites) RestartSprite(*record);
}

// Each rectangle is the upright box around the four corners, so a 10 by 10 sprite turned by 45
// degrees reports about 14.1 by 14.1.
void QS_SpriteArrayObj::AddScreenRects(std::vector<ScreenRect>& rects) {
    for (auto& record : Sprites) {
        D3DXVECTOR3 corner[4];
        record->Corners(corner);
        float x0 = corner[0].x, x1 = corner[0].x, y0 = corner[0].y, y1 = corner[0].y;
        for (const D3DXVECTOR3& p : corner) {
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        rects.push_back({x0, y0, x1 - x0, y1 - y0});
    }
}

void QS_SpriteArrayObj::ExportGeometry(void* exporter, void* final) {
    if (!exporter) return;
    ExportFrame(*static_cast<GeometryExport*>(exporter), final && *static_cast<bool*>(final));
}
