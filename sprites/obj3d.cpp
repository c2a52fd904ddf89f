/*
 * Builds a set of model instances as node trees and draws them through mesh batches. The settings
 * object loads the batches and makes the instances; the run-time object owns the trees, adds or
 * drops some when the count changes, and brings them up to date in Update before they are drawn.
 * Batches hold plain pointers into the trees, so they must be assigned again after a change and
 * emptied before the trees are deleted.
 */
#include "sprites/obj3d.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/stream/io_context.h"
#include "scene/document/doc_res_manager.h"

// The float's bits are reinterpreted, not converted to a number of another type. Word 0 is the
// radius and words 1 to 3 are the center, the layout SetNodeSphere writes.
float NodeRadius(const QS_Frame& node) { return std::bit_cast<float>(node.words[0]); }
D3DXVECTOR3 NodeCenter(const QS_Frame& node) {
    return {std::bit_cast<float>(node.words[1]), std::bit_cast<float>(node.words[2]),
            std::bit_cast<float>(node.words[3])};
}
void SetNodeSphere(QS_Frame& node, float radius, const D3DXVECTOR3& center) {
    node.words[0] = std::bit_cast<DWORD>(radius);
    node.words[1] = std::bit_cast<DWORD>(center.x);
    node.words[2] = std::bit_cast<DWORD>(center.y);
    node.words[3] = std::bit_cast<DWORD>(center.z);
}

void TakeMeshData(MeshBatch& batch, const MeshData& mesh) {
    batch.indexBuffer = mesh.indexBuffer;
    batch.vertexBuffer = mesh.vertexBuffer;
    batch.vertexCount = mesh.vertexCount;
    batch.capacity = mesh.faceCount;
    SetNodeSphere(batch, mesh.radius, D3DXVECTOR3(mesh.center[0], mesh.center[1], mesh.center[2]));
    batch.primitiveType = kPrimitiveTriangleList;
    batch.primitiveCount = mesh.faceCount;
}

void SetTextureAndMesh(MeshBatch& batch, const QS_FileLink3& meshLink, const QS_ImageFileLink& imageLink) {
    QS_DocResManager* doc = GetCurrentDocument();
    // Without a document the batch stays as it was. An image link that yields no texture set gives
    // a null texture, and the mesh is still loaded.
    if (!doc) return;
    std::list<QS_ImageFileLink> links{imageLink};
    std::vector<TextureSet> sets = doc->GetTextureSets(links);
    batch.texture = sets.empty() ? nullptr : sets.front().CurrentFrame();
    const MeshData mesh = doc->GetMesh(meshLink, 32);
    TakeMeshData(batch, mesh);
}

// Takes ownership: the node itself goes when the parameter is destroyed, after its list has been
// emptied of the deleted children.
void DeleteNodeTree(std::unique_ptr<QS_Frame> node) {
    if (!node) return;
    for (QS_Frame* child : node->children) delete child;
    node->children.clear();
}

// --- settings ---------------------------------------------------------------------------

void QS_3D_Obj_Ctrl::WriteBlock(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_3D_Obj_Ctrl", kVersion);
    context.WriteDword(InstanceCount.Get());
    context.WriteDword(ObjectSize.Get());
    WriteImageFileLink(context, ImageLink);
    WriteFileLink(context, MeshLink);
    QS_ViewObjCtrl::WriteBlock(context);
}

void QS_3D_Obj_Ctrl::Read(IOF_ReadContext& context, unsigned) {
    InstanceCount.Load(context.ReadDword());
    ObjectSize.Load(context.ReadDword());
    ReadImageFileLink(context, ImageLink);
    ReadFileLink(context, MeshLink);
    const DWORD version = context.ReadBlockHeader();
    QS_ViewObjCtrl::Read(context, version);
}

void QS_3D_Obj_Ctrl::AssignRootsAndChildren(std::list<std::unique_ptr<QS_Frame>>& instances,
                                            std::vector<MeshBatch>& batches) {
    if (batches.size() < 2) return;
    batches[0].instances.clear();
    batches[1].instances.clear();
    for (auto& root : instances) {
        // Three instances with two children each put 3 nodes in batch 0 and 6 in batch 1.
        for (QS_Frame* child : root->children) batches[1].instances.push_back(child);
        batches[0].instances.push_back(root.get());
    }
}

QS_ABObj* QS_3D_Obj_Ctrl::CreateRenderObj() { return new QS_3DObjArray(static_cast<QS_3D_Obj_Ctrl*>(Clone())); }

// --- run-time object --------------------------------------------------------------------

QS_3DObjArray::QS_3DObjArray(QS_3D_Obj_Ctrl* clone) : QS_ABObj(clone), owner_(clone) {
    // Loaded before the count is bound, because the count's callback passes these batches on for
    // assignment.
    owner_->LoadMeshBatches(Batches);
    Controls.AddFunCtrl<unsigned int>(owner_->InstanceCount, &QS_3DObjArray::OnInstanceCountChanged);
}

QS_3DObjArray::~QS_3DObjArray() {
    for (MeshBatch& batch : Batches) batch.instances.clear();
    while (!Instances.empty()) {
        DeleteNodeTree(std::move(Instances.front()));
        Instances.pop_front();
    }
    Controls.Clear();
}

void QS_3DObjArray::OnInstanceCountChanged(QS_3DObjArray* self, unsigned int n) {
    n = std::min(n, kMaxMeshInstances);
    while (self->Instances.size() < n) {
        std::unique_ptr<QS_Frame> node = self->owner_->CreateInstance();
        // Ends the growth when no instance can be made; the size would otherwise never reach n and
        // the loop would not end.
        if (!node) break;
        self->Instances.push_back(std::move(node));
    }
    while (self->Instances.size() > n) {
        // The oldest instances go first: a change from 5 to 3 drops the first two.
        DeleteNodeTree(std::move(self->Instances.front()));
        self->Instances.pop_front();
    }
    self->owner_->AssignInstances(self->Instances, self->Batches);
}

void QS_3DObjArray::Update(float t) {
    owner_->AdvanceViewClock(t);
    // Instances are roots, so they have no parent to pass.
    for (auto& node : Instances) node->UpdateWorld(nullptr);
}

void QS_3DObjArray::Draw(QS_ABRender& renderer) {
    for (MeshBatch& batch : Batches) renderer.DrawMeshBatches(batch);
}
