// The thread's current document, seen from below it: the registry of losable objects
// and what file links ask of the document. Losable objects, links and the render
// code reach the document through these types only; the full manager
// (scene/document/) builds on them.
#pragma once

#include <map>

#include "platform/win/wide_string.h"
#include "scene/registry/file_link_key.h"

class KZI_LosableObj;
class QS_DocResManager;

// What a file link asks of the current document: a picture link made from a path,
// and the links written with a scene, recorded so that their files are saved with it.
class FileLinkRecorder {
public:
    // The key of a picture link for the path; the document loads the picture.
    virtual FileLinkKey MakeImageLinkKey(const WString& path) = 0;
    virtual void RecordFileLink(const FileLinkKey& key) = 0;
    virtual void RecordImageLink(const FileLinkKey& key) = 0;

protected:
    ~FileLinkRecorder() = default;
};

// Holds the losable-object registry (objects not owned). Its members keep a link back to
// it, so that they leave it and no other; it clears those links when it goes first.
class KZI_DocResManager {
public:
    KZI_DocResManager() = default;
    KZI_DocResManager(const KZI_DocResManager&) = delete;
    KZI_DocResManager& operator=(const KZI_DocResManager&) = delete;

    // A non-null object is inserted (an entry under the key stays); null erases the key.
    // An erased object no longer leaves this registry when destroyed.
    void SetLosable(const FileLinkKey& key, KZI_LosableObj* object);
    const std::map<FileLinkKey, KZI_LosableObj*>& Losables() const { return losables_; }

    // The full manager when this is one, else null.
    QS_DocResManager* AsDocument() const { return document_; }
    // The full manager's part in file links, else null.
    FileLinkRecorder* LinkRecorder() const { return linkRecorder_; }

protected:
    ~KZI_DocResManager();
    QS_DocResManager* document_ = nullptr;
    FileLinkRecorder* linkRecorder_ = nullptr;

private:
    std::map<FileLinkKey, KZI_LosableObj*> losables_;
};

// The thread's current document, typed as its registry base; null without one.
struct DocResManagerSlot {
    static KZI_DocResManager* Get();
    static void Set(KZI_DocResManager* manager);
};
inline KZI_DocResManager* GetCurrentDocResManager() { return DocResManagerSlot::Get(); }
inline FileLinkRecorder* GetCurrentLinkRecorder() {
    KZI_DocResManager* m = DocResManagerSlot::Get();
    return m ? m->LinkRecorder() : nullptr;
}
