// The adapter list: for each adapter of the device object, its display modes and the
// devices that accept them, with a vertex-processing behaviour and a depth format each.
#include "shell/framework/saver_framework.h"

#include <algorithm>
#include <new>

namespace {

constexpr DWORD kDevCapsPureDevice = 0x00100000;

struct DepthBits {
    D3DFORMAT format;
    UINT depth;
    UINT stencil;
};
// Order is preference, as FindDepthFormat takes the first entry that fits. A minimum of 16 depth
// bits and no stencil tries D16 first; 16 with 1 stencil bit passes over D15S1, one depth bit
// short, and reaches D24S8.
constexpr DepthBits kDepthFormats[] = {
    {D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1},  {D3DFMT_D24X8, 24, 0},
    {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0},
};

}  // namespace

HRESULT CSaverFramework::BuildAdapterList() {
    adapters_.clear();
    // Adapters beyond kMaxAdapters are ignored.
    const UINT count = std::min<UINT>(d3d_->GetAdapterCount(), kMaxAdapters);
    for (UINT a = 0; a < count; ++a) {
        std::unique_ptr<AdapterRecord> rec(new (std::nothrow) AdapterRecord{});
        if (!rec) return E_OUTOFMEMORY;
        d3d_->GetAdapterIdentifier(a, 0, &rec->identifier);
        d3d_->GetAdapterDisplayMode(a, &rec->desktopMode);
        const MonitorHandle handle = host_->AdapterMonitor(a);
        for (int m = 0; m < monitorCount_; ++m) {
            if (handle && monitors_[m].monitor == handle) {
                // The record is appended at the end of this pass, so the present size is the index
                // it will get. Monitor and adapter then point at each other; without a match both
                // keep -1.
                monitors_[m].adapterIndex = int(adapters_.size());
                rec->monitorIndex = m;
                break;
            }
        }

        // Display modes of at least 640 x 400, without duplicates.
        std::vector<DisplayModeRecord> modes;
        // The desktop format stays in front even if no listed mode uses it; the windowed test
        // below depends on that.
        std::vector<D3DFORMAT> formats{rec->desktopMode.Format};
        const UINT modeCount = d3d_->GetAdapterModeCount(a, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < modeCount; ++i) {
            D3DDISPLAYMODE dm;
            if (FAILED(d3d_->EnumAdapterModes(a, D3DFMT_X8R8G8B8, i, &dm))) continue;
            if (dm.Width < 640 || dm.Height < 400) continue;
            const bool dup = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeRecord& o) {
                return o.width == dm.Width && o.height == dm.Height && o.format == dm.Format;
            });
            if (dup) continue;
            modes.push_back(DisplayModeRecord{dm.Width, dm.Height, dm.Format, 0, D3DFMT_UNKNOWN});
            if (std::find(formats.begin(), formats.end(), dm.Format) == formats.end()) formats.push_back(dm.Format);
        }
        // Smallest size first: 800 x 600 comes before 1024 x 768. The device lists filled below
        // keep this order, which a chosenMode index refers to.
        std::sort(modes.begin(), modes.end(), [](const DisplayModeRecord& x, const DisplayModeRecord& y) {
            if (x.width != y.width) return x.width < y.width;
            if (x.height != y.height) return x.height < y.height;
            return x.format > y.format;
        });

        std::vector<D3DDEVTYPE> types{D3DDEVTYPE_HAL, D3DDEVTYPE_SW};
        if (allowReference_) types.push_back(D3DDEVTYPE_REF);
        for (D3DDEVTYPE type : types) {
            DeviceRecord dev;
            dev.type = type;
            if (FAILED(d3d_->GetDeviceCaps(a, type, &dev.caps))) continue;
            struct Accepted {
                D3DFORMAT format;
                DWORD behavior;
                D3DFORMAT depth;
            };
            std::vector<Accepted> accepted;
            bool anyFormatChecked = false;
            for (D3DFORMAT f : formats) {
                // Asks for full-screen use with the same format for display and back buffer.
                if (FAILED(d3d_->CheckDeviceType(a, type, f, f, FALSE))) continue;
                anyFormatChecked = true;
                std::vector<DWORD> offers;
                const bool hwtl = (dev.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
                // Offers run from pure hardware down to software, and the first one
                // AcceptDeviceCaps takes is kept. A saver that refuses hardware behaviours thus
                // ends at software, which is offered for every device.
                if (hwtl && (dev.caps.DevCaps & kDevCapsPureDevice)) offers.push_back(kVertexProcessingHardware | kPureDevice);
                if (hwtl) {
                    offers.push_back(kVertexProcessingHardware);
                    offers.push_back(kVertexProcessingMixed);
                }
                offers.push_back(kVertexProcessingSoftware);
                DWORD behavior = 0;
                bool found = false;
                for (DWORD b : offers) {
                    if (SUCCEEDED(AcceptDeviceCaps(dev.caps, b, f))) {
                        behavior = b;
                        found = true;
                        break;
                    }
                }
                if (!found) continue;
                // Added after the choice, so AcceptDeviceCaps does not see this flag.
                if (multithreaded_) behavior |= kMultithreaded;
                D3DFORMAT depth = D3DFMT_UNKNOWN;
                // When a depth buffer is wanted, a format without a fitting one is dropped, and
                // its modes with it.
                if (useDepthBuffer_ && !FindDepthFormat(a, type, f, &depth)) continue;
                accepted.push_back(Accepted{f, behavior, depth});
            }
            for (const DisplayModeRecord& m : modes) {
                auto it = std::find_if(accepted.begin(), accepted.end(),
                                       [&](const Accepted& x) { return x.format == m.format; });
                if (it == accepted.end()) continue;
                dev.modes.push_back(DisplayModeRecord{m.width, m.height, m.format, it->behavior, it->depth});
            }
            // accepted follows the order of formats, so the desktop format was accepted exactly
            // when it is in front.
            dev.canRenderWindowed = !accepted.empty() && accepted.front().format == formats.front();
            // Having a device and being able to use it are kept apart: if AcceptDeviceCaps refuses
            // every behaviour, hasHal is true while halUsable stays false.
            if (anyFormatChecked) {
                if (type == D3DDEVTYPE_HAL) rec->hasHal = true;
                else rec->hasSoftware = true;
            }
            if (!dev.modes.empty()) {
                if (type == D3DDEVTYPE_HAL) rec->halUsable = true;
                else rec->softwareUsable = true;
                // A device without a full-screen mode is left out, even if it could render in a
                // window.
                rec->devices.push_back(std::move(dev));
            }
        }
        // Added even without devices, so an index in adapters_ equals the device object's adapter
        // number.
        adapters_.push_back(std::move(rec));
    }
    return S_OK;
}

// On false *depth is left as it was. Both minimums must be met, and the adapter must support the
// format as a depth-stencil surface beside the given colour format.
bool CSaverFramework::FindDepthFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, D3DFORMAT* depth) {
    for (const DepthBits& d : kDepthFormats) {
        if (d.depth < minDepthBits_ || d.stencil < minStencilBits_) continue;
        if (FAILED(d3d_->CheckDeviceFormat(adapter, type, format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, d.format)))
            continue;
        // The device layer's depth-stencil match: every depth format goes with every colour
        // format it accepts, so the format check above stands for it.
        *depth = d.format;
        return true;
    }
    return false;
}

int CSaverFramework::FindBestAdapter() {
    int software = -1;
    for (int m = 0; m < monitorCount_; ++m) {
        const int a = monitors_[m].adapterIndex;
        if (a < 0 || a >= int(adapters_.size())) continue;
        // The first monitor with a usable hardware device decides at once. A software adapter is
        // only remembered, and a later one replaces it: with software alone on adapters 0 and 1,
        // in monitor order, the result is 1. Without either it is -1.
        if (adapters_[a]->halUsable) return a;
        if (adapters_[a]->softwareUsable) software = a;
    }
    return software;
}
