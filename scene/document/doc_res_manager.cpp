/*
 * Holds what a scene document has loaded, in tables keyed by file link or GUID: file bytes,
 * textures, meshes, effects and render targets. The getters look in their table first and fill it
 * on a miss, from bytes stored with the scene or from library resources. ReadBody fills the live
 * tables from a stream. Saving takes two steps: CollectFileLink and CollectImageLink gather the
 * entries in use into separate to-save tables, and Write puts those out. LoseDeviceObjects and
 * ResetDeviceObjects belong before and after a Direct3D 9 device reset.
 */
#include "scene/document/doc_res_manager.h"

#include <algorithm>

#include "core/stream/io_context.h"
#include "platform/d3dx/texture_save.h"
#include "platform/resources/resource_library.h"
#include "scene/registry/current_device.h"
#include "scene/registry/losable.h"
#include "scene/resources/loaders.h"

namespace {

constexpr size_t kMinRecordEntryBytes = 16;   // path, stamp, count
constexpr size_t kMinBlobEntryBytes = 17;     // GUID text, name, flag, empty blob
constexpr size_t kMinRawFrameBytes = 12;      // version, size, delay

// For a library link the low 32 bits of the stamp are the resource id: 0x100000065 gives 0x65, or
// 101.
DWORD LowId(std::int64_t stamp) { return static_cast<DWORD>(stamp & 0xFFFFFFFF); }

// The library a link names, or the program itself when it has no name or cannot be opened.
HMODULE LibraryOrProgram(const WString& path) {
    if (path.empty()) return nullptr;
    return GetResourceLibrary(path);
}

bool IsProgramOrLibraryLink(const QS_FileLink3& link) { return link.Path().empty() || link.IsLibraryLink(); }

FileLinkKey ReadKey(IOF_ReadContext& context) {
    FileLinkKey key;
    key.path = context.ReadWideString();
    key.stamp = context.ReadInt64();
    return key;
}

void ReadRecordTable(IOF_ReadContext& context, std::map<FileLinkKey, EmbeddedFileList>& table) {
    context.ReadCounted(kMinRecordEntryBytes, [&] {
        const FileLinkKey key = ReadKey(context);
        EmbeddedFileList records;
        context.ReadCounted(kMinStoredRecordBytes, [&] { records.push_back(context.ReadEmbeddedFile()); });
        table.emplace(key, std::move(records));   // a repeated key keeps the first entry
    });
}

void ReadDelayTable(IOF_ReadContext& context, std::map<FileLinkKey, std::vector<float>>& table) {
    context.ReadCounted(kMinRecordEntryBytes, [&] {
        const FileLinkKey key = ReadKey(context);
        std::vector<float> delays;
        context.ReadCounted(4, [&] { delays.push_back(context.ReadFloat()); });
        table.emplace(key, std::move(delays));
    });
}

void ReadBlobTable(IOF_ReadContext& context, std::map<GuidKey, NamedBlob>& table) {
    context.ReadCounted(kMinBlobEntryBytes, [&] {
        GuidKey key;
        context.ReadGuid(key.guid);   // text that does not parse leaves the null GUID
        key.name = context.ReadWideString();
        key.flag = context.ReadBool();
        NamedBlob blob;
        context.Stream().ReadNamedBlob(&blob);
        table.emplace(std::move(key), std::move(blob));
    });
}

void ReadRawTable(IOF_ReadContext& context, std::map<FileLinkKey, FrameFileList>& table) {
    context.ReadCounted(kMinRecordEntryBytes, [&] {
        const FileLinkKey key = ReadKey(context);
        FrameFileList frames;
        context.ReadCounted(kMinRawFrameBytes, [&] {
            FrameFileBytes frame;
            context.ReadInt();   // record version, always 1
            const DWORD size = context.ReadDword();
            // The size comes from the stream, so it has to pass CheckCount before Allocate
            // reserves that much memory.
            context.CheckCount(size, 1);
            frame.Allocate(size);
            if (size) context.Stream().ReadBytes(size, frame.bytes->data());
            frame.delay = context.ReadFloat();
            frames.push_back(std::move(frame));
        });
        table.emplace(key, std::move(frames));
    });
}

void WriteKey(IOF_WriteContext& context, const FileLinkKey& key) {
    context.WriteWideString(key.path);
    context.WriteInt64(key.stamp);
}

void WriteRecordTable(IOF_WriteContext& context, const std::map<FileLinkKey, EmbeddedFileList>& table) {
    context.WriteDword(static_cast<DWORD>(table.size()));
    for (const auto& [key, records] : table) {
        WriteKey(context, key);
        context.WriteDword(static_cast<DWORD>(records.size()));
        for (const EmbeddedFileRecord& r : records) context.WriteEmbeddedFile(r);
    }
}

// Size and aspect belong to the whole set, so the last frame added decides them. The frame is
// appended even if its texture is null, which keeps frame numbers in step with the delays.
void AddFrame(TextureSet& set, const TextureInfo& info) {
    set.frames.push_back(info.texture);
    set.width = info.width;
    set.height = info.height;
    set.aspect = info.aspect;
}

}  // namespace

const DocViewInfo& GetDocViewInfo() {
    if (QS_DocResManager* doc = GetCurrentDocument()) return doc->ViewInfo();
    static const DocViewInfo kDefault;
    return kDefault;
}

// --- KZI_DocResManagerTmp ------------------------------------------------------------

bool KZI_DocResManagerTmp::LoadFileBytes(const QS_FileLink3&, FrameFileList&) { return false; }

// Raw bytes already in the table, such as those ReadBody took from the scene, are used before
// LoadFileBytes is asked. The filter matters only while the set is empty: later calls get the set
// as first made. A set that stayed empty is tried again on the next call.
FrameSet& KZI_DocResManagerTmp::GetFrameSet(const QS_FileLink3& link, DWORD filter) {
    FrameSet& set = frameSets_[link.Key()];
    if (!set.frames.empty()) return set;
    FrameFileList& list = rawBytes_[link.Key()];
    if (list.empty()) LoadFileBytes(link, list);
    CreateFrameTextures(set, list, link.GetExtension() == u".gif", filter);
    return set;
}

// --- QS_DocResManager ----------------------------------------------------------------

QS_DocResManager::QS_DocResManager()
    : cache_(std::make_unique<ResourceCache>()), viewInfo_(std::make_unique<DocViewInfo>()) {
    document_ = this;
    linkRecorder_ = this;
    SetResourceCache(cache_.get());
}

QS_DocResManager::~QS_DocResManager() {
    LoseDeviceObjects();
    // Another manager may have installed its own cache since; that one has to stay in place.
    if (GetResourceCache() == cache_.get()) SetResourceCache(nullptr);
    // Nothing may reach a manager that is gone through the thread's slot.
    if (DocResManagerSlot::Get() == this) DocResManagerSlot::Set(nullptr);
    cache_.reset();
}

// The order of the five tables is the format ReadBody expects. Links in use have to go through
// CollectFileLink and CollectImageLink beforehand, for embeddedFiles and rawBytes_ are not
// consulted here.
void QS_DocResManager::Write(IOF_WriteContext& context) {
    context.WriteBlockHeader("QS_DocResManager", kVersion);
    WriteRecordTable(context, tables_.imageFilesToSave);
    context.WriteDword(static_cast<DWORD>(tables_.frameDelays.size()));
    for (const auto& [key, delays] : tables_.frameDelays) {
        WriteKey(context, key);
        context.WriteDword(static_cast<DWORD>(delays.size()));
        for (float d : delays) context.WriteFloat(d);
    }
    WriteRecordTable(context, tables_.filesToSave);
    const std::map<GuidKey, NamedBlob> pictures = PictureBlobsToWrite();
    context.WriteDword(static_cast<DWORD>(pictures.size()));
    for (const auto& [key, blob] : pictures) {
        context.WriteGuid(key.guid);
        context.WriteWideString(key.name);
        context.WriteBool(key.flag);
        context.WriteNamedBlob(blob);
    }
    context.WriteDword(static_cast<DWORD>(rawBytesToSave_.size()));
    for (const auto& [key, frames] : rawBytesToSave_) {
        WriteKey(context, key);
        context.WriteDword(static_cast<DWORD>(frames.size()));
        for (const FrameFileBytes& frame : frames) {
            context.WriteInt(1);
            // The smaller of the stated and the held size is written, so the write below cannot
            // run past the buffer. A frame without data goes out with size 0 and keeps its delay.
            const DWORD size = frame.Data() ? std::min<DWORD>(frame.size, DWORD(frame.bytes->size())) : 0;
            context.WriteDword(size);
            if (size) context.Stream().WriteBytes(size, frame.bytes->data());
            context.WriteFloat(frame.delay);
        }
    }
    rawBytesToSave_.clear();
}

// Three sources are merged, and the first to supply a key wins: blobs set in the table, pictures
// unchanged since they were read, and textures encoded as PNG here. Unchanged pictures are thus
// spared a new encoding. A picture whose texture has since been set to null gets no entry and
// drops out of the scene.
std::map<GuidKey, NamedBlob> QS_DocResManager::PictureBlobsToWrite() const {
    std::map<GuidKey, NamedBlob> out = tables_.pictureBlobs;
    for (const auto& [key, stored] : storedPictures_) {
        const auto now = tables_.guidTextures.find(key);
        // Unchanged, even when its bytes made no texture: written as it was read.
        if (now == tables_.guidTextures.end() || now->second.Get() == stored.texture.Get())
            out.emplace(key, stored.blob);
    }
    for (const auto& [key, texture] : tables_.guidTextures) {
        // Null entries do occur: GetRenderTarget and ResetDeviceObjects index guidTextures with
        // [], which adds one for an unknown key.
        if (!texture || out.count(key)) continue;
        ComPtr<ID3DXBuffer> file;
        if (FAILED(D3DXSaveTextureToFileInMemory(file.ReleaseAndGetAddressOf(), D3DXIFF_PNG, texture.Get(), nullptr)))
            continue;
        NamedBlob blob;
        const auto stored = storedPictures_.find(key);
        if (stored != storedPictures_.end()) blob.SetName(stored->second.blob.Name());
        blob.SetData(static_cast<const BYTE*>(file->GetBufferPointer()), file->GetBufferSize());
        out.emplace(key, std::move(blob));
    }
    return out;
}

// Each version adds a table: 2 the plain files, 3 the GUID pictures, 4 the raw frame bytes. The
// tests exclude known old versions, so any other number is read as the newest layout.
void QS_DocResManager::ReadBody(IOF_ReadContext& context, DWORD version) {
    ReadRecordTable(context, tables_.imageFilesToSave);
    ReadDelayTable(context, tables_.frameDelays);

    for (const auto& [key, records] : tables_.imageFilesToSave) {
        tables_.embeddedFiles[key] = records;
        TextureSet& set = tables_.textureSets[key];
        // Frames from an earlier read or lookup under this key must go, or AddFrame would append
        // to them.
        set.frames.clear();
        for (const EmbeddedFileRecord& record : records) AddFrame(set, cache_->GetTexture(record));
        if (records.size() > 1) set.delays = tables_.frameDelays[key];
    }
    // These entries now live in embeddedFiles; a later save starts from an empty table and holds
    // only the images collected for it.
    tables_.imageFilesToSave.clear();

    if (version != 1) {
        ReadRecordTable(context, tables_.filesToSave);
        // An entry the image table above has already supplied stays as it is, since emplace does
        // not overwrite.
        for (const auto& [key, records] : tables_.filesToSave) tables_.embeddedFiles.emplace(key, records);
    }
    if (version != 1 && version != 2) {
        ReadBlobTable(context, tables_.pictureBlobs);
        for (auto& [key, blob] : tables_.pictureBlobs) {
            // The texture has to be made before the blob is moved away. It is then kept twice:
            // guidTextures holds the live one, which may be replaced, and storedPictures_ the one
            // PictureBlobsToWrite compares it with to detect a change.
            TextureInfo info = LoadTextureFromMemory(blob.Data(), blob.Size());
            tables_.guidTextures[key] = info.texture;
            storedPictures_.insert_or_assign(key, StoredPicture{std::move(blob), info.texture});
        }
        tables_.pictureBlobs.clear();
    }
    if (version != 1 && version != 2 && version != 3) {
        ReadRawTable(context, rawBytesToSave_);
        for (const auto& [key, frames] : rawBytesToSave_) rawBytes_.emplace(key, frames);
        rawBytesToSave_.clear();
    }
}

// Returns a reference into the table, so changes made through it, as in MakeImageLink, last. An
// empty set is looked up afresh on the next call, which then finds a picture added meanwhile by
// AddImageFile.
TextureSet& QS_DocResManager::GetTextureSet(const QS_FileLink3& link) {
    const FileLinkKey key = link.Key();
    TextureSet& set = tables_.textureSets[key];
    if (!set.frames.empty()) return set;
    if (IsProgramOrLibraryLink(link)) {
        EmbeddedFileRecord record(LowId(key.stamp), key.path);
        EmbeddedFileList& files = tables_.embeddedFiles[key];
        if (files.empty()) files.push_back(record);
        set.SetSingle(cache_->GetTexture(record));
        set.lastSwitch = 0.0f;
    } else {
        // A file the scene did not store: nothing is read from disk.
        tables_.embeddedFiles[key];
    }
    return set;
}

std::vector<TextureSet> QS_DocResManager::GetTextureSets(const std::list<QS_ImageFileLink>& links) {
    std::vector<TextureSet> sets;
    sets.reserve(links.size());
    for (const QS_ImageFileLink& link : links) sets.push_back(GetTextureSet(link));
    return sets;
}

// Shares textureSets with GetTextureSet, so whichever of the two first fills a key decides what
// both return. This one expects a frame list in the resource rather than a single picture.
TextureSet& QS_DocResManager::GetLibraryTextureSet(const QS_FileLink3& link) {
    const FileLinkKey key = link.Key();
    TextureSet& set = tables_.textureSets[key];
    if (!set.frames.empty()) return set;
    DWORD size = 0;
    const BYTE* bytes = FindResourceBytes(LibraryOrProgram(key.path), LowId(key.stamp), "DDS", &size);
    if (!bytes || size == 0) return set;

    // The resource is a frame list: delays, then records. Its counts are checked like a
    // scene's; a resource that is no frame list (a plain picture found in its place) gives
    // an empty set.
    std::vector<float> delays;
    EmbeddedFileList records;
    // Parsing goes into local lists, so an error halfway leaves the set and embeddedFiles as they
    // were.
    try {
        ResourceBuffer buffer(bytes, size);
        IOF_ReadContext context(std::make_unique<QS_IOF_Memory>(&buffer));
        context.ReadCounted(4, [&] { delays.push_back(context.ReadFloat()); });
        context.ReadCounted(kMinStoredRecordBytes, [&] { records.push_back(context.ReadEmbeddedFile()); });
    } catch (const HResultError&) {
        return set;
    }
    set.delays = std::move(delays);
    tables_.embeddedFiles[key] = records;
    set.frames.clear();
    for (const EmbeddedFileRecord& record : records) AddFrame(set, cache_->GetTexture(record));
    return set;
}

std::vector<TextureSet> QS_DocResManager::GetLibraryTextureSets(const std::list<QS_ImageFileLink>& links) {
    std::vector<TextureSet> sets;
    sets.reserve(links.size());
    for (const QS_ImageFileLink& link : links) sets.push_back(GetLibraryTextureSet(link));
    return sets;
}

// The return value is true even when nothing was found; an unfilled list is the only sign of that,
// and GetFrameSet ignores the result. A .gif link takes neither branch.
bool QS_DocResManager::LoadFileBytes(const QS_FileLink3& link, FrameFileList& list) {
    const WString extension = link.GetExtension();
    if (extension == u".dll") {
        DWORD size = 0;
        const BYTE* bytes = FindResourceBytes(LibraryOrProgram(link.Path()), LowId(link.Stamp()), "DDS", &size);
        if (bytes && size) {
            FrameFileBytes frame;
            frame.Allocate(size);
            std::copy(bytes, bytes + size, frame.bytes->begin());
            frame.delay = 0.0f;
            frame.name = link.GetFileName();
            list.assign(1, std::move(frame));
        }
    } else if (extension != u".gif") {
        FrameFileBytes frame;
        frame.ReadFile(link.Path());
        if (frame.Data()) {
            frame.name = link.GetFileName();
            list.assign(1, std::move(frame));
        }
    }
    return true;
}

// Null means that nothing is stored under a link that is not a library link. For a library link a
// record comes back even if loading gave no bytes, so callers have to check its data themselves.
EmbeddedFileRecord* QS_DocResManager::GetFileRecord(const QS_FileLink3& link) {
    EmbeddedFileList& files = tables_.embeddedFiles[link.Key()];
    if (!files.empty()) return &files.front();
    if (!link.IsLibraryLink()) return nullptr;
    files.emplace_back(LowId(link.Stamp()), link.Path());
    files.back().LoadFromLibrary();
    return &files.back();
}

// A vertex count of 0 marks a mesh as not loaded, so a load that yields no vertices is tried again
// on the next call. The vertex size counts only for the call that loads; after that the same mesh
// is returned whatever size is asked for.
MeshData& QS_DocResManager::GetMesh(const QS_FileLink3& link, UINT vertexSize) {
    const FileLinkKey key = link.Key();
    MeshData& mesh = tables_.meshes[key];
    if (mesh.vertexCount != 0) return mesh;
    EmbeddedFileList& files = tables_.embeddedFiles[key];
    if (files.empty()) {
        files.emplace_back(LowId(key.stamp), key.path);
        files.back().LoadFromLibrary();
    }
    const EmbeddedFileRecord& first = files.front();
    LoadMeshFromMemory(first.Data(), first.Size(), vertexSize, mesh);
    return mesh;
}

ComPtr<ID3DXEffect> QS_DocResManager::GetEffect(const QS_FileLink3& link) {
    const FileLinkKey key = link.Key();
    ComPtr<ID3DXEffect>& entry = tables_.effects[key];
    if (entry) return entry;
    EmbeddedFileRecord record(LowId(key.stamp), key.path);
    EmbeddedFileList& files = tables_.embeddedFiles[key];
    if (files.empty()) files.push_back(record);
    // A library that is present overrides the copy stored with the scene. Only library
    // links look there: a file link's stamp is a file time, not a resource id.
    if (IsProgramOrLibraryLink(link)) {
        DWORD size = 0;
        // SetData changes the record in embeddedFiles itself, so the library's bytes also go into
        // the scene when the link is next collected and saved.
        if (const BYTE* bytes = FindResourceBytes(LibraryOrProgram(key.path), record.Id(), RT_RCDATA, &size);
            bytes && size)
            files.back().SetData(bytes, size);
    }
    const EmbeddedFileRecord& source = files.back();
    IDirect3DDevice9* device = GetCurrentDevice();
    // The entry stays null here, so a later call can still create the effect once device and data
    // are there.
    if (!device || !source.HasData()) return nullptr;
    ID3DXEffect* effect = nullptr;
    // D3DXCreateEffect hands over a pointer that already carries a reference; Attach takes it
    // without adding a second, which would leak the effect.
    if (SUCCEEDED(D3DXCreateEffect(device, source.Data(), source.Size(), nullptr, nullptr, 0, nullptr, &effect,
                                   nullptr)))
        entry = ComPtr<ID3DXEffect>::Attach(effect);
    return entry;
}

// The pair is held by unique_ptr, so the returned reference survives other insertions. The texture
// passed to CreateFrom is null for an unknown key.
RenderTargetPair& QS_DocResManager::GetRenderTarget(const GuidKey& key) {
    if (auto it = tables_.renderTargets.find(key); it != tables_.renderTargets.end()) return *it->second;
    auto pair = std::make_unique<RenderTargetPair>();
    pair->CreateFrom(tables_.guidTextures[key], kRenderTargetSide, kRenderTargetSide);
    return *tables_.renderTargets.emplace(key, std::move(pair)).first->second;
}

QS_ImageFileLink QS_DocResManager::AddImageFile(const EmbeddedFileRecord& record) {
    const QS_FileLink3 link(record);
    const FileLinkKey key = link.Key();
    EmbeddedFileList& files = tables_.embeddedFiles[key];
    if (files.empty()) files.push_back(record);
    tables_.textureSets[key].SetSingle(cache_->GetTexture(record));
    return QS_ImageFileLink(link);
}

// A whole animation goes under the link of its first record; the other frames get no key of their
// own here. If the set already has frames, the new records and delays are ignored and only the
// link is returned.
QS_ImageFileLink QS_DocResManager::AddFrameImageFiles(const EmbeddedFileList& records,
                                                      const std::vector<float>& delays) {
    if (records.empty()) return QS_ImageFileLink();
    const QS_FileLink3 link(records.front());
    const FileLinkKey key = link.Key();
    TextureSet& set = tables_.textureSets[key];
    if (set.frames.empty()) {
        EmbeddedFileList& files = tables_.embeddedFiles[key];
        for (const EmbeddedFileRecord& record : records) {
            AddFrame(set, cache_->GetTexture(record));
            files.push_back(record);
        }
        set.delays = delays;
    }
    return QS_ImageFileLink(link);
}

QS_ImageFileLink QS_DocResManager::MakeImageLink(const WString& path, float delay) {
    const QS_FileLink3 link(path);
    TextureSet& set = GetTextureSet(link);
    // Longer delay lists keep their own timing. With a delay of 5, an empty list becomes {5} and
    // {3} becomes {5}, but {0.1, 0.2} stays; zero or less changes nothing.
    if (delay > 0.0f) {
        if (set.delays.empty())
            set.delays.push_back(delay);
        else if (set.delays.size() == 1)
            set.delays[0] = delay;
    }
    return QS_ImageFileLink(link);
}

// An empty path means the program's own resource, which needs no copy. A link unknown to
// embeddedFiles is still recorded, with an empty list.
bool QS_DocResManager::CollectFileLink(const QS_FileLink3& link) {
    if (link.Path().empty()) return true;
    const FileLinkKey key = link.Key();
    auto it = tables_.embeddedFiles.find(key);
    tables_.filesToSave[key] = it != tables_.embeddedFiles.end() ? it->second : EmbeddedFileList();
    return true;
}

// Looks for the image in order of preference: a frame set that was made, raw bytes from the scene,
// then embedded records. The first hit returns, so one call adds to only one of rawBytesToSave_
// and imageFilesToSave.
bool QS_DocResManager::CollectImageLink(const QS_FileLink3& link) {
    if (link.Path().empty()) return true;
    const FileLinkKey key = link.Key();
    if (auto frames = frameSets_.find(key); frames != frameSets_.end()) {
        tables_.frameDelays[key] = frames->second.delays;
        auto raw = rawBytes_.find(key);
        rawBytesToSave_[key] = raw != rawBytes_.end() ? raw->second : FrameFileList();
        return true;
    }
    // Raw pictures read with the scene whose frame set was never made (a scene read and
    // written back without being shown) go back with it: dropping them would lose them.
    if (auto raw = rawBytes_.find(key); raw != rawBytes_.end() && !raw->second.empty()) {
        rawBytesToSave_[key] = raw->second;
        return true;
    }
    if (auto set = tables_.textureSets.find(key); set != tables_.textureSets.end() && !set->second.delays.empty())
        tables_.frameDelays[key] = set->second.delays;
    auto it = tables_.embeddedFiles.find(key);
    tables_.imageFilesToSave[key] = it != tables_.embeddedFiles.end() ? it->second : EmbeddedFileList();
    return true;
}

// Direct3D 9 refuses to reset a device while default-pool resources are alive, so targets are
// freed and effects told first. The emptied pairs stay in the table because ResetDeviceObjects
// takes their sizes from them.
void QS_DocResManager::LoseDeviceObjects() {
    // Copy first: an object's OnLostDevice may register or drop others.
    const auto losables = Losables();
    for (const auto& [key, object] : losables) object->OnLostDevice();
    for (auto& [key, effect] : tables_.effects)
        if (effect) effect->OnLostDevice();
    for (auto& [key, pair] : tables_.renderTargets) {
        // A pair left between Begin and End would hold the back buffer and block the reset.
        pair->ForgetSavedSurfaces();
        pair->ReleaseTextures();
    }
}

// To be called only after the device reset has succeeded, as device resources are created anew
// here. Targets are rebuilt at their old size from the current texture of the same key, so what
// was drawn into them before is lost.
void QS_DocResManager::ResetDeviceObjects() {
    const auto losables = Losables();
    for (const auto& [key, object] : losables) object->OnResetDevice();
    for (auto& [key, effect] : tables_.effects)
        if (effect) effect->OnResetDevice();
    for (auto& [key, pair] : tables_.renderTargets)
        pair->CreateFrom(tables_.guidTextures[key], pair->Width(), pair->Height());
}
