/*
 * Turns control points into a polyline or a sampled curve and moves along the result by distance.
 * KZI_PathCtrlPoints walks its polyline to and fro, while SplinePath samples Bezier segments into
 * records with lengths, which PathCursor follows as a segment index plus a distance inside that
 * segment. Walks and cursors read what the last RebuildCurve stored, so a changed point has no
 * effect on them until it runs again. A cursor points into its path's sample vector, so the path
 * must outlive it.
 */
#include "scene/paths/smart_path.h"

#include <algorithm>
#include <cmath>

#include "scene/paths/cubic_spline.h"

// MediaParam is built afresh, so nothing the other path keeps in that base is taken over.
KZI_PathCtrlPoints::KZI_PathCtrlPoints(const KZI_PathCtrlPoints& other) : MediaParam(), smoothing(other.smoothing) {
    CopyWalkState(other);
}

KZI_PathCtrlPoints& KZI_PathCtrlPoints::operator=(const KZI_PathCtrlPoints& other) {
    if (this != &other) {
        smoothing.Assign(other.smoothing.Get());
        CopyWalkState(other);
    }
    return *this;
}

// The polyline goes along with the walk because walkIndex_ and walkDistance have a meaning only on
// the polyline they were reached on.
void KZI_PathCtrlPoints::CopyWalkState(const KZI_PathCtrlPoints& other) {
    walkDistance = other.walkDistance;
    walkSpare_ = other.walkSpare_;
    walkIndex_ = other.walkIndex_;
    walkForward_ = other.walkForward_;
    walkPosition_ = other.walkPosition_;
    walkDirection_ = other.walkDirection_;
    polyline_ = other.polyline_;
}

// Smoothing fits x and y as two splines over the point's index, so the path may turn back in x.
// With 5 points t runs from 0 to 4 in steps of 0.04, and k = 25 falls on the second point.
// Smoothed points get z = 0, while unsmoothed ones keep theirs. The walk is not reset, so
// WalkPosition has to cope with an index from the former polyline.
void KZI_PathCtrlPoints::RebuildCurve() {
    polyline_.clear();
    const std::vector<D3DXVECTOR3> points = PointPositions();
    const size_t n = points.size();
    if (smoothing.Get() != 0 && n > 2) {
        std::vector<double> t(n), xs(n), ys(n);
        for (size_t i = 0; i < n; ++i) {
            t[i] = double(i);
            xs[i] = points[i].x;
            ys[i] = points[i].y;
        }
        CubicSpline sx, sy;
        sx.Build(t, xs);
        sy.Build(t, ys);
        const double last = t[n - 1], step = (last - t[0]) / 100;
        // Counting steps instead of summing them keeps the last point from rounding away.
        for (int k = 0; k <= 100; ++k) {
            const double at = t[0] + step * k;
            if (at > last) break;
            polyline_.push_back(D3DXVECTOR3{float(sx.Evaluate(at)), float(sy.Evaluate(at)), 0.0f});
        }
        return;
    }
    polyline_ = points;
}

void KZI_PathCtrlPoints::ForEachSegment(const SegmentCallback& callback) const {
    // Written as i + 1 < size because size() - 1 would wrap around on an empty polyline.
    for (size_t i = 0; i + 1 < polyline_.size(); ++i) callback(polyline_[i], polyline_[i + 1]);
}

void KZI_PathCtrlPoints::ResetWalk() {
    walkDistance = 0;
    walkSpare_ = 0;
    walkIndex_ = 0;
    walkForward_ = true;
    walkPosition_ = {0, 0, 0};
    walkDirection_ = {0, 0, 0};
}

// On return walkDistance holds what is left over past point walkIndex_, which is why the owner
// adds to it instead of setting it. With points at 0, 3 and 7 on a line, a distance of 5 uses up
// the first segment and stops at 5 with 2 left; adding 4 gives 6, which reaches the end at 7,
// turns, and stops at 5 again with 2 left. An empty polyline leaves *position unwritten.
void KZI_PathCtrlPoints::WalkPosition(D3DXVECTOR3* position) {
    const int count = static_cast<int>(polyline_.size());
    // A polyline that has shrunk below the index restarts the walk from its first point.
    if (walkIndex_ >= count) ResetWalk();
    if (count == 0) return;
    if (count == 1) {
        *position = polyline_[0];
        return;
    }
    // A walk of coincident points would never cover any distance; and a long
    // distance walks whole round trips, which end where they started.
    float roundTrip = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const D3DXVECTOR3 d = polyline_[size_t(i) + 1] - polyline_[size_t(i)];
        roundTrip += 2 * D3DXVec3Length(&d);
    }
    // The negated test also catches a NaN length. Clearing walkDistance keeps an infinite or NaN
    // value from spoiling later calls.
    if (!(roundTrip > 0) || !std::isfinite(walkDistance)) {
        *position = polyline_[size_t(walkIndex_)];
        walkDistance = 0;
        return;
    }
    // With segments of 3 and 4 the round trip is 14, so a distance of 31 becomes 3.
    if (walkDistance > roundTrip) walkDistance = std::fmod(walkDistance, roundTrip);
    for (;;) {
        const int j = walkForward_ ? walkIndex_ + 1 : walkIndex_ - 1;
        if (j < 0 || j >= count) {  // the polyline changed under the walker
            // With two or more points one neighbour is in range, so this turns at most once in a
            // row.
            walkForward_ = !walkForward_;
            continue;
        }
        const D3DXVECTOR3& a = polyline_[size_t(walkIndex_)];
        const D3DXVECTOR3& b = polyline_[size_t(j)];
        const D3DXVECTOR3 ab = b - a;
        const float length = D3DXVec3Length(&ab);
        // A segment of length 0 keeps the direction of the one before it and avoids a division by
        // zero.
        if (length > 0) walkDirection_ = ab / length;
        if (length > walkDistance) {
            *position = a + walkDirection_ * walkDistance;
            walkPosition_ = *position;
            return;
        }
        walkIndex_ = j;
        if (j == 0 || j == count - 1) walkForward_ = !walkForward_;
        walkDistance -= length;
    }
}

// Both handles facing the new segment get about a third of the span, which makes it start out
// straight. From (0, 0, 0) to (9, 0, 0) the old point's handleOut becomes (2.97, 0, 0) and the new
// point's handleIn (-2.97, 0, 0). A handleOut set earlier on the old last point is overwritten.
// The returned pointer is owned by the path's handle.
DX_BSplinePnt* SplinePath::AddPoint(const DX_SmartPnt& position, MediaControl* source) {
    Handle point(new DX_BSplinePnt(position));
    if (!Points().empty()) {
        DX_BSplinePnt& last = *Points().back();
        const D3DXVECTOR3 span = point->Position() - last.Position();
        point->handleIn.Assign(span * -0.33f);
        last.handleOut.Set(-(span * -0.33f));
    }
    Points().push_back(point);
    NotifyChanged(source);
    return point.get();
}

void SplinePath::ForEachSegment(const SegmentCallback& callback) const {
    for (size_t i = 0; i + 1 < samples_.size(); ++i) callback(samples_[i].position, samples_[i + 1].position);
}

// Each segment is a cubic Bezier evaluated at steps + 1 even values of t, with its derivative as
// the tangent. Any call replaces totalLength_, so TotalLength() describes the latest sampling,
// whoever asked for it.
std::vector<PathSample> SplinePath::Sample(int steps, bool reverse) {
    totalLength_ = 0;
    std::vector<D3DXVECTOR3> positions, tangents;
    const int count = PointCount();
    if (steps < 1) steps = 1;
    auto sampleSegment = [&](D3DXVECTOR3 p0, D3DXVECTOR3 p1, D3DXVECTOR3 p2, D3DXVECTOR3 p3) {
        // At t = 1 the formula yields p3 itself, so the next segment finds its start already
        // stored and skips it. Three distinct points at 20 steps give 21 + 20 = 41 samples, and
        // the joint keeps the tangent of the segment that reached it first.
        const int k0 = (!positions.empty() && positions.back() == p0) ? 1 : 0;
        for (int k = k0; k <= steps; ++k) {
            const float t = float(k) / float(steps), s = 1 - t;
            positions.push_back(p0 * (s * s * s) + p1 * (3 * t * s * s) + p2 * (3 * t * t * s) + p3 * (t * t * t));
            tangents.push_back((p1 - p0) * (3 * s * s) + (p2 - p1) * (6 * s * t) + (p3 - p2) * (3 * t * t));
        }
    };
    if (!reverse) {
        for (int i = 1; i < count; ++i) {
            const DX_BSplinePnt& a = *Point(i - 1);
            const DX_BSplinePnt& b = *Point(i);
            sampleSegment(a.Position(), a.Position() + a.handleOut.Get(), b.Position() + b.handleIn.Get(), b.Position());
        }
    } else {
        // Going backwards swaps the handles' roles: the curve leaves a point by its handleIn and
        // arrives by handleOut, so tangents point along the reversed travel.
        for (int i = count - 1; i >= 1; --i) {
            const DX_BSplinePnt& a = *Point(i);
            const DX_BSplinePnt& b = *Point(i - 1);
            sampleSegment(a.Position(), a.Position() + a.handleIn.Get(), b.Position() + b.handleOut.Get(), b.Position());
        }
    }
    std::vector<PathSample> samples;
    samples.reserve(positions.size());
    for (size_t k = 0; k < positions.size(); ++k) {
        PathSample sample;
        sample.position = positions[k];
        D3DXVec3Normalize(&sample.direction, &tangents[k]);
        // A length is known once the next sample is, so it is written back into the previous one.
        // Gaps of 3 and 4 give lengths 3, 4, 0 and cumulative values 3, 7, 0.
        if (k > 0) {
            const D3DXVECTOR3 d = positions[k] - positions[k - 1];
            samples.back().length = D3DXVec3Length(&d);
            totalLength_ += samples.back().length;
            samples.back().cumulative = totalLength_;
        }
        samples.push_back(sample);
    }
    return samples;
}

PathCursor SplinePath::MakeCursor() const { return PathCursor(&samples_); }

PathCursor::PathCursor(const std::vector<PathSample>* samples) : state_(std::make_shared<State>()) {
    state_->samples = samples;
}

// Counts the segments that a move by d would touch, the current one included, without moving the
// cursor. At distance 1 with lengths 3 and 4, d = 5 gives 2.
int PathCursor::CountCrossings(float d) const {
    const int n = SampleCount();
    if (n < 2 || d == 0) return 0;
    float e = state_->distance + d;
    int i = state_->segment;
    while (i < n - 1 && e > At(i).length) {
        e -= At(i).length;
        ++i;
    }
    return i - state_->segment + 1;
}

// Goes at most one sample ahead per call, so a caller can act at each one: true means a sample was
// crossed and *d holds the distance still to go. From the start with lengths 3 and 4, *d = 5 first
// returns true with *d = 2, then false with *d = 0 at 2 into the second segment.
bool PathCursor::Step(float* d, D3DXVECTOR3* position, D3DXVECTOR3* direction) {
    const int n = SampleCount();
    if (n < 2) return false;
    if (state_->segment >= n - 1) {
        *position = At(n - 1).position;
        *direction = At(n - 1).direction;
        *d = 0;
        return false;
    }
    const PathSample& cur = At(state_->segment);
    const PathSample& next = At(state_->segment + 1);
    const float a = state_->distance + *d;
    state_->distance = 0;
    *d = a;
    const float length = cur.length;
    if (a > length) {
        *position = next.position;
        *direction = next.direction;
        *d = a - length;
        ++state_->segment;
        return true;
    }
    *d = 0;
    // A segment of length 0 (coincident samples) has no direction of its own.
    *direction = length > 0 ? (next.position - cur.position) / length : cur.direction;
    *position = cur.position + *direction * a;
    return false;
}

// Measures d from the start of the current segment, not from the path's start or the stored
// distance. With lengths 3 and 4, d = 5 from segment 0 ends in segment 1 at distance 2. Past the
// end it gives the last sample and returns false.
bool PathCursor::Locate(float d, D3DXVECTOR3* position, D3DXVECTOR3* direction) {
    const int n = SampleCount();
    if (n < 2) return false;
    while (state_->segment < n - 1) {
        const PathSample& cur = At(state_->segment);
        if (d < cur.length && cur.length > 0) {
            *direction = (At(state_->segment + 1).position - cur.position) / cur.length;
            *position = cur.position + *direction * d;
            state_->distance = d;
            return true;
        }
        d -= cur.length;
        ++state_->segment;
    }
    *position = At(n - 1).position;
    *direction = At(n - 1).direction;
    return false;
}

namespace {
// Shifts at a right angle to the direction in the xy plane: heading (1, 0) with offset 2 moves the
// point by (0, -2).
D3DXVECTOR3 Sideways(const PathSample& s, float offset) {
    return {s.position.x + s.direction.y * offset, s.position.y - s.direction.x * offset, 0};
}
}  // namespace

// Needs two samples, which both callers check. The cursor is parked at the end of the last
// segment, so a further forward move comes back here.
bool PathCursor::EndPoint(float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector) {
    const int n = SampleCount();
    state_->segment = n - 2;
    state_->distance = At(n - 2).length;
    const D3DXVECTOR3 a = Sideways(At(n - 2), offset), b = Sideways(At(n - 1), offset);
    *position = b;
    *vector = b - a;
    return false;
}

// Carries the distance over segment ends, then interpolates between the two shifted end points.
// *vector is the shifted segment itself, not a unit direction.
bool PathCursor::AdvanceOffset(float d, float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector) {
    const int n = SampleCount();
    if (n < 2) return false;
    state_->distance += d;
    while (state_->segment < n - 1 && state_->distance > At(state_->segment).length) {
        state_->distance -= At(state_->segment).length;
        ++state_->segment;
    }
    if (state_->segment >= n - 1) return EndPoint(offset, position, vector);
    const PathSample& s = At(state_->segment);
    const D3DXVECTOR3 a = Sideways(s, offset), b = Sideways(At(state_->segment + 1), offset);
    const float along = s.length > 0 ? state_->distance / s.length : 0.0f;
    *position = a + (b - a) * along;
    position->z = 0;
    *vector = b - a;
    vector->z = 0;
    return true;
}

// Takes the distance from the path's start; a negative one returns false and writes nothing.
bool PathCursor::SeekOffset(float distance, float offset, D3DXVECTOR3* position, D3DXVECTOR3* vector) {
    const int n = SampleCount();
    if (n < 2 || distance < 0) return false;
    if (distance > At(n - 2).cumulative) return EndPoint(offset, position, vector);
    // Sample i covers cumulative - length up to cumulative. The last sample's cumulative is 0, but
    // hi starts there and mid stays below hi, so it is never compared.
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (distance > At(mid).cumulative) lo = mid;
        else if (distance < At(mid).cumulative - At(mid).length) hi = mid;
        else break;
    }
    // After a break lo may lie before the wanted segment, and AdvanceOffset walks the rest. With
    // lengths 3, 4, 5 and distance 8, lo is 1, the advance is 8 - 3 = 5, and the cursor ends in
    // segment 2 at distance 1.
    state_->segment = lo;
    state_->distance = 0;
    return AdvanceOffset(distance - (At(lo).cumulative - At(lo).length), offset, position, vector);
}

// Neither uses nor moves the cursor's place; an index outside the samples gives the nearest end.
bool PathCursor::PointAtIndex(float offset, int index, D3DXVECTOR3* position, D3DXVECTOR3* direction) const {
    const int n = SampleCount();
    if (n < 2) return false;
    index = std::clamp(index, 0, n - 1);
    *position = Sideways(At(index), offset);
    *direction = At(index).direction;
    return true;
}
