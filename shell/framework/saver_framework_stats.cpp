// The frame-rate and device texts of each render unit.
#include "shell/framework/saver_framework.h"

#include <cstdio>
#include <string>

namespace {

// Builds the two texts kept in each render unit. UpdateStatsText runs once per pass, counts frames
// for all units together and rewrites the rate about once a second; DescribeDevice composes the
// device text from the type and behavior chosen at set-up.
const char* DepthSuffix(D3DFORMAT f) {
    switch (f) {
    case D3DFMT_D32: return " (D32)";
    case D3DFMT_D15S1: return " (D15S1)";
    case D3DFMT_D24S8: return " (D24S8)";
    case D3DFMT_D24X8: return " (D24X8)";
    case D3DFMT_D24X4S4: return " (D24X4S4)";
    case D3DFMT_D16: return " (D16)";
    default: return "";
    }
}

}  // namespace

void CSaverFramework::UpdateStatsText() {
    ++frames_;
    const float now = clock_.Command(kClockAbsoluteTime);
    // Zero means not started, so the first call opens the interval.
    if (lastStatsTime_ == 0.0f) lastStatsTime_ = now;
    if (now - lastStatsTime_ <= 1.0f) return;
    // Divides by the time really elapsed: 61 frames in 1.02 s give 59.80.
    fps_ = float(frames_) / (now - lastStatsTime_);
    frames_ = 0;
    lastStatsTime_ = now;
    for (int u = 0; u < renderUnitCount_; ++u) {
        RenderUnit& unit = renderUnits_[u];
        const D3DDISPLAYMODE& dm = adapters_[unit.adapterIndex]->desktopMode;
        // Holds 40 characters and the terminator; snprintf cuts anything longer. The depth suffix
        // is added to the string afterwards, so it is not cut.
        char text[41];
        std::snprintf(text, sizeof(text), "%.02f fps (%dx%dx%d)", double(fps_), int(dm.Width), int(dm.Height),
                      dm.Format == D3DFMT_X8R8G8B8 ? 32 : 16);
        unit.statsText = text;
        if (useDepthBuffer_) unit.statsText += DepthSuffix(unit.presentParams.AutoDepthStencilFormat);
    }
}

void CSaverFramework::DescribeDevice() {
    for (int u = 0; u < renderUnitCount_; ++u) {
        RenderUnit& unit = renderUnits_[u];
        const bool hal = unit.deviceType == D3DDEVTYPE_HAL;
        std::string d = hal ? "HAL" : unit.deviceType == D3DDEVTYPE_SW ? "SW" : "REF";
        const char* simulated = hal ? "" : "simulated ";
        // The pure case needs both flags and must come first, or the plain hardware branch would
        // take it. A HAL device with both begins "HAL (pure hw vp): ", while a reference device
        // with hardware processing alone reads "REF (simulated hw vp)".
        if ((unit.behavior & kVertexProcessingHardware) && (unit.behavior & kPureDevice))
            d += std::string(" (") + simulated + "pure hw vp)";
        else if (unit.behavior & kVertexProcessingHardware)
            d += std::string(" (") + simulated + "hw vp)";
        else if (unit.behavior & kVertexProcessingMixed)
            d += std::string(" (") + simulated + "mixed vp)";
        else if (unit.behavior & kVertexProcessingSoftware)
            d += " (sw vp)";
        if (hal) {
            d += ": ";
            d += adapters_[unit.adapterIndex]->identifier.Description;
        }
        // Caps the text at 299 characters, however long the adapter's description is.
        unit.deviceDescription = d.substr(0, 299);
    }
}
