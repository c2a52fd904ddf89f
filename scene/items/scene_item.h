// The two halves of every scene item: the settings object that the scene stores
// (QS_ABObj_Constructor on KZI_RenderObjData) and the run-time object that a slide
// ticks and draws (QS_ABObj on KZI_RenderObj), made from a clone of the settings and
// owning it. RenderObjectMap finds run-time objects by item identity.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/params/media_param.h"
#include "core/stream/class_registry.h"
#include "core/timing/smart_timing.h"
#include "platform/win/guid.h"

class IOF_ReadContext;
class IOF_WriteContext;
class KZI_RenderObj;
class QS_ABObj;
class QS_ABRender;   // scene/items/renderer.h: what Draw draws through
class QS_ImageFileLink;

// A rectangle {x, y, width, height} in picture pixels.
struct ScreenRect {
    float x, y, width, height;
};

// What the authoring tool shows for an item.
struct PreviewInfo {
    const QS_ImageFileLink* picture = nullptr;
    int value = 0;
    bool flag = false;
    float scale = 1.0f;
};

class KZI_RenderObjData : public QS_IOF_Item {
public:
    KZI_RenderObjData() = default;
    KZI_RenderObjData(const KZI_RenderObjData& o) : QS_IOF_Item(), timing(o.timing), identity(o.identity), keepId(o.keepId) {}
    KZI_RenderObjData& operator=(const KZI_RenderObjData&) = delete;

    // The "KZI_RenderObjData" block, header and body.
    void Write(IOF_WriteContext& context) override;
    void ReadBlock(IOF_ReadContext& context);

    virtual bool ProposeTimeLine(QS_TimeLineControl& record, int argument) { return false; }
    virtual void Reset() {}
    virtual void CreateExtraRenderObj() {}

    KZI_SmartTiming timing;
    GUID identity;   // zero until assigned
    BYTE keepId = 1;   // not stored; items that place themselves on first attach use it
};

class QS_ABObj_Constructor : public KZI_RenderObjData {
public:
    static constexpr DWORD kVersion = 4;

    QS_ABObj_Constructor() = default;
    // Copies timing (timelines shared), identity, name, depth (its undo baseline reset) and tag.
    QS_ABObj_Constructor(const QS_ABObj_Constructor& o);

    // The base block that ends every concrete item's block: "QS_ABObj_Constructor"
    // version 4 with name, depth and the data block. (Write itself stays the data
    // block's; every concrete item writes its own block and then this one.)
    void WriteBlock(IOF_WriteContext& context);
    // The base block's body for the version the caller read.
    void Read(IOF_ReadContext& context, unsigned version);
    // The base block with its header, as every concrete reader ends.
    void ReadBaseBlock(IOF_ReadContext& context);

    virtual void ReservedHook5() {}
    virtual int MouseMove(int x, int y) { return 0; }
    // True when the item took the click.
    virtual bool MouseClick(int a, int b) { return false; }
    virtual int GetKind() { return 3; }
    virtual PreviewInfo& GetPreviewInfo(PreviewInfo& out) {
        out = PreviewInfo();
        return out;
    }
    virtual void ReservedHook10(int) {}
    // The whole picture of the current render context.
    virtual void AddScreenRects(std::vector<ScreenRect>& rects);
    virtual void CollectResources(void*) {}
    virtual QS_ABObj* CreateRenderObj() = 0;
    virtual void RenewIds() {}
    virtual bool IsStandardItem() { return true; }
    virtual void ReservedHook16(int) {}
    virtual void ReservedHook17() {}
    virtual void ReservedHook18(int) {}
    virtual int ReservedQuery19(int) { return 0; }
    virtual int ReservedQuery20(KZI_RenderObj*) { return 0; }
    // Copy construction into a new object of the same class.
    virtual QS_ABObj_Constructor* Clone() const = 0;

    MediaParamT<unsigned int> depth{100};   // parallax depth in percent
    WString name;
    int tag = 0;   // copied, never stored
};

// How far an object moves with the camera's parallax offset: 100 / depth - 1. A stored
// depth of 0 would be infinitely near; it is drawn with the picture instead.
float ParallaxFactor(unsigned int depth);

class KZI_RenderObj {
public:
    // Registers under the settings' identity, giving it a fresh one when it has none.
    explicit KZI_RenderObj(KZI_RenderObjData* settings);
    KZI_RenderObj(const KZI_RenderObj&) = delete;
    KZI_RenderObj& operator=(const KZI_RenderObj&) = delete;
    virtual ~KZI_RenderObj();

    virtual void Draw(QS_ABRender& renderer) = 0;
    virtual void Render(QS_ABRender& renderer, int* backgroundCopies);
    virtual int NeedsBackgroundCopy() { return 0; }
    virtual void SetEnabled(bool flag) { enabled = flag ? 1 : 0; }
    virtual void Restart();
    virtual void Update(float localTime) = 0;

    // The per-frame step with the time since the slide started.
    void Tick(float sceneTime);
    void ResolveTimeline();

    BYTE enabled = 1;
    KZI_RenderObjData* data;

protected:
    // Takes this object out of RenderObjectMap; done once.
    void Unmap();

private:
    // The identity this object is mapped under; the settings may take a new one later
    // (RenewIds), and the entry must still go with the object.
    GUID mappedId_;
    bool mapped_ = false;
};

class QS_ABObj : public KZI_RenderObj {
public:
    // Takes ownership of the clone.
    explicit QS_ABObj(QS_ABObj_Constructor* clone);
    // Unmapped first, then the clone is deleted.
    ~QS_ABObj() override;

    virtual void ForwardHook(int a, int b) = 0;
    virtual void SyncToView() = 0;
    virtual int GetKind() { return settings_->GetKind(); }
    virtual bool HitTest(const POINT& point, int argument) { return false; }
    virtual int ReservedQuery() { return settings_->ReservedQuery20(this); }
    virtual void AddScreenRects(std::vector<ScreenRect>& rects) { settings_->AddScreenRects(rects); }
    virtual void CollectResources(void* argument) { settings_->CollectResources(argument); }
    virtual void ExportGeometry(void*, void*) {}

    QS_ABObj_Constructor* Settings() const { return settings_.get(); }

private:
    std::unique_ptr<QS_ABObj_Constructor> settings_;
};

// Item identity -> run-time object, one entry per identity: the object made last under
// an identity answers for it, and destroying any object of that identity erases the
// entry, so no entry outlives its object. Dependent timelines hold what they found
// weakly (timing_master.h), so an entry erased while its object lives costs them nothing.
class RenderObjectMapT {
public:
    // Replaces an earlier entry under the same identity.
    void Insert(const GUID& id, KZI_RenderObj* object) { objects_[id] = object; }
    // Whatever object the entry points to.
    void Remove(const GUID& id) { objects_.erase(id); }
    KZI_RenderObj* Find(const GUID& id) const;
    size_t size() const { return objects_.size(); }

private:
    std::map<GUID, KZI_RenderObj*> objects_;
};

RenderObjectMapT& RenderObjectMap();
