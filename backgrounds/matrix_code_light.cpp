/*
 * Draws columns of falling glyphs over a picture or a cleared target, advancing the rain by one
 * step in each BeginFrame. RestoreDeviceObjects copies the rain parameters into settings_, and the
 * grid is built from those settings and the picture size of the view. The number of cells in the
 * grid decides how many quads are needed, so ResizeGlyphs has to follow a rebuild. Colours,
 * opacity and background mode are read afresh in each frame, while the brightness table is
 * refilled only on a device restore or a new picture.
 */
#include "backgrounds/matrix_code_light.h"

#include <algorithm>
#include <cmath>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"
#include "scene/registry/current_device.h"
#include "scene/render/render_context.h"
#include "scene/render/render_target_pair.h"

ORV_REGISTER_CLASS(QS_2D_Light, QS_MatrixCodeLight);

namespace {

// COLORREF keeps red in the lowest byte and D3DCOLOR keeps blue there, so the two are swapped
// while green stays. With c = 0x408000 and opacity 0.5 the alpha is 127 and the result 0x7F008040.
D3DCOLOR ToArgb(COLORREF c, float opacity) {
    const auto alpha = std::uint32_t(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
    return alpha << 24 | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

}  // namespace

QS_MatrixCodeLight::QS_MatrixCodeLight() = default;

// The order of the fields is the file format and has to match Read. The base class follows as a
// block with its own header.
void QS_MatrixCodeLight::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_MatrixCodeLight", kVersion);
    context.WriteDword(cellSize.Get());
    context.WriteDword(density.Get());
    context.WriteDword(glitchCount.Get());
    context.WriteInt(flashesOn.Get());
    context.WriteInt(backgroundMode.Get());
    context.WriteInt(dropMode.Get());
    context.WriteDword(glyphColor.Get());
    context.WriteDword(brightColor.Get());
    context.WriteDword(transparency.Get());
    if (QS_DocResManager* doc = GetCurrentDocument()) doc->CollectImageLink(glyphImage);
    WriteImageFileLink(context, glyphImage);
    QS_2D_Light::Write(context);
}

bool QS_MatrixCodeLight::Read(IOF_ReadContext& context, unsigned version) {
    cellSize.Load(context.ReadDword());
    density.Load(context.ReadDword());
    glitchCount.Load(context.ReadDword());
    flashesOn.Load(context.ReadInt());
    backgroundMode.Load(context.ReadInt());
    dropMode.Load(context.ReadInt());
    glyphColor.Load(context.ReadDword());
    brightColor.Load(context.ReadDword());
    transparency.Set(context.ReadDword());
    // Version 1 data has no glyph link here; reading one would eat into the base block, so
    // glyphImage keeps the value it had.
    if (version > 1) ReadImageFileLink(context, glyphImage);
    return QS_2D_Light::Read(context, context.ReadBlockHeader());
}

// Starts from a fresh grid, so drops already falling are lost. The size comes from the current
// view, which therefore has to be applied before this call.
void QS_MatrixCodeLight::RebuildGrid() {
    const DocViewInfo& info = GetDocViewInfo();
    grid_ = GlyphRainGrid();
    grid_.Create(settings_, info.pictureWidth, info.pictureHeight);
}

void QS_MatrixCodeLight::ResizeGlyphs() {
    // As many quads as the grid has cells (the grid may have widened its cells).
    glyphs_.Resize(UINT(grid_.Columns()) * UINT(grid_.Rows()));
}

void QS_MatrixCodeLight::RestoreDeviceObjects() {
    QS_2D_Light::RestoreDeviceObjects();
    ApplyView(ViewQuad());
    TextureInfo glyphs;
    if (QS_DocResManager* doc = GetCurrentDocument()) glyphs = doc->GetTextureSet(glyphImage).GetFirstFrameInfo();
    // A glyph picture without width has no slices: one glyph is the whole of it.
    settings_.glyphCount = glyphs.width > 0 ? glyphs.height / glyphs.width + 2 : 1;
    // A cell size of 0 is raised to 1, and below the density is held within 1 to 100, before the
    // grid sees them.
    settings_.cellSize = std::max(cellSize.Get(), 1u);
    RebuildGrid();
    settings_.density = std::clamp(density.Get(), 1u, 100u);
    RebuildGrid();
    settings_.glitchCount = glitchCount.Get();
    RebuildGrid();
    settings_.flashes = flashesOn.Get();
    RebuildGrid();
    settings_.dropMode = dropMode.Get();
    RebuildGrid();
    // Has to come after the last rebuild, since that grid, made with all the settings, is the one
    // whose cells are counted.
    ResizeGlyphs();
    glyphs_.SetTexture(glyphs.texture);
    BuildLuminanceTable();
}

// Modulating alpha as well as colour lets the opacity that StepAndBuild puts into the vertex
// colours take effect.
void QS_MatrixCodeLight::SetRenderStates() {
    QS_2D_Light::SetRenderStates();
    if (IDirect3DDevice9* d = GetCurrentDevice()) {
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    }
}

// The view is applied before the grid is rebuilt, because RebuildGrid takes its picture size from
// the view information. The rain starts anew.
const DocViewInfo& QS_MatrixCodeLight::SetPicturePosition(int mode) {
    picturePosition_ = mode;
    camera_.PlacePicture(currentView_, quad_.picture, mode, false);
    const DocViewInfo& info = QS_2D_Light::ApplyView(currentView_);
    RebuildGrid();
    ResizeGlyphs();
    return info;
}

// The texture is loaded first, as the later steps work from the new picture: the camera area from
// its size, the brightness table from its texels, the grid from the view.
void QS_MatrixCodeLight::OnImageChanged() {
    quad_.LoadTexture(pictureLink);
    camera_.SetAreaFromPicture(ImageWidth(), ImageHeight());
    ApplyView(currentView_);
    BuildLuminanceTable();
    RebuildGrid();
    ResizeGlyphs();
}

// Mode 0 frees the table, mode 1 fills it from a 256 x 256 copy of the picture, and other modes
// leave it as it is.
void QS_MatrixCodeLight::BuildLuminanceTable() {
    const int mode = backgroundMode.Get();
    if (mode == 0) {
        luminance_.clear();
        luminance_.shrink_to_fit();
        return;
    }
    if (mode != 1) return;
    // Zeros go in first, so if the copy or the lock fails the table still has its full size and
    // the glyphs that depend on it get opacity 0.
    luminance_.assign(size_t(kLuminanceSide) * kLuminanceSide, 0.0f);
    // Three-byte texels are asked for; devices without them give four, as the reading
    // below expects.
    ComPtr<IDirect3DTexture9> copy = CopyTexture(quad_.bound, kLuminanceSide, kLuminanceSide, D3DFMT_R8G8B8);
    if (!copy) copy = CopyTexture(quad_.bound, kLuminanceSide, kLuminanceSide, D3DFMT_X8R8G8B8);
    if (!copy) return;
    D3DSURFACE_DESC desc{};
    copy->GetLevelDesc(0, &desc);
    const int bytes = desc.Format == D3DFMT_R8G8B8 ? 3 : 4;
    D3DLOCKED_RECT lr{};
    if (FAILED(copy->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) return;
    for (int y = 0; y < kLuminanceSide; ++y) {
        // Rows are found through Pitch, since the driver may pad them beyond width times texel
        // size.
        const auto* row = static_cast<const std::uint8_t*>(lr.pBits) + std::ptrdiff_t(y) * lr.Pitch;
        for (int x = 0; x < kLuminanceSide; ++x) {
            const std::uint8_t* t = row + x * bytes;   // blue, green, red
            // The weights add up to 1, so the result lies within 0 to 1: white gives 1.0, pure
            // green 0.587, pure blue 0.114.
            luminance_[size_t(y) * kLuminanceSide + size_t(x)] =
                float(t[2]) / 255.0f * 0.299f + float(t[1]) / 255.0f * 0.587f + float(t[0]) / 255.0f * 0.114f;
        }
    }
    copy->UnlockRect(0);
}

void QS_MatrixCodeLight::StepAndBuild(float t) {
    camera_.Update(t);
    grid_.ResetCursor();
    grid_.previousCount = grid_.currentCount;
    grid_.currentCount = 0;
    const float h = float(grid_.CellSize()) * 0.5f;
    const UINT quads = glyphs_.QuadCount();
    // Last frame's count is saved before the reset above; the flag is true when that count had
    // reached the number of quads.
    grid_.StepColumns(UINT(std::max(grid_.previousCount, 0)) >= quads);
    grid_.Spawn();

    const float N = transparency.Result();
    // The size check keeps the lookup below inside the table when the mode has become 1 but the
    // table has not been filled yet.
    const bool fromPicture = backgroundMode.Get() == 1 && luminance_.size() == size_t(kLuminanceSide) * kLuminanceSide;
    const int rows = std::max(grid_.Rows(), 1), columns = std::max(grid_.Columns(), 1);
    glyphs_.LockAll();
    std::vector<SpriteBucket>& buckets = glyphs_.Buckets();
    GlyphQuad q;
    bool visible = true;
    // Starts as zeros, so in a frame without a visible glyph the unused quads collapse into a
    // single point.
    DX_V::PCT last[4] = {};
    for (UINT i = 0; i < quads; ++i) {
        SpriteBucket& bucket = buckets[i / SpriteBucket::kQuadsPerBucket];
        // Without a locked bucket v is null. The cell is still fetched and merely not written, so
        // later glyphs keep their places.
        DX_V::PCT* v = bucket.vertices ? bucket.vertices + 4 * (i % SpriteBucket::kQuadsPerBucket) : nullptr;
        if (visible) visible = grid_.NextVisibleCell(q);
        if (visible) {
            // State 0 is drawn at half opacity. A brightness from the picture replaces that value,
            // halving included, while state 2 keeps the full N.
            float O = q.state == 0 ? N * 0.5f : N;
            if (fromPicture && q.state != 2) {
                // Scales the cell to the 256-wide table: row 30 of 60 reads table row 128. The
                // clamp catches a row or column outside the grid.
                const int ly = std::clamp(256 * q.row / rows, 0, 255), lx = std::clamp(256 * q.column / columns, 0, 255);
                O = N * luminance_[size_t(ly) * kLuminanceSide + size_t(lx)];
            }
            const D3DCOLOR colour = ToArgb(q.state == 2 ? brightColor.Get() : glyphColor.Get(), O);
            last[0] = {q.x - h, q.y + h, q.z, colour, 0.0f, q.bottom};
            last[1] = {q.x - h, q.y - h, q.z, colour, 0.0f, q.top};
            last[2] = {q.x + h, q.y + h, q.z, colour, 1.0f, q.bottom};
            last[3] = {q.x + h, q.y - h, q.z, colour, 1.0f, q.top};
            if (v) std::copy(last, last + 4, v);
        } else if (v) {
            // Past the visible glyphs: the last one again, invisible.
            for (int k = 0; k < 4; ++k) {
                v[k] = last[k];
                v[k].color &= 0x00FFFFFFu;
            }
        }
    }
    glyphs_.UnlockAll();
}

// The simulation step comes before the device check, so the rain moves on even when nothing can be
// drawn. Mode 0 leaves the background to the base class, mode 1 clears the target to black, and
// other modes keep what the target holds.
void QS_MatrixCodeLight::BeginFrame(bool keep) {
    StepAndBuild(lastTime_);
    IDirect3DDevice9* d = GetCurrentDevice();
    RenderContext* context = GetRenderContext();
    const int mode = backgroundMode.Get();
    if (mode == 0) {
        QS_2D_Light::BeginFrame(keep);
    } else if (mode == 1 && d) {
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    }
    if (!d || !context) return;
    // Set again because the base class may have run just above. The alpha operation is not set
    // here; it relies on SetRenderStates and DrawScreenQuad.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetTransform(D3DTS_VIEW, &context->view);
    d->SetTransform(D3DTS_PROJECTION, &context->projection);
    D3DXMATRIX world;
    context->ComposeWorld(&world, quad_.world);
    d->SetTransform(D3DTS_WORLD, &world);
    glyphs_.Draw();
    // Blending is on for the glyphs alone; what is drawn next finds it off.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

void QS_MatrixCodeLight::DrawScreenQuad(TexturedScreenQuad& quad) {
    QS_2D_Light::DrawScreenQuad(quad);
    // Comes after the base call, so that whatever alpha operation the base leaves behind, the
    // glyphs drawn later still get their vertex opacity.
    if (IDirect3DDevice9* d = GetCurrentDevice()) d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
}
