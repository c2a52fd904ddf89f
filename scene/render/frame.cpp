/*
 * Computes world matrices from the parent down, since children multiply by their parent's finished
 * matrix.
 */
#include "scene/render/frame.h"

void QS_Frame::UpdateWorld(const D3DXMATRIX* parent) {
    if (animator)
        animator->Animate(*this);
    else
        world = local;
    if (parent) D3DXMatrixMultiply(&world, &world, parent);
    for (QS_Frame* child : children)
        if (child) child->UpdateWorld(&world);
}
