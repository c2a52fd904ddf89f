// The renderer that every run-time object draws through; the light of the slide being
// drawn answers it. Objects hand over their geometry and never set transforms or
// blending on their own: each draw service sets the view and projection of the current
// render context, the world transform (the geometry's node composed with the camera,
// the picture placement and the item's parallax shift), the states its geometry needs,
// and draws. Geometry is in picture pixels unless a service says otherwise. States a
// service leaves behind are named with it; a caller that needs others sets them after
// the call. Without a current device or render context the services draw nothing.
//
// The operations keep the order of the light's table, which the moving backgrounds
// replace in place. Objects use the views, the draw services, the background copies
// and the picture; the slide drives the frame, the device objects and the camera.
// It sits with the items, which draw through it, and names the light's geometry types
// by declaration only, so that scene/items needs nothing of scene/light.
#pragma once

#include <vector>

#include "core/params/safe_ptr.h"
#include "scene/items/scene_item.h"
#include "scene/render/meshes.h"
#include "scene/render/screen_quads.h"
#include "scene/render/view_quad.h"

class ID3DXEffect;
struct DocViewInfo;   // scene/document/doc_view_info.h
// The geometry the families hand over and the picture quad: scene/light/draw_types.h
// and scene/light/picture_quad.h.
struct MeshBatch;
class SpriteArrayDrawable;
class SpriteQuadObject;
class PictureQuad;

class QS_ABRender {
public:
    virtual ~QS_ABRender() = default;

    // Draws into a target of width x height pixels of the caller's: the current view
    // is pushed, the picture is placed into {0, 0, width, height} with placement
    // `mode` (3: as is) and the projection covers the target. PopView ends it in the
    // same frame.
    virtual void PushView(int width, int height, int mode) = 0;
    // The view from before the matching PushView again.
    virtual void PopView() = 0;

    // An indexed DX_V::PT mesh, all its triangles, once per pass of the effect's current
    // technique (the caller has set technique and parameters); nothing without an effect.
    virtual void DrawIndexedWithEffect(QS_IndexedMesh<DX_V::PT>& mesh, ID3DXEffect** effect) = 0;
    // A DX_V::PT mesh with its own primitive type and count, once per pass; nothing
    // without an effect.
    virtual void DrawWithEffect(QS_SimpleMesh<DX_V::PT>& mesh, ID3DXEffect** effect) = 0;
    // Quads first .. first + count - 1 of a quad batch (two triangles each), with the
    // texture the caller bound on stage 0. With an effect once per pass; without, the
    // texture modulated by the vertex colours, alpha-blended, and blending left on.
    virtual void DrawQuadRange(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect, int first, int count) = 0;
    // The whole quad batch once per pass; nothing without an effect.
    virtual void DrawColoredWithEffect(QS_IndexedMesh<DX_V::PCT>& batch, ID3DXEffect** effect) = 0;
    // Every instance of the batch, in list order, with the batch's texture: culled
    // counter-clockwise when the instance's flag word is set, else clockwise; a
    // two-sided batch is blended and drawn again with the opposite culling. Leaves
    // culling and blending off.
    virtual void DrawMeshBatches(MeshBatch& batch) = 0;
    // The sprites of a sprite array with its current frame texture times their colours,
    // blended normally or additively by its blend mode, then its overlay texture when it
    // has one. Leaves blending off and the destination blend at inverse source alpha.
    virtual void DrawSpriteArray(SpriteArrayDrawable& sprites) = 0;
    // Every child node of the batch's transform node, colour and alpha from the
    // texture, blended, twice: counter-clockwise then clockwise culling. Leaves culling
    // and blending off; a node without children draws nothing.
    virtual void DrawMeshInstances(MeshBatch& batch) = 0;
    // The quad object's Prepare (argument), then the object with its texture: mirrored
    // addressing, blended, no culling, no depth test, the world transform in force.
    // Leaves blending and the stage 0 texture transform off. `unused` is ignored.
    virtual void DrawSpriteQuad(SpriteQuadObject& quad, int argument, int unused) = 0;

    // Called before an object that needs the frame behind it (NeedsBackgroundCopy):
    // counts *remaining down and makes the frame drawn so far the background texture;
    // drawing goes on off-screen while copies remain, on the screen after the last.
    virtual void AdvanceBackgroundTarget(int* remaining) = 0;
    // The picture behind the object being drawn: the frame copy made for it, else the
    // slide's picture. May hold no texture.
    virtual const ComPtr<IDirect3DTexture9>& BackgroundTexture() = 0;
    // The slide's picture quad (picture pixels), to redraw the picture through an effect.
    virtual PictureQuad& BackgroundQuad() = 0;
    // The picture's size in pixels.
    virtual UINT ImageWidth() = 0;
    virtual UINT ImageHeight() = 0;

    // Picture quad and texture made again, letterbox bars reset.
    virtual void RestoreDeviceObjects() = 0;
    // The fixed states every service relies on; then the document's device objects and
    // the off-screen targets are made again.
    virtual void SetRenderStates() = 0;
    // Off-screen targets and the background texture released, before a device reset.
    virtual void ReleaseDeviceObjects() = 0;
    // Ends the frame: the letterbox bars, unless keep.
    virtual void EndFrame(bool keep) = 0;
    // Begins the frame: view and projection from the render context, no parallax,
    // cleared to transparent black unless keep, then the picture drawn.
    virtual void BeginFrame(bool keep) = 0;
    // The camera at t, seconds since the slide started.
    virtual void UpdateCamera(float t) = 0;
    // Places the picture into the view rectangle (screen pixels; while a view is pushed
    // the pushed one is kept) and publishes the document's view info.
    virtual const DocViewInfo& ApplyView(const ViewQuad& view) = 0;
    // Picture position 0 stretch, 1 fit, 2 fill, 3 as is; then ApplyView.
    virtual const DocViewInfo& SetPicturePosition(int mode) = 0;
    virtual int ReservedQuery25(int, int, int) = 0;
    virtual int ReservedQuery26(int) = 0;
    virtual bool ReservedFlag27() = 0;
    virtual bool ReservedFlag28() = 0;
    virtual bool IsCameraEnabled() = 0;
    // A pre-transformed coloured quad (screen pixels) blended over the frame, as the
    // fade overlay; nothing for null. Leaves blending on.
    virtual void DrawOverlayQuad(ColoredScreenQuad* quad) = 0;
    // A pre-transformed textured quad (screen pixels), its alpha times the vertex
    // alpha, blended, no depth test. Leaves blending on.
    virtual void DrawScreenQuad(TexturedScreenQuad& quad) = 0;
    // Draws a layer: the enabled objects from the last to the first (the first ends on
    // top), each shifted by its parallax depth; AdvanceBackgroundTarget counts
    // backgroundCopies down.
    virtual void RenderObjects(std::vector<QS_SafePtr<QS_ABObj>>& objects, int backgroundCopies) = 0;
    // The screen rectangles the background covers; false when it adds none.
    virtual bool AddScreenRects(std::vector<ScreenRect>& rects) = 0;
    // The frame is drawn into the off-screen pair from now on (when copies are needed).
    virtual void PushRenderTarget() = 0;
    // Flips the off-screen pair: returns the texture drawn so far; the other one,
    // cleared to opaque black, becomes the target.
    virtual ComPtr<IDirect3DTexture9> CurrentRenderTarget() = 0;
    // Ends the off-screen pass, clearing the screen to opaque black when asked; returns
    // the texture drawn last.
    virtual ComPtr<IDirect3DTexture9> PopRenderTarget(bool clear) = 0;
    // The camera on or off, its walk restarted; returns whether it was on.
    virtual bool EnableCamera(bool on) = 0;
    // Whether the background itself draws over a copy of the frame.
    virtual bool NeedsBackgroundCopy() = 0;
    // The picture link changed: picture reloaded, camera area reset to it, view applied.
    virtual void OnImageChanged() = 0;
};
