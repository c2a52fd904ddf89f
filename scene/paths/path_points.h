// The points of authored paths: plain points, camera points with a travel time
// and zoom, and spline points with two tangent handles.
#pragma once

#include <vector>

#include "core/params/media_param.h"
#include "core/params/safe_ptr.h"
#include "core/stream/io_context.h"
#include "platform/d3dx/d3dx_math.h"

class DX_SmartPnt;
class DX_BSplinePnt;

class PathPointVisitor {
public:
    virtual ~PathPointVisitor() = default;
    virtual void Visit(DX_BSplinePnt& point) = 0;
    virtual void Visit(DX_SmartPnt& point) = 0;
};

// What a point may carry for its owner; no point made here carries anything.
struct PointAttachment {};

class DX_SmartPnt : public MediaParamT<D3DXVECTOR3> {
public:
    DX_SmartPnt() = default;
    explicit DX_SmartPnt(const D3DXVECTOR3& position) : MediaParamT<D3DXVECTOR3>(position) {}
    // From another point: the position, and the same attachment.
    DX_SmartPnt(const DX_SmartPnt& other) : MediaParamT<D3DXVECTOR3>(other.Get()), attachment_(other.attachment_) {}
    DX_SmartPnt& operator=(const DX_SmartPnt& other) {
        Assign(other.Get());
        attachment_ = other.attachment_;
        return *this;
    }

    virtual void Accept(PathPointVisitor& visitor) { visitor.Visit(*this); }

    const D3DXVECTOR3& Position() const { return Get(); }
    // x, y, z as floats; reading gives the point a new empty attachment.
    void ReadPosition(IOF_ReadContext& context);
    void WritePosition(IOF_WriteContext& context) const;
    const QS_SafePtr<PointAttachment>& Attachment() const { return attachment_; }

private:
    QS_SafePtr<PointAttachment> attachment_;
};

class DX_CamPathPnt : public DX_SmartPnt {
public:
    DX_CamPathPnt() = default;
    explicit DX_CamPathPnt(const DX_SmartPnt& from) : DX_SmartPnt(from) {}
    DX_CamPathPnt(const DX_CamPathPnt& other) = default;

    // Record: version (int, 1), x, y, z, travel time, then the zoom from version 1 on.
    void ReadRecord(IOF_ReadContext& context);
    void WriteRecord(IOF_WriteContext& context) const;

    MediaParamT<float> travelTime{5.0f};  // seconds
    MediaParamT<unsigned int> zoom{100u};  // percent
};

class DX_BSplinePnt : public DX_SmartPnt {
public:
    DX_BSplinePnt() = default;
    explicit DX_BSplinePnt(const DX_SmartPnt& from) : DX_SmartPnt(from) {}
    DX_BSplinePnt(const DX_BSplinePnt& other) = default;

    void Accept(PathPointVisitor& visitor) override { visitor.Visit(*this); }

    // Record: version (int, 1, not looked at), x, y, z, outgoing handle, incoming handle.
    void ReadRecord(IOF_ReadContext& context);
    void WriteRecord(IOF_WriteContext& context) const;

    MediaParamT<D3DXVECTOR3> handleOut;  // towards the next point, as an offset
    MediaParamT<D3DXVECTOR3> handleIn;   // towards the previous point
};

// The counted vectors of points, each point held by a new shared handle.
void ReadSmartPointVector(IOF_ReadContext& context, std::vector<QS_SafePtr<DX_SmartPnt>>& out);
void WriteSmartPointVector(IOF_WriteContext& context, const std::vector<QS_SafePtr<DX_SmartPnt>>& points);
void ReadBSplinePointVector(IOF_ReadContext& context, std::vector<QS_SafePtr<DX_BSplinePnt>>& out);
void WriteBSplinePointVector(IOF_WriteContext& context, const std::vector<QS_SafePtr<DX_BSplinePnt>>& points);
void ReadCamPathPointVector(IOF_ReadContext& context, std::vector<QS_SafePtr<DX_CamPathPnt>>& out);
void WriteCamPathPointVector(IOF_WriteContext& context, const std::vector<QS_SafePtr<DX_CamPathPnt>>& points);
