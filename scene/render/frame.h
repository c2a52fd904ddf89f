// Transform nodes: a world and a local matrix, an optional animator that writes the
// world matrix, a winding flag and child nodes (not owned).
#pragma once

#include <memory>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

class QS_Frame;

// What moves a node by itself (sprite animations); it writes the node's world matrix.
class QS_AnimationBase {
public:
    virtual ~QS_AnimationBase() = default;
    virtual void Animate(QS_Frame& node) = 0;
};

class KZI_Frame {
public:
    KZI_Frame() {
        D3DXMatrixIdentity(&world);
        D3DXMatrixIdentity(&local);
    }

    D3DXMATRIX world;
    D3DXMATRIX local;
};

class QS_Frame : public KZI_Frame {
public:
    QS_Frame() = default;
    // A copy never takes the animator: one animator has one owner.
    QS_Frame(const QS_Frame& o) : KZI_Frame(o), words{o.words[0], o.words[1], o.words[2], o.words[3]}, flags(o.flags), children(o.children) {}
    QS_Frame(QS_Frame&& o) noexcept = default;
    QS_Frame& operator=(const QS_Frame& o) {
        if (this != &o) {
            KZI_Frame::operator=(o);
            for (int i = 0; i < 4; ++i) words[i] = o.words[i];
            flags = o.flags;
            children = o.children;
        }
        return *this;
    }
    QS_Frame& operator=(QS_Frame&&) noexcept = default;
    ~QS_Frame() = default;

    // world = animator's or local, times the parent's when given; then every child in order.
    void UpdateWorld(const D3DXMATRIX* parent);
    void AddChild(QS_Frame* node) { children.push_back(node); }
    void SetAnimator(std::unique_ptr<QS_AnimationBase> a) { animator = std::move(a); }

    DWORD words[4] = {0, 0, 0, 0};
    std::unique_ptr<QS_AnimationBase> animator;
    DWORD flags = 1;   // winding: non-zero draws with counter-clockwise culling
    std::vector<QS_Frame*> children;
};
