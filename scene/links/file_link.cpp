/*
 * Names files and library resources by a path and a 64-bit stamp, keeps the undo history of
 * picture links and moves links to and from streams. SetPath and the undo steps assign the value
 * first and then notify, so observers see the new one; stream reads assign silently. Link writers
 * first record the link with the current document, if there is one, and then put out its bytes.
 */
#include "scene/links/file_link.h"

#include <sys/stat.h>

#include "core/stream/io_context.h"
#include "scene/registry/losable_registry.h"

namespace {
// Links of old-format items stored without a resource id: every one gets a stamp of its own.
std::int64_t g_recordLinkCounter = 0;
}

std::int64_t FileModificationStamp(const WString& path) {
    if (path.empty()) return 0;
    struct stat st {};
    if (::stat(WideToUtf8(path).c_str(), &st) != 0) return 0;
    return static_cast<std::int64_t>(st.st_mtime);
}

QS_FileLink3::QS_FileLink3(const WString& path) : path_(path), stamp_(FileModificationStamp(path)) {}

QS_FileLink3::QS_FileLink3(const EmbeddedFileRecord& record) {
    if (record.Id() != 0) {
        path_ = record.Library();
        // Going through 32 signed bits gives the same stamp as the constructor that takes an int
        // id: 0xFFFFFFFF becomes -1, not 4294967295.
        stamp_ = static_cast<std::int64_t>(static_cast<std::int32_t>(record.Id()));
    } else {
        path_ = record.Name();
        stamp_ = g_recordLinkCounter++;
    }
}

WString QS_FileLink3::GetExtension() const {
    const size_t dot = path_.rfind(u'.');
    if (dot == WString::npos) return {};
    WString ext = path_.substr(dot);
    for (char16_t& c : ext)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return ext;
}

bool QS_FileLink3::IsLibraryLink() const { return GetExtension() == u".dll"; }

// --- UndoImage -----------------------------------------------------------------------

void QS_ImageFileLink::UndoImage::OnChanged(MediaControl* source) {
    if (!link_) return;
    const FileLinkKey now = link_->Key();
    // After an undo or redo the link already equals the kept copy, so a notification from
    // WriteBack ends here and is not taken for a new change.
    if (now == kept_) return;
    // The kept copy still holds the old value during this call, so a RecordUndoStep made from
    // within it stores the value to return to. Updating kept_ first would lose that value.
    HandToManager(source);
    kept_ = now;
}

void QS_ImageFileLink::UndoImage::RecordUndoStep() {
    // Drops the entries before the cursor, which are the redoable ones. After the values A, B, C,
    // D and two undos, B is kept and the history is D, C, A; recording then leaves B, A.
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(cursor_));
    history_.insert(history_.begin(), kept_);
    if (history_.size() > kMaxSteps) history_.pop_back();
    cursor_ = 0;
}

void QS_ImageFileLink::UndoImage::Undo() {
    if (!history_.empty() && cursor_ < history_.size()) {
        // Swapping leaves the undone value in the slot for Redo. With D kept and C, B, A in the
        // history, one undo keeps C and leaves D, B, A with the cursor at 1.
        std::swap(kept_, history_[cursor_]);
        ++cursor_;
    }
    WriteBack();
}

void QS_ImageFileLink::UndoImage::Redo() {
    if (!history_.empty() && cursor_ > 0) {
        // The cursor steps back first, because the value to redo lies just before it.
        --cursor_;
        std::swap(kept_, history_[cursor_]);
    }
    WriteBack();
}

void QS_ImageFileLink::UndoImage::WriteBack() {
    if (!link_) return;
    link_->AssignValue(kept_.path, kept_.stamp);
    link_->NotifyChanged(this);
}

// --- QS_ImageFileLink ----------------------------------------------------------------

void QS_ImageFileLink::SetPath(const WString& path, MediaControl* source) {
    if (path.empty()) return;
    FileLinkKey key;
    if (FileLinkRecorder* doc = GetCurrentLinkRecorder()) {
        key = doc->MakeImageLinkKey(path);
    } else {
        key = QS_FileLink3(path).Key();
    }
    AssignValue(key.path, key.stamp);
    NotifyChanged(source);
}

bool QS_NamedFileLinkData::operator==(const QS_NamedFileLinkData& o) const {
    // The list sizes are compared here so that the paired walk below cannot run past the shorter
    // list.
    if (name != o.name || columns != o.columns || rows != o.rows || path != o.path || stamp != o.stamp ||
        formatVersion != o.formatVersion || links.size() != o.links.size())
        return false;
    auto a = links.begin();
    for (auto b = o.links.begin(); b != o.links.end(); ++a, ++b)
        if (a->Key() != b->Key()) return false;
    return true;
}

// --- Stream forms --------------------------------------------------------------------

void ReadFileLinkKey(IOF_ReadContext& context, FileLinkKey& key) {
    key.path = context.ReadWideString();
    key.stamp = context.ReadInt64();
}

void ReadFileLink(IOF_ReadContext& context, QS_FileLink3& link) {
    FileLinkKey key;
    ReadFileLinkKey(context, key);
    link.AssignValue(key.path, key.stamp);
}

void ReadImageFileLink(IOF_ReadContext& context, QS_ImageFileLink& link) { ReadFileLink(context, link); }

void WriteFileLinkKey(IOF_WriteContext& context, const FileLinkKey& key) {
    context.WriteWideString(key.path);
    context.WriteInt64(key.stamp);
}

void WriteFileLink(IOF_WriteContext& context, QS_FileLink3& link) {
    if (FileLinkRecorder* doc = GetCurrentLinkRecorder()) doc->RecordFileLink(link.Key());
    WriteFileLinkKey(context, link.Key());
}

void WriteImageFileLink(IOF_WriteContext& context, QS_ImageFileLink& link) {
    if (FileLinkRecorder* doc = GetCurrentLinkRecorder()) doc->RecordImageLink(link.Key());
    WriteFileLinkKey(context, link.Key());
}

void ReadImageLinkList(IOF_ReadContext& context, std::list<QS_ImageFileLink>& links) {
    context.ReadCounted(kMinStoredLinkBytes, [&] {
        links.emplace_back();
        ReadImageFileLink(context, links.back());
    });
}

void WriteImageLinkList(IOF_WriteContext& context, std::list<QS_ImageFileLink>& links) {
    context.WriteDword(static_cast<DWORD>(links.size()));
    for (QS_ImageFileLink& link : links) WriteImageFileLink(context, link);
}

void WriteNamedFileLinkData(IOF_WriteContext& context, QS_NamedFileLinkData& data) {
    context.WriteWideString(data.name);
    WriteImageLinkList(context, data.links);
    context.WriteDword(static_cast<DWORD>(data.formatVersion));
    context.WriteDword(data.columns);
    context.WriteDword(data.rows);
    context.WriteWideString(data.path);
    context.WriteInt64(data.stamp);
}

void ReadNamedFileLinkData(IOF_ReadContext& context, QS_NamedFileLinkData& data) {
    data.name = context.ReadWideString();
    ReadImageLinkList(context, data.links);
    // The version follows the name and the links, so those two are read the same way whatever it
    // is; 1 adds the grid and 2 the set's own link value. It steers this read alone and is not
    // stored in data.
    const DWORD version = context.ReadDword();
    if (version > 0) {
        data.columns = context.ReadDword();
        data.rows = context.ReadDword();
    }
    if (version > 1) {
        data.path = context.ReadWideString();
        data.stamp = context.ReadInt64();
    } else if (!data.links.empty()) {
        data.path = data.links.front().Path();
        data.stamp = data.links.front().Stamp();
    }
    // Without a first link an old record keeps the value it had.
}
