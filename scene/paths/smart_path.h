// Authored paths: an editable list of control points, the polyline or sampled
// curve made from them, and walkers along it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/params/media_param.h"
#include "core/params/undo_ctrl.h"
#include "scene/paths/path_points.h"

using SegmentCallback = std::function<void(const D3DXVECTOR3&, const D3DXVECTOR3&)>;

class KZI_PathCtrlPoints : public MediaParam {
public:
    KZI_PathCtrlPoints() = default;
    KZI_PathCtrlPoints(const KZI_PathCtrlPoints& other);
    KZI_PathCtrlPoints& operator=(const KZI_PathCtrlPoints& other);
    ~KZI_PathCtrlPoints() override = default;

    virtual int PointCount() const = 0;
    virtual void RemovePoint(int index, MediaControl* source) = 0;
    // The polyline from the points: a spline through them when smoothing is on and
    // there are more than two, else the points themselves.
    virtual void RebuildCurve();
    virtual void ForEachSegment(const SegmentCallback& callback) const;

    // Walks the polyline back and forth; the owner adds its travelled distance to
    // walkDistance before each call.
    void WalkPosition(D3DXVECTOR3* position);
    void ResetWalk();
    // The unit direction of the segment the walk is on; (0, 0, 0) before any.
    const D3DXVECTOR3& WalkDirection() const { return walkDirection_; }

    const std::vector<D3DXVECTOR3>& Polyline() const { return polyline_; }

    MediaParamT<int> smoothing{0};
    float walkDistance = 0;

protected:
    // The positions of the points, in path order.
    virtual std::vector<D3DXVECTOR3> PointPositions() const = 0;
    void CopyWalkState(const KZI_PathCtrlPoints& other);

    float walkSpare_ = 0;
    int walkIndex_ = 0;
    bool walkForward_ = true;
    D3DXVECTOR3 walkPosition_{0, 0, 0};
    D3DXVECTOR3 walkDirection_{0, 0, 0};
    std::vector<D3DXVECTOR3> polyline_;
};

template <class T>
class SmartPath : public KZI_PathCtrlPoints {
public:
    using Handle = QS_SafePtr<T>;

    SmartPath() { BindUndo(); }
    // Shares the point handles; the copy gets its own undo history.
    SmartPath(const SmartPath& other) : KZI_PathCtrlPoints(other), points_(other.points_) { BindUndo(); }
    SmartPath& operator=(const SmartPath& other) {
        if (this == &other) return *this;
        KZI_PathCtrlPoints::operator=(other);
        points_ = other.points_;
        // A fresh history with the copied points as its baseline.
        MediaParam::RemoveControl(undo_.get());
        BindUndo();
        return *this;
    }
    ~SmartPath() override { MediaParam::RemoveControl(undo_.get()); }

    int PointCount() const override { return static_cast<int>(points_.size()); }
    void RemovePoint(int index, MediaControl* source) override {
        if (index < 0 || index >= PointCount()) return;
        points_.erase(points_.begin() + index);
        NotifyChanged(source);
    }
    T* Point(int index) const { return points_[static_cast<size_t>(index)].get(); }
    virtual T* AddPoint(const DX_SmartPnt& position, MediaControl* source) {
        Handle point(new T(position));
        points_.push_back(point);
        NotifyChanged(source);
        return point.get();
    }

    std::vector<Handle>& Points() { return points_; }
    const std::vector<Handle>& Points() const { return points_; }
    UndoVectorCtrl<Handle, SmartPath>& Undo() { return *undo_; }

protected:
    std::vector<D3DXVECTOR3> PointPositions() const override {
        std::vector<D3DXVECTOR3> positions;
        positions.reserve(points_.size());
        for (const auto& p : points_) positions.push_back(p->Position());
        return positions;
    }

private:
    void BindUndo() {
        undo_ = std::make_unique<UndoVectorCtrl<Handle, SmartPath>>();
        undo_->Bind(this);
        AddControl(undo_.get());
        undo_->OnChanged(nullptr);
    }

    std::vector<Handle> points_;
    std::unique_ptr<UndoVectorCtrl<Handle, SmartPath>> undo_;
};

// One sample of a sampled curve (32 bytes).
struct PathSample {
    D3DXVECTOR3 position;
    D3DXVECTOR3 direction;  // unit tangent
    float length = 0;       // to the next sample; 0 for the last
    float cumulative = 0;   // from the first sample to the next one; 0 for the last
};
static_assert(sizeof(PathSample) == 32);

class PathCursor;

// Bezier segments between spline points, sampled into PathSamples.
class SplinePath : public SmartPath<DX_BSplinePnt> {
public:
    DX_BSplinePnt* AddPoint(const DX_SmartPnt& position, MediaControl* source) override;
    void RebuildCurve() override { samples_ = Sample(20, false); }
    void ForEachSegment(const SegmentCallback& callback) const override;

    std::vector<PathSample> Sample(int steps, bool reverse);
    PathCursor MakeCursor() const;

    const std::vector<PathSample>& Samples() const { return samples_; }
    float TotalLength() const { return totalLength_; }

private:
    std::vector<PathSample> samples_;
    float totalLength_ = 0;
};

class CameraPath : public SmartPath<DX_CamPathPnt> {
public:
    int index = -1;
};

// Moves along a SplinePath's samples by distance. Copies share one position.
// A rebuild of the samples invalidates the path's cursors.
class PathCursor {
public:
    explicit PathCursor(const std::vector<PathSample>* samples);

    int CountCrossings(float d) const;
    bool Step(float* d, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    bool Locate(float d, D3DXVECTOR3* position, D3DXVECTOR3* direction);
    bool AdvanceOffset(float d, float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector);
    bool SeekOffset(float distance, float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector);
    bool PointAtIndex(float offset, int index, D3DXVECTOR3* position, D3DXVECTOR3* direction) const;

    int Segment() const { return state_->segment; }
    float Distance() const { return state_->distance; }

private:
    struct State {
        const std::vector<PathSample>* samples;
        int segment = 0;
        float distance = 0;
    };
    int SampleCount() const { return static_cast<int>(state_->samples->size()); }
    const PathSample& At(int i) const { return (*state_->samples)[static_cast<size_t>(i)]; }
    bool EndPoint(float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector);
    std::shared_ptr<State> state_;
};
