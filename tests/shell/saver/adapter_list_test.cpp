// Adapters, devices and display modes from a device object of our own making.
#include <gtest/gtest.h>

#include <vector>

#include "shell/framework/error_text.h"
#include "shell/saver/scene_saver.h"
#include "tests/shell/saver/fake_host.h"

namespace {

// One adapter with a HAL device whose modes and caps a test sets.
class FakeDirect3D : public RefCounted<IDirect3D9> {
public:
    // Handed out by index in this order, so a test can list modes unsorted and see whether the
    // saver sorts them.
    std::vector<D3DDISPLAYMODE> modes;
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    DWORD textureOpCaps = D3DTEXOPCAPS_BUMPENVMAP;
    bool v8u8 = true;
    std::vector<std::pair<UINT, UINT>> created;   // sizes asked of CreateDevice, which always fails

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(UINT, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        std::snprintf(id->Description, sizeof(id->Description), "Fake adapter");
        return D3D_OK;
    }
    // The format is ignored, here and in EnumAdapterModes: each format asked about has the same
    // modes.
    UINT GetAdapterModeCount(UINT, D3DFORMAT) override { return UINT(modes.size()); }
    HRESULT EnumAdapterModes(UINT, D3DFORMAT, UINT i, D3DDISPLAYMODE* m) override {
        *m = modes[i];
        return D3D_OK;
    }
    HRESULT GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* m) override {
        *m = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(UINT, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, BOOL) override {
        return type == D3DDEVTYPE_HAL ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    // V8U8 is decided first, whatever the usage. Of the other formats just D24X8 passes, and only
    // as a depth stencil, so the saver's search for a depth format has one possible outcome.
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT f) override {
        if (f == D3DFMT_V8U8) return v8u8 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return usage == D3DUSAGE_DEPTHSTENCIL && f == D3DFMT_D24X8 ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    HRESULT GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        *caps = D3DCAPS9{};
        // Hardware transform and lighting is what lets the tests expect kVertexProcessingHardware
        // for each mode.
        caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        caps->TextureOpCaps = textureOpCaps;
        return D3D_OK;
    }
    HRESULT CreateDevice(UINT, D3DDEVTYPE, D3DWINDOW, DWORD, D3DPRESENT_PARAMETERS* pp,
                         IDirect3DDevice9** device) override {
        // Noted before the failure is returned, so created holds the sizes in the order they were
        // tried.
        created.emplace_back(pp->BackBufferWidth, pp->BackBufferHeight);
        *device = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
};

// host stands before saver because the saver takes its address on construction. d3d stays
// reachable so that a test can change modes and caps before PrepareSaver, which reads them, and
// look at created afterwards.
struct Fixture {
    Fixture() {
        host.displays = {DisplayDevice{u"GPU", u"Screen", false, true, RECT{0, 0, 1024, 768}, 1}};
        d3d = new FakeDirect3D;
        // Out of order on purpose for the sorting test, with 1024 x 768 at two refresh rates and
        // two sizes under the minimum.
        d3d->modes = {{640, 480, 60, D3DFMT_X8R8G8B8},  {1024, 768, 60, D3DFMT_X8R8G8B8},
                      {320, 240, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},
                      {1024, 768, 75, D3DFMT_X8R8G8B8}, {640, 350, 60, D3DFMT_X8R8G8B8}};
        saver.SetDirect3D(d3d);
        saver.SetCommandLine(u"orvessa /s");
    }
    FakeSaverHost host;
    CSceneSaver saver{&host};
    FakeDirect3D* d3d;
};

// Six modes go in and three come out: 320 x 240 and 640 x 350 are too small, and 1024 x 768 at 75
// Hz repeats a size already listed.
TEST(AdapterList, ModesOfAtLeast640x400WithoutDuplicatesInOrder) {
    Fixture f;
    f.saver.PrepareSaver(nullptr);
    ASSERT_FALSE(f.saver.errorPending()) << std::hex << f.saver.errorCode();
    ASSERT_EQ(f.saver.adapterCount(), 1);
    const AdapterRecord& a = f.saver.adapter(0);
    EXPECT_EQ(a.monitorIndex, 0);
    EXPECT_EQ(f.saver.monitor(0).adapterIndex, 0);
    EXPECT_TRUE(a.halUsable);
    ASSERT_EQ(a.devices.size(), 1u);
    std::vector<std::pair<UINT, UINT>> sizes;
    for (const DisplayModeRecord& m : a.devices[0].modes) {
        sizes.emplace_back(m.width, m.height);
        EXPECT_EQ(m.behavior, kVertexProcessingHardware);
        EXPECT_EQ(m.depthFormat, D3DFMT_D24X8);   // the first depth format the device takes
    }
    EXPECT_EQ(sizes, (std::vector<std::pair<UINT, UINT>>{{640, 480}, {800, 600}, {1024, 768}}));
    EXPECT_TRUE(a.devices[0].canRenderWindowed);
}

TEST(AdapterList, TheSceneSaverRefusesDevicesWithoutBumpMappingOrV8U8) {
    // Each pass takes away one ability and leaves the other, so either lack alone must be enough
    // to refuse the device. A new fixture keeps the first error out of the second pass.
    for (int missing = 0; missing < 2; ++missing) {
        Fixture f;
        if (missing == 0) f.d3d->textureOpCaps = 0;
        else f.d3d->v8u8 = false;
        f.saver.PrepareSaver(nullptr);
        EXPECT_TRUE(f.saver.errorPending());
        EXPECT_EQ(f.saver.errorCode(), ORV_E_NOCOMPATIBLEDEVICES) << missing;
    }
}

// The desktop is 1024 x 768, so the next tries are 800 x 600 (480000 pixels) and 640 x 480
// (307200). When the last one fails the error is set and no render unit is left.
TEST(AdapterList, FullScreenTriesTheDesktopSizeThenSmallerModes) {
    Fixture f;
    f.saver.PrepareSaver(nullptr);
    f.saver.CreateDevices();
    // Every creation fails here: the desktop's size first, then each smaller area.
    EXPECT_EQ(f.d3d->created, (std::vector<std::pair<UINT, UINT>>{{1024, 768}, {800, 600}, {640, 480}}));
    EXPECT_TRUE(f.saver.errorPending());
    EXPECT_EQ(f.saver.errorCode(), ORV_E_CREATEDEVICEFAILED);
    EXPECT_EQ(f.saver.renderUnitCount(), 0);
}

}  // namespace
