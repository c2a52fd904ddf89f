// The render context of one screen: places the picture (picture pixels) into the view
// rectangle for the picture position (stretch, fit, fill, as is), applies the camera's
// pan and zoom and the parallax shift of the object drawn, and masks everything outside
// the picture with four black bars. ScreenView describes the same placement as a
// texture transform for effects that read the picture as a texture.
#pragma once

#include "platform/d3dx/d3dx_math.h"
#include "scene/render/screen_quads.h"
#include "scene/render/view_quad.h"

struct TextureInfo;

enum PicturePosition : int {
    kPictureStretch = 0,
    kPictureFit = 1,
    kPictureFill = 2,
    kPictureAsIs = 3,
};

struct FloatRect {
    float x = 0, y = 0, w = 0, h = 0;
};

// The picture's rectangle inside a target of a x b, relative to the target's corner.
FloatRect ComputePictureRect(const FloatRect& size, float a, float b, int mode);

class ScreenView {
public:
    ScreenView();

    void Place(int viewWidth, int viewHeight, const TextureInfo& picture, int type, bool pushed);
    void SetTextureTransform(float offsetX, float offsetY, float u, float v);

    D3DXMATRIX pictureToView;
    D3DXMATRIX textureTransform;
    D3DXMATRIX world;
    D3DXMATRIX view;
    D3DXMATRIX projection;
    float inverseScaleU = 1.0f;
    float inverseScaleV = 1.0f;
    float textureOffsetX = 0.0f;
    float textureOffsetY = 0.0f;
    float scale = 1.0f;
    float offset[2] = {0.0f, 0.0f};
    D3DXMATRIX spare[2];
    int placementType = 1;
    UINT pictureWidth = 0;
    UINT pictureHeight = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float picturePixelsPerViewPixel = 1.0f;
    int fittedLeft = 0, fittedTop = 0, fittedRight = 0, fittedBottom = 0;
};

class RenderContext {
public:
    RenderContext();

    void PlacePicture(const ViewQuad& view, const TextureInfo& picture, const TextureInfo& shown, int mode,
                      bool pushed);
    void SetPlacement(const FloatRect& rect, const FloatRect& size, int mode);
    void SetCamera(UINT pictureWidth, UINT pictureHeight, const D3DXVECTOR3& center, float zoom, bool active);
    D3DXMATRIX* ComposeWorld(D3DXMATRIX* out, const D3DXMATRIX& object) const;
    void SetWorld(const D3DXMATRIX& object) const;
    void ResetBars();
    void DrawBars();

    D3DXMATRIX projection;
    D3DXMATRIX view;
    D3DXMATRIX viewRelative;
    D3DXMATRIX inverseView;
    D3DXMATRIX baseWorld;
    D3DXMATRIX secondCorrection;
    D3DXMATRIX camera;
    D3DXMATRIX parallax;
    D3DXVECTOR3 parallaxOffset{0.0f, 0.0f, 0.0f};
    float shownWidth = 0.0f;
    float shownHeight = 0.0f;
    float pictureWidth = 0.0f;
    float pictureHeight = 0.0f;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    bool cameraActive = false;
    ColoredQuad bars[4];   // top, left, bottom, right
    int picturePosition = kPictureFit;
    ScreenView* screenView = nullptr;
};

// The thread's current render context; null before the shell has made a screen current.
struct RenderContextSlot {
    static RenderContext* Get();
    static void Set(RenderContext* context);
};
inline RenderContext* GetRenderContext() { return RenderContextSlot::Get(); }
