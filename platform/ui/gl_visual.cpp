#include "platform/ui/gl_visual.h"

#include <X11/Xlib-xcb.h>
#include <epoxy/glx.h>   // the attribute names only: nothing of GL is called here
#include <xcb/glx.h>

#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>

namespace orv::ui::detail {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// The configuration's attributes, as (name, value) pairs, that a plain window needs;
// attributes the server leaves out count as absent buffers and no caveat.
bool IsPlain(const std::uint32_t* pairs, std::uint32_t count, VisualID* visual) {
    std::map<std::uint32_t, std::uint32_t> value;
    for (std::uint32_t i = 0; i < count; ++i) value[pairs[2 * i]] = pairs[2 * i + 1];
    const auto get = [&](std::uint32_t name, std::uint32_t absent) {
        const auto found = value.find(name);
        return found == value.end() ? absent : found->second;
    };
    *visual = get(GLX_VISUAL_ID, 0);
    if (*visual == 0 || get(GLX_X_VISUAL_TYPE, 0) != GLX_TRUE_COLOR || get(GLX_DOUBLEBUFFER, 0) != 1 ||
        !(get(GLX_DRAWABLE_TYPE, 0) & GLX_WINDOW_BIT) || !(get(GLX_RENDER_TYPE, 0) & GLX_RGBA_BIT) ||
        get(GLX_CONFIG_CAVEAT, GLX_NONE) != GLX_NONE)
        return false;
    // Exactly 8 bits a channel: deeper colour would be a slower format for the same picture.
    for (const std::uint32_t channel : {GLX_RED_SIZE, GLX_GREEN_SIZE, GLX_BLUE_SIZE, GLX_ALPHA_SIZE})
        if (get(channel, 0) != 8) return false;
    for (const std::uint32_t none : {GLX_DEPTH_SIZE, GLX_STENCIL_SIZE, GLX_SAMPLES, GLX_SAMPLE_BUFFERS,
                                     GLX_ACCUM_RED_SIZE, GLX_ACCUM_GREEN_SIZE, GLX_ACCUM_BLUE_SIZE,
                                     GLX_ACCUM_ALPHA_SIZE, GLX_AUX_BUFFERS, GLX_STEREO})
        if (get(none, 0) != 0) return false;
    return true;
}

}  // namespace

bool PlainGlVisual(Display* display, int screen, XVisualInfo* chosen) {
    xcb_connection_t* connection = XGetXCBConnection(display);
    const xcb_query_extension_reply_t* glx = xcb_get_extension_data(connection, &xcb_glx_id);
    if (!glx || !glx->present) return false;
    std::unique_ptr<xcb_glx_get_fb_configs_reply_t, FreeReply> reply(xcb_glx_get_fb_configs_reply(
        connection, xcb_glx_get_fb_configs(connection, std::uint32_t(screen)), nullptr));
    if (!reply) return false;
    const std::uint32_t configs = reply->num_FB_configs, properties = reply->num_properties;
    if (std::uint64_t(configs) * properties * 2 > std::uint64_t(xcb_glx_get_fb_configs_property_list_length(reply.get())))
        return false;
    const std::uint32_t* list = xcb_glx_get_fb_configs_property_list(reply.get());
    for (std::uint32_t i = 0; i < configs; ++i) {
        VisualID id = 0;
        if (!IsPlain(list + std::size_t(i) * properties * 2, properties, &id)) continue;
        XVisualInfo wanted{};
        wanted.visualid = id;
        wanted.screen = screen;
        int count = 0;
        XVisualInfo* visual = XGetVisualInfo(display, VisualIDMask | VisualScreenMask, &wanted, &count);
        // The screen's depth: a 32-bit visual would be blended by a compositor.
        const bool plain = visual && visual->depth == DefaultDepth(display, screen);
        if (plain) *chosen = *visual;
        if (visual) XFree(visual);
        if (plain) return true;
    }
    return false;
}

}  // namespace orv::ui::detail
