// Small 3D models placed in the 2D slide: the settings base of the 3D items that live
// in a document rectangle, their run-time object with its instance trees and mesh
// batches, and the loading of one mesh batch.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "scene/items/renderer.h"
#include "scene/light/draw_types.h"
#include "scene/links/file_link.h"
#include "scene/resources/resource_types.h"
#include "sprites/view_obj_ctrl.h"

// A stored scene may ask for any count; every instance costs a node tree and draws.
constexpr unsigned int kMaxMeshInstances = 4096;

// The batch's texture from the image link and its buffers from the mesh link, both
// through the current document.
void SetTextureAndMesh(MeshBatch& batch, const QS_FileLink3& meshLink, const QS_ImageFileLink& imageLink);
// Buffers (shared), counts and the bounding sphere (into the node's spare words).
void TakeMeshData(MeshBatch& batch, const MeshData& mesh);
// The bounding sphere a node carries in its spare words.
float NodeRadius(const QS_Frame& node);
D3DXVECTOR3 NodeCenter(const QS_Frame& node);
void SetNodeSphere(QS_Frame& node, float radius, const D3DXVECTOR3& center);

class QS_3DObjArray;

class QS_3D_Obj_Ctrl : public QS_ViewObjCtrl {
public:
    static constexpr DWORD kVersion = 1;

    QS_3D_Obj_Ctrl() = default;
    QS_3D_Obj_Ctrl(const QS_3D_Obj_Ctrl& o) = default;

    // "QS_3D_Obj_Ctrl" v1: counts and links, then the QS_ViewObjCtrl block.
    void WriteBlock(IOF_WriteContext& context);
    void Read(IOF_ReadContext& context, unsigned version);

    QS_ABObj* CreateRenderObj() override;

    virtual void LoadMeshBatches(std::vector<MeshBatch>& batches) = 0;
    virtual void AssignInstances(std::list<std::unique_ptr<QS_Frame>>& instances, std::vector<MeshBatch>& batches) {}
    virtual std::unique_ptr<QS_Frame> CreateInstance() = 0;
    virtual bool ReservedFlag26() { return false; }

    MediaParamT<unsigned int> InstanceCount{1u};
    MediaParamT<unsigned int> ObjectSize{50u};
    QS_ImageFileLink ImageLink;
    QS_MeshFile MeshLink;

protected:
    // Each instance's root frame drawn by batch 0 and its child frames by batch 1 (a body
    // and its wings, a clock face and its hands).
    static void AssignRootsAndChildren(std::list<std::unique_ptr<QS_Frame>>& instances,
                                       std::vector<MeshBatch>& batches);
};

class QS_3DObjArray : public QS_ABObj {
public:
    explicit QS_3DObjArray(QS_3D_Obj_Ctrl* clone);
    ~QS_3DObjArray() override;

    void Update(float t) override;
    void Draw(QS_ABRender& renderer) override;
    bool HitTest(const POINT& point, int) override { return owner_->HitTest(float(point.x), float(point.y)); }
    void ForwardHook(int, int) override {}
    void SyncToView() override {}

    static void OnInstanceCountChanged(QS_3DObjArray* self, unsigned int n);

    std::list<std::unique_ptr<QS_Frame>> Instances;
    std::vector<MeshBatch> Batches;
    MediaControlList<QS_3DObjArray> Controls{this, false};

private:
    QS_3D_Obj_Ctrl* owner_;
};

// A whole node tree: the children first, then the node, each with its animator.
void DeleteNodeTree(std::unique_ptr<QS_Frame> node);
