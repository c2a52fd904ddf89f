// The document resource manager: everything a loaded scene takes from files. It keeps
// the scene's embedded files, resolves file links into textures, frame sets, meshes,
// effects and render targets, caches each under the link's value, and releases and
// re-creates the device-dependent ones around a device reset.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "core/stream/class_registry.h"
#include "core/stream/embedded_file.h"
#include "platform/d3dx/effect/effect.h"
#include "scene/document/doc_view_info.h"
#include "scene/links/file_link.h"
#include "scene/registry/guid_key.h"
#include "scene/registry/losable_registry.h"
#include "scene/render/render_target_pair.h"
#include "scene/resources/resource_cache.h"
#include "scene/resources/resource_types.h"

class KZI_LosableObj;

using EmbeddedFileList = std::list<EmbeddedFileRecord>;
using FrameFileList = std::list<FrameFileBytes>;

class KZI_DocResManagerTmp : public KZI_DocResManager {
public:
    virtual bool LoadFileBytes(const QS_FileLink3& link, FrameFileList& list);

    // filter: D3DX_DEFAULT or D3DX_FILTER_NONE, how pictures are scaled to their textures.
    FrameSet& GetFrameSet(const QS_FileLink3& link, DWORD filter);

    std::map<FileLinkKey, FrameFileList>& RawBytes() { return rawBytes_; }
    std::map<FileLinkKey, FrameFileList>& RawBytesToSave() { return rawBytesToSave_; }
    std::map<FileLinkKey, FrameSet>& FrameSets() { return frameSets_; }

protected:
    virtual ~KZI_DocResManagerTmp() = default;

    std::map<FileLinkKey, FrameFileList> rawBytes_;
    std::map<FileLinkKey, FrameFileList> rawBytesToSave_;
    std::map<FileLinkKey, FrameSet> frameSets_;
};

struct DocResTables {
    std::map<FileLinkKey, EmbeddedFileList> filesToSave;                       // 1
    std::map<FileLinkKey, EmbeddedFileList> imageFilesToSave;                  // 2
    std::map<FileLinkKey, std::vector<float>> frameDelays;                     // 3
    std::map<GuidKey, NamedBlob> pictureBlobs;                                 // 4
    std::map<FileLinkKey, TextureSet> textureSets;                             // 5
    std::map<FileLinkKey, MeshData> meshes;                                    // 6
    std::map<GuidKey, std::unique_ptr<RenderTargetPair>> renderTargets;        // 7
    std::map<FileLinkKey, ComPtr<ID3DXEffect>> effects;                        // 8
    std::map<FileLinkKey, EmbeddedFileList> embeddedFiles;                     // 9
    std::map<GuidKey, ComPtr<IDirect3DTexture9>> guidTextures;                 // 10

    EmbeddedFileList& GetEmbeddedFiles(const FileLinkKey& key) { return embeddedFiles[key]; }

    ~DocResTables() { renderTargets.clear(); }   // the pairs go before the textures they were made from
};

class QS_DocResManager : public QS_IOF_Item, public KZI_DocResManagerTmp, private FileLinkRecorder {
public:
    static constexpr DWORD kVersion = 4;
    static constexpr UINT kRenderTargetSide = 512;

    // Publishes its cache as the process-wide one.
    QS_DocResManager();
    ~QS_DocResManager() override;

    void Write(IOF_WriteContext& context) override;
    // The block after its class name and version word. Counts are checked against the
    // data; a damaged block ends in the scene-load failure.
    void ReadBody(IOF_ReadContext& context, DWORD version);

    TextureSet& GetTextureSet(const QS_FileLink3& link);
    std::vector<TextureSet> GetTextureSets(const std::list<QS_ImageFileLink>& links);
    TextureSet& GetLibraryTextureSet(const QS_FileLink3& link);
    std::vector<TextureSet> GetLibraryTextureSets(const std::list<QS_ImageFileLink>& links);
    EmbeddedFileRecord* GetFileRecord(const QS_FileLink3& link);
    MeshData& GetMesh(const QS_FileLink3& link, UINT vertexSize);
    // A new reference for the caller, or null.
    ComPtr<ID3DXEffect> GetEffect(const QS_FileLink3& link);
    RenderTargetPair& GetRenderTarget(const GuidKey& key);
    // The table-10 texture holder of an item's own picture (inserted when absent).
    ComPtr<IDirect3DTexture9>& GetGuidTexture(const GuidKey& key) { return tables_.guidTextures[key]; }

    bool LoadFileBytes(const QS_FileLink3& link, FrameFileList& list) override;

    QS_ImageFileLink AddImageFile(const EmbeddedFileRecord& record);
    QS_ImageFileLink AddFrameImageFiles(const EmbeddedFileList& records, const std::vector<float>& delays);
    QS_ImageFileLink MakeImageLink(const WString& path, float delay);

    bool CollectFileLink(const QS_FileLink3& link);
    bool CollectImageLink(const QS_FileLink3& link);

    // Before a device reset (and at destruction): losable objects, effects and render
    // targets let go of their default-pool resources. Harmless to repeat.
    void LoseDeviceObjects();
    // After device creation or reset: everything made again.
    void ResetDeviceObjects();

    ResourceCache& Cache() { return *cache_; }
    DocResTables& Tables() { return tables_; }
    DocViewInfo& ViewInfo() { return *viewInfo_; }

private:
    FileLinkKey MakeImageLinkKey(const WString& path) override { return MakeImageLink(path, 0.0f).Key(); }
    void RecordFileLink(const FileLinkKey& key) override { CollectFileLink(QS_FileLink3(key)); }
    void RecordImageLink(const FileLinkKey& key) override { CollectImageLink(QS_FileLink3(key)); }

    // A GUID-keyed picture as the scene stored it, and the texture made from its bytes.
    struct StoredPicture {
        NamedBlob blob;
        ComPtr<IDirect3DTexture9> texture;
    };
    // The picture blobs to write: what table 4 holds, the stored bytes of every picture
    // whose texture is still the one made from them, and an encoding of every other
    // texture of table 10.
    std::map<GuidKey, NamedBlob> PictureBlobsToWrite() const;

    std::unique_ptr<ResourceCache> cache_;
    DocResTables tables_;
    std::unique_ptr<DocViewInfo> viewInfo_;
    // Table 4 is emptied once its pictures are made; the bytes stay here so that a
    // scene read and written again keeps them, byte for byte.
    std::map<GuidKey, StoredPicture> storedPictures_;
};

// The thread's current document when it is a full manager; null otherwise.
inline QS_DocResManager* GetCurrentDocument() {
    KZI_DocResManager* m = DocResManagerSlot::Get();
    return m ? m->AsDocument() : nullptr;
}

// Smallest stored forms, for checking counts against the data.
constexpr size_t kMinStoredRecordBytes = 16;   // id, empty library, size 0, empty name
