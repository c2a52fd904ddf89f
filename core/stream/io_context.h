// What every class reader and writer receives: the stream, and the compound forms
// many classes share (GUIDs, counted containers, polymorphic objects).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "core/stream/object_stream.h"
#include "platform/win/guid.h"

class IOF_ReadContext {
public:
    // Takes ownership of the stream.
    explicit IOF_ReadContext(QS_IOF_Virtual* stream) : stream_(stream) {}
    explicit IOF_ReadContext(std::unique_ptr<QS_IOF_Virtual> stream) : stream_(std::move(stream)) {}

    QS_IOF_Virtual& Stream() { return *stream_; }

    // Value-returning shorthands for the stream's reads.
    DWORD ReadDword() { DWORD v = 0; stream_->ReadDword(&v); return v; }
    UINT ReadUInt() { UINT v = 0; stream_->ReadUInt(&v); return v; }
    int ReadInt() { int v = 0; stream_->ReadInt(&v); return v; }
    float ReadFloat() { float v = 0; stream_->ReadFloat(&v); return v; }
    bool ReadBool() { bool v = false; stream_->ReadBool(&v); return v; }
    BYTE ReadChar() { BYTE v = 0; stream_->ReadChar(&v); return v; }
    std::int16_t ReadShort() { std::int16_t v = 0; stream_->ReadShort(&v); return v; }
    std::int64_t ReadInt64() { std::int64_t v = 0; stream_->ReadInt64(&v); return v; }
    POINT ReadPoint() { POINT v; stream_->ReadPoint(&v); return v; }
    WString ReadWideString() { WString v; stream_->ReadWideString(&v); return v; }

    // The GUID's registry text form. Text that does not convert leaves the target as it
    // was; the result says whether it converted.
    HRESULT ReadGuid(GUID& target);

    // Reads a class block header (name and version) that stands at a fixed place.
    DWORD ReadBlockHeader(WString* name = nullptr);

    // Counted containers: a 4-byte count, then that many elements, appended to `out`.
    // The count is checked against what remains: every element takes at least
    // minElementBytes, so a count that cannot fit is a load failure, not an allocation.
    template <class ReadOne>
    void ReadCounted(size_t minElementBytes, ReadOne&& readOne) {
        const DWORD count = ReadDword();
        CheckCount(count, minElementBytes);
        for (DWORD i = 0; i < count; ++i) readOne();
    }

    void ReadDwordVector(std::vector<DWORD>& out);
    void ReadEmbeddedFileList(std::list<EmbeddedFileRecord>& out);
    EmbeddedFileRecord ReadEmbeddedFile();

    // One object block whose class belongs to Base's family (see class_registry.h).
    template <class Base>
    Base* ReadPolymorphicObject();

    // Owned-pointer and list forms of the same.
    template <class Base>
    std::unique_ptr<Base> ReadPolymorphicUnique() { return std::unique_ptr<Base>(ReadPolymorphicObject<Base>()); }

    void CheckCount(std::uint64_t count, size_t minElementBytes) const;

    // Tools list every class block read (its name and version) through this.
    using BlockListener = std::function<void(const WString& className, DWORD version)>;
    void SetBlockListener(BlockListener listener) { blockListener_ = std::move(listener); }
    void NotifyBlock(const WString& className, DWORD version) {
        if (blockListener_) blockListener_(className, version);
    }

    // Objects nest only a few levels in any scene; a deeper nest is damage, and is
    // stopped before it can exhaust the stack.
    static constexpr int kMaxObjectDepth = 64;

private:
    std::unique_ptr<QS_IOF_Virtual> stream_;
    BlockListener blockListener_;
    int objectDepth_ = 0;
};

class IOF_WriteContext {
public:
    explicit IOF_WriteContext(QS_IOF_Virtual* stream) : stream_(stream) {}

    QS_IOF_Virtual& Stream() { return *stream_; }

    void WriteDword(DWORD v) { stream_->WriteDword(&v); }
    void WriteUInt(UINT v) { stream_->WriteUInt(&v); }
    void WriteInt(int v) { stream_->WriteInt(&v); }
    void WriteFloat(float v) { stream_->WriteFloat(&v); }
    void WriteBool(bool v) { stream_->WriteBool(&v); }
    void WriteChar(BYTE v) { stream_->WriteChar(&v); }
    void WriteShort(std::int16_t v) { stream_->WriteShort(&v); }
    void WriteInt64(std::int64_t v) { stream_->WriteInt64(&v); }
    void WritePoint(const POINT& v) { stream_->WritePoint(&v); }
    void WriteWideString(const WString& v) { stream_->WriteWideString(&v); }
    void WriteEmbeddedFile(const EmbeddedFileRecord& v) { stream_->WriteEmbeddedFile(&v); }
    void WriteNamedBlob(const NamedBlob& v) { stream_->WriteNamedBlob(&v); }

    // A class block header: the class name and its version word.
    void WriteBlockHeader(const char* className, DWORD version);

    void WriteGuid(const GUID& guid);
    void WriteDwordVector(const std::vector<DWORD>& v);
    void WriteEmbeddedFileList(const std::list<EmbeddedFileRecord>& v);

private:
    QS_IOF_Virtual* stream_;  // not owned
};

#include "core/stream/class_registry.h"

template <class Base>
Base* IOF_ReadContext::ReadPolymorphicObject() {
    WString name = ReadWideString();
    const DWORD version = ReadDword();
    NotifyBlock(name, version);
    auto& registry = GetClassRegistry<Base>();
    auto it = registry.find(name);
    if (it == registry.end() || it->second == nullptr) {
        // The stream keeps no block lengths: past an unknown class nothing can be read in step.
        ThrowSceneLoadFailure(("unregistered class " + WideToUtf8(name)).c_str());
    }
    if (objectDepth_ >= kMaxObjectDepth) ThrowSceneLoadFailure("objects nested too deeply");
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(objectDepth_);
    try {
        return it->second->Create(*this, version);
    } catch (const HResultError& e) {
        // The message names the classes being read, outermost first: "QS_Slide: QS_Bitmap: ...".
        throw HResultError(e.code(), WideToUtf8(name) + ": " + e.what());
    }
}
