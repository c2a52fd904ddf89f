#include "platform/ui/open_url.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace orv::ui {

namespace {

std::string& OpenerProgram() {
    static std::string program;
    return program;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::string p(prefix);
    if (text.size() < p.size()) return false;
    return std::equal(p.begin(), p.end(), text.begin(),
                      [](char a, char b) { return std::tolower(unsigned(a)) == std::tolower(unsigned(b)); });
}

}  // namespace

bool IsWebAddress(const std::string& text) {
    const size_t start = StartsWithNoCase(text, "http://") ? 7 : StartsWithNoCase(text, "https://") ? 8 : 0;
    if (start == 0 || text.size() == start) return false;
    // A control character has no place in an address and would reach the handler as is.
    return std::none_of(text.begin(), text.end(), [](char c) { return unsigned(c) < 0x20u || c == 0x7F; });
}

bool OpenUrl(const std::string& url) {
    const std::string program = OpenerProgram().empty() ? std::string("xdg-open") : OpenerProgram();
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(url.c_str()), nullptr};
    GError* error = nullptr;
    // Without DO_NOT_REAP the handler is started through an intermediate child, so no
    // zombie is left behind and nothing waits for it.
    const gboolean started = g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                                           nullptr, nullptr, nullptr, &error);
    if (error) g_error_free(error);
    return started;
}

void SetUrlOpenerProgram(const std::string& path) { OpenerProgram() = path; }

}  // namespace orv::ui
