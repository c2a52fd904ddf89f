// Objects whose default-pool resources must be released before a device reset and
// made again after it. Each registers with the document current at its construction
// under a key of its own, and leaves that same document when destroyed, whichever is
// current then.
#pragma once

#include "scene/registry/file_link_key.h"

class KZI_DocResManager;

// A key no other object has: a new GUID in registry text form, stamp 0.
FileLinkKey MakeUniqueKey();

class KZI_LosableObj {
public:
    KZI_LosableObj();
    // Copies get a key of their own and register themselves as well.
    KZI_LosableObj(const KZI_LosableObj&);
    KZI_LosableObj& operator=(const KZI_LosableObj&) { return *this; }

    virtual void OnLostDevice() = 0;
    virtual void OnResetDevice() = 0;

    const FileLinkKey& Key() const { return key_; }

protected:
    // Not virtual: owners hold these by value and destroy them as what they are.
    ~KZI_LosableObj();

private:
    friend class KZI_DocResManager;

    FileLinkKey key_;
    // The registry this object joined; cleared by the registry when it goes first.
    KZI_DocResManager* registry_ = nullptr;
};
