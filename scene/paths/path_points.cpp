/*
 * Loads and saves lists of path points as a count followed by one record per point. The vector
 * functions hand a smallest record size and a small lambda to two shared templates, which run the
 * loop, while the lambda calls the point's own read or write method. Fields carry no tags, so each
 * reader must take them in the order its writer puts them.
 */
#include "scene/paths/path_points.h"

namespace {

// Separate statements fix the order x, y, z; as arguments of one function call the reads could run
// in any order.
D3DXVECTOR3 ReadVector(IOF_ReadContext& c) {
    D3DXVECTOR3 v;
    v.x = c.ReadFloat();
    v.y = c.ReadFloat();
    v.z = c.ReadFloat();
    return v;
}

void WriteVector(IOF_WriteContext& c, const D3DXVECTOR3& v) {
    c.WriteFloat(v.x);
    c.WriteFloat(v.y);
    c.WriteFloat(v.z);
}

// The smallest records, so that a count that cannot fit fails before anything is made.
constexpr size_t kSmartPointBytes = 12;
// Version, then position (12) and travel time (4). The zoom is left out because a version 0 record
// has none.
constexpr size_t kCamPointBytes = 4 + 16;
// Version, then three vectors of 12 bytes: position and two handles.
constexpr size_t kSplinePointBytes = 4 + 36;

// Appends to out without clearing it. A point joins the vector after its record is read, so an
// exception from readOne leaves no half-read point there.
template <class Point, class ReadOne>
void ReadPoints(IOF_ReadContext& c, std::vector<QS_SafePtr<Point>>& out, size_t minBytes, ReadOne readOne) {
    c.ReadCounted(minBytes, [&] {
        QS_SafePtr<Point> point(new Point());
        readOne(*point);
        out.push_back(std::move(point));
    });
}

// Handles must not be null, since each one is dereferenced.
template <class Point, class WriteOne>
void WritePoints(IOF_WriteContext& c, const std::vector<QS_SafePtr<Point>>& points, WriteOne writeOne) {
    c.WriteDword(static_cast<DWORD>(points.size()));
    for (const auto& p : points) writeOne(*p);
}

}  // namespace

void DX_SmartPnt::ReadPosition(IOF_ReadContext& context) {
    Load(ReadVector(context));
    attachment_ = QS_SafePtr<PointAttachment>();
}

void DX_SmartPnt::WritePosition(IOF_WriteContext& context) const { WriteVector(context, Get()); }

void DX_CamPathPnt::ReadRecord(IOF_ReadContext& context) {
    const int version = context.ReadInt();
    ReadPosition(context);
    travelTime.Load(context.ReadFloat());
    // A version 0 record leaves the zoom as it was, which is 100 for a newly made point.
    if (version > 0) zoom.Load(context.ReadUInt());
}

void DX_CamPathPnt::WriteRecord(IOF_WriteContext& context) const {
    // Version 1 promises the reader a zoom at the end of the record.
    context.WriteInt(1);
    WritePosition(context);
    context.WriteFloat(travelTime.Get());
    context.WriteUInt(zoom.Get());
}

void DX_BSplinePnt::ReadRecord(IOF_ReadContext& context) {
    // The value is dropped, but it must be read to bring the stream to the position.
    context.ReadInt();
    ReadPosition(context);
    handleOut.Load(ReadVector(context));
    handleIn.Load(ReadVector(context));
}

void DX_BSplinePnt::WriteRecord(IOF_WriteContext& context) const {
    context.WriteInt(1);
    WritePosition(context);
    WriteVector(context, handleOut.Get());
    WriteVector(context, handleIn.Get());
}

void ReadSmartPointVector(IOF_ReadContext& c, std::vector<QS_SafePtr<DX_SmartPnt>>& out) {
    ReadPoints(c, out, kSmartPointBytes, [&](DX_SmartPnt& p) { p.ReadPosition(c); });
}

void WriteSmartPointVector(IOF_WriteContext& c, const std::vector<QS_SafePtr<DX_SmartPnt>>& points) {
    WritePoints(c, points, [&](const DX_SmartPnt& p) { p.WritePosition(c); });
}

void ReadBSplinePointVector(IOF_ReadContext& c, std::vector<QS_SafePtr<DX_BSplinePnt>>& out) {
    ReadPoints(c, out, kSplinePointBytes, [&](DX_BSplinePnt& p) { p.ReadRecord(c); });
}

void WriteBSplinePointVector(IOF_WriteContext& c, const std::vector<QS_SafePtr<DX_BSplinePnt>>& points) {
    WritePoints(c, points, [&](const DX_BSplinePnt& p) { p.WriteRecord(c); });
}

void ReadCamPathPointVector(IOF_ReadContext& c, std::vector<QS_SafePtr<DX_CamPathPnt>>& out) {
    ReadPoints(c, out, kCamPointBytes, [&](DX_CamPathPnt& p) { p.ReadRecord(c); });
}

void WriteCamPathPointVector(IOF_WriteContext& c, const std::vector<QS_SafePtr<DX_CamPathPnt>>& points) {
    WritePoints(c, points, [&](const DX_CamPathPnt& p) { p.WriteRecord(c); });
}
