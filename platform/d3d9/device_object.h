// What every resource of a device shares: the device it belongs to, its pool, and its place in
// the device's list of live objects (Reset counts the default-pool ones; a device that goes away
// first frees their GL objects and leaves them orphaned).
#pragma once

#include "platform/d3d9/d3d9_types.h"

namespace orv::d3d9 {

class Device;

class DeviceObject {
public:
    DeviceObject(Device* device, D3DPOOL pool, bool tracked);
    virtual ~DeviceObject();
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;

    Device* OwnerDevice() const { return device_; }
    D3DPOOL Pool() const { return pool_; }
    // Counted by Reset as a default-pool resource still alive.
    virtual bool BlocksReset() const { return pool_ == D3DPOOL_DEFAULT; }
    // The device is being destroyed: free the GL objects (its context is current).
    virtual void ReleaseGL() = 0;
    void Orphan() {
        ReleaseGL();
        device_ = nullptr;
    }

protected:
    Device* device_;
    D3DPOOL pool_;
    bool tracked_;
};

}  // namespace orv::d3d9
