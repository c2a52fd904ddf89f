// File links: observable parameters naming a picture, mesh, effect or sound either
// as a file path or as a resource of a resource library. A link holds no data; its
// value keys what the current document makes for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "core/params/media_param.h"
#include "core/params/undo_ctrl.h"
#include "core/stream/embedded_file.h"
#include "scene/registry/file_link_key.h"

class IOF_ReadContext;
class IOF_WriteContext;

class QS_FileLink3 : public MediaParam {
public:
    QS_FileLink3() = default;
    // The stamp is the file's modification time, 0 when it cannot be examined.
    explicit QS_FileLink3(const WString& path);
    // A resource of a library (or, for an empty path, of the program); the id is the stamp.
    QS_FileLink3(int resourceId, const WString& path) : path_(path), stamp_(static_cast<std::int64_t>(resourceId)) {}
    explicit QS_FileLink3(const FileLinkKey& key) : path_(key.path), stamp_(key.stamp) {}
    // Observers are never copied.
    QS_FileLink3(const QS_FileLink3& o) : MediaParam(), path_(o.path_), stamp_(o.stamp_) {}
    // A record with an id names (library, id); one without names (file name, next counter
    // value), so no two such links are equal.
    explicit QS_FileLink3(const EmbeddedFileRecord& record);
    QS_FileLink3& operator=(const QS_FileLink3& o) {
        path_ = o.path_;
        stamp_ = o.stamp_;
        return *this;
    }

    void Nudge(int, MediaControl*) override {}

    // From the last "." on, dot included, ASCII letters lower-cased; empty without a ".".
    WString GetExtension() const;
    // After the last backslash; empty without one.
    WString GetFileName() const { return FileNameFromPath(path_); }
    WString GetPath() const { return path_; }
    const WString& Path() const { return path_; }
    std::int64_t Stamp() const { return stamp_; }
    FileLinkKey Key() const { return FileLinkKey(path_, stamp_); }
    // Assigns the value without notifying anyone (the stream's way).
    void AssignValue(const WString& path, std::int64_t stamp) {
        path_ = path;
        stamp_ = stamp;
    }

    bool IsLibraryLink() const;   // extension ".dll"

protected:
    WString path_;
    std::int64_t stamp_ = 0;
};

// The modification time of a file in seconds since 1970; 0 when it cannot be examined.
std::int64_t FileModificationStamp(const WString& path);

class QS_HLSLEffectFile : public QS_FileLink3 {
public:
    using QS_FileLink3::QS_FileLink3;
    QS_HLSLEffectFile() = default;
    QS_HLSLEffectFile(const QS_HLSLEffectFile&) = default;
    QS_HLSLEffectFile& operator=(const QS_HLSLEffectFile&) = default;
};

class QS_MeshFile : public QS_FileLink3 {
public:
    using QS_FileLink3::QS_FileLink3;
    QS_MeshFile() = default;
    QS_MeshFile(const QS_MeshFile&) = default;
    QS_MeshFile& operator=(const QS_MeshFile&) = default;
};

class QS_ImageFileLink : public QS_FileLink3 {
public:
    // The undo history of one picture link: a kept copy of its value and up to 20 earlier values.
    class UndoImage : public UndoCtrl {
    public:
        explicit UndoImage(QS_ImageFileLink* link) : link_(link) {}

        void OnParamDestroyed() override { link_ = nullptr; }
        void OnChanged(MediaControl* source) override;
        void Undo() override;
        void Redo() override;
        void RecordUndoStep() override;

        const FileLinkKey& Kept() const { return kept_; }
        const std::vector<FileLinkKey>& History() const { return history_; }
        std::size_t Cursor() const { return cursor_; }

    private:
        void WriteBack();

        QS_ImageFileLink* link_;
        FileLinkKey kept_;
        std::vector<FileLinkKey> history_;   // newest first
        std::size_t cursor_ = 0;             // the entry the next Undo uses
    };

    QS_ImageFileLink() { Bind(); }
    explicit QS_ImageFileLink(const QS_FileLink3& value) : QS_FileLink3(value) { Bind(); }
    QS_ImageFileLink(int resourceId, const WString& library) : QS_FileLink3(resourceId, library) { Bind(); }
    QS_ImageFileLink(const QS_ImageFileLink& o) : QS_FileLink3(o) { Bind(); }
    // Assign idiom: the value and the kept copy follow, nobody is told.
    QS_ImageFileLink& operator=(const QS_ImageFileLink& o) {
        AssignValue(o.path_, o.stamp_);
        undo_.OnChanged(nullptr);
        return *this;
    }
    ~QS_ImageFileLink() override { MediaParam::RemoveControl(&undo_); }

    // Rebuilds the link through the current document (pictures are resolved as a side
    // effect) and notifies with the source. An empty path is ignored.
    void SetPath(const WString& path, MediaControl* source);
    void Nudge(int, MediaControl*) override { SetPath(WString(), nullptr); }

    UndoImage& Undo() { return undo_; }

private:
    void Bind() {
        AddControl(&undo_);
        undo_.OnChanged(nullptr);
    }
    UndoImage undo_{this};
};

// A named set of pictures: its links, a grid of columns and rows, and a link value of its own.
struct QS_NamedFileLinkData {
    WString name;
    std::list<QS_ImageFileLink> links;
    DWORD columns = 1;
    DWORD rows = 1;
    WString path;
    std::int64_t stamp = 0;
    std::int32_t formatVersion = 2;

    bool operator==(const QS_NamedFileLinkData& o) const;
};
using QS_NamedFileLink = MediaParamT<QS_NamedFileLinkData>;

// Stream forms: path (wide string) and stamp (signed 64-bit). Reads never notify.
void ReadFileLink(IOF_ReadContext& context, QS_FileLink3& link);
void ReadImageFileLink(IOF_ReadContext& context, QS_ImageFileLink& link);
void ReadFileLinkKey(IOF_ReadContext& context, FileLinkKey& key);
// Register the link with the current document for saving, then write it.
void WriteFileLink(IOF_WriteContext& context, QS_FileLink3& link);
void WriteImageFileLink(IOF_WriteContext& context, QS_ImageFileLink& link);
void WriteFileLinkKey(IOF_WriteContext& context, const FileLinkKey& key);

void ReadImageLinkList(IOF_ReadContext& context, std::list<QS_ImageFileLink>& links);
void WriteImageLinkList(IOF_WriteContext& context, std::list<QS_ImageFileLink>& links);

void ReadNamedFileLinkData(IOF_ReadContext& context, QS_NamedFileLinkData& data);
void WriteNamedFileLinkData(IOF_WriteContext& context, QS_NamedFileLinkData& data);

// Smallest stored link: an empty wide string (4 bytes) and the stamp.
constexpr std::size_t kMinStoredLinkBytes = 12;
