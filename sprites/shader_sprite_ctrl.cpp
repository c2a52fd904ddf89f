/*
 * Gives sprite items with their own effect a run-time object that works on a copy of the settings,
 * and streams their blocks nested, the most derived layer outermost. Writing and reading walk the
 * same chain, so each pair must keep the same field order.
 */
#include "sprites/shader_sprite_ctrl.h"

#include "core/stream/io_context.h"
#include "scene/document/doc_view_info.h"
#include "sprites/fx_obj.h"

namespace {

D3DXVECTOR3 DocumentMiddle() {
    const DocViewInfo& info = GetDocViewInfo();
    return {float(info.pictureWidth) * 0.5f, float(info.pictureHeight) * 0.5f, 0.0f};
}

}  // namespace

QS_ABObj* QS_BaseFXCtrl::CreateRenderObj() { return new QS_FXObj(static_cast<QS_BaseFXCtrl*>(Clone())); }

void QS_BaseFXCtrl::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_BaseFXCtrl", kVersion);
    QS_FXParticleSystemCtrl::WriteBlock(context);
}

void QS_BaseFXCtrl::Read(IOF_ReadContext& context) {
    // The first header is this block's own, and its version goes unused because the block has no
    // fields; the second is the effect block's, whose version the base needs.
    context.ReadBlockHeader();
    const DWORD version = context.ReadBlockHeader();
    QS_FXParticleSystemCtrl::Read(context, version);
}

QS_StatBaseFXCtrl::QS_StatBaseFXCtrl() { Center.Load(DocumentMiddle()); }

void QS_StatBaseFXCtrl::LoadEffect() {
    QS_FXParticleSystemCtrl::LoadEffect();
    // Only x and y move, z is kept. Setting keepId stops a later load from overriding a centre
    // changed since.
    if (keepId == 0) {
        const D3DXVECTOR3 middle = DocumentMiddle();
        D3DXVECTOR3 c = Center.Get();
        c.x = middle.x;
        c.y = middle.y;
        Center.Load(c);
        keepId = 1;
    }
}

void QS_StatBaseFXCtrl::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_StatBaseFXCtrl", kVersion);
    const D3DXVECTOR3 c = Center.Get();
    context.WriteFloat(c.x);
    context.WriteFloat(c.y);
    context.WriteFloat(c.z);
    context.WriteDword(PixelHeight.Get());
    context.WriteDword(PixelWidth.Get());
    QS_BaseFXCtrl::WriteBlock(context);
}

void QS_StatBaseFXCtrl::Read(IOF_ReadContext& context) {
    const DWORD version = context.ReadBlockHeader();
    D3DXVECTOR3 c;
    c.x = context.ReadFloat();
    c.y = context.ReadFloat();
    c.z = context.ReadFloat();
    Center.Load(c);
    // A version 1 block goes straight from the centre to the base block, so both sizes keep their
    // current values.
    if (version > 1) {
        PixelHeight.Load(context.ReadDword());
        PixelWidth.Load(context.ReadDword());
    }
    QS_BaseFXCtrl::Read(context);
}
