// Interface ids and the query step of this layer's COM-style objects. The ids
// are this program's own values: no object here is shared outside the process.
#pragma once

#include "platform/d3d9/unknown.h"
#include "platform/win/guid.h"
#include "platform/win/result.h"

using REFIID = const GUID&;

// An interface that can be asked for the object's other interfaces.
class IQueryable : public IUnknown {
public:
    // S_OK with a new reference in *out, or E_NOINTERFACE with *out null.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
};
