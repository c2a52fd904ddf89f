/*
 * Listens on the system bus for the sleep announcement and keeps it as a flag that TakeSleep hands
 * over once. The constructor starts the connection without waiting for it; Connected then
 * subscribes, and Signal sets the flag. These callbacks belong to a private main context that only
 * Dispatch runs, so they come inside TakeSleep or the destructor and not at some other moment.
 */
#include "platform/ui/sleep_watch.h"

#include <gio/gio.h>

#include <cstring>

namespace orv::ui {

namespace {

constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kManagerPath[] = "/org/freedesktop/login1";
constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
constexpr char kPrepareForSleep[] = "PrepareForSleep";

// Makes the watch's own context the thread's default while GLib calls are made and
// dispatched, so that the bus's callbacks come only where TakeSleep runs them.
class ContextScope {
public:
    // GLib keeps the thread defaults as a stack, so a scope must end on the thread that began it
    // and in reverse order.
    explicit ContextScope(GMainContext* context) : context_(context) { g_main_context_push_thread_default(context_); }
    ~ContextScope() { g_main_context_pop_thread_default(context_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    GMainContext* context_;
};

}  // namespace

bool IsSleepAnnouncement(const char* interfaceName, const char* signalName, GVariant* parameters) {
    if (!interfaceName || !signalName || !parameters) return false;
    if (std::strcmp(interfaceName, kManagerInterface) != 0 || std::strcmp(signalName, kPrepareForSleep) != 0)
        return false;
    // The type is checked before unpacking, because g_variant_get requires a value that matches
    // its format.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return false;
    gboolean starting = FALSE;
    g_variant_get(parameters, "(b)", &starting);
    return starting != FALSE;
}

struct SleepWatch::Impl {
    GMainContext* context = g_main_context_new();
    GCancellable* cancel = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    // True from the start of an attempt until Connected has run. The destructor waits on it, since
    // the pending call holds a plain pointer to this object.
    bool connecting = false;
    bool sleeping = false;

    void Connect() {
        GError* error = nullptr;
        // The address is only worked out here ($DBUS_SYSTEM_BUS_ADDRESS or the usual
        // socket); the connection itself is made without waiting.
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
        if (!address) {
            g_clear_error(&error);
            return;
        }
        // Must be in place before the call below: GLib delivers an asynchronous result to the
        // context that was the thread's default when the call began.
        ContextScope scope(context);
        connecting = true;
        g_dbus_connection_new_for_address(
            address,
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancel, &Impl::Connected, this);
        g_free(address);
    }

    static void Connected(GObject*, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->connecting = false;
        GError* error = nullptr;
        GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, &error);
        g_clear_error(&error);
        if (!bus) return;
        // The connection may have succeeded just before the destructor cancelled it; it is then
        // dropped without subscribing.
        if (g_cancellable_is_cancelled(self->cancel)) {
            g_object_unref(bus);
            return;
        }
        self->bus = bus;
        // Only logind's own announcement counts, not another client's signal of that name.
        self->subscription = g_dbus_connection_signal_subscribe(
            bus, kLogindName, kManagerInterface, kPrepareForSleep, kManagerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &Impl::Signal, self, nullptr);
    }

    static void Signal(GDBusConnection*, const gchar*, const gchar*, const gchar* interfaceName,
                       const gchar* signalName, GVariant* parameters, gpointer data) {
        // The flag is only ever set here. The signal sent after waking does not clear it, so a
        // sleep is still reported if TakeSleep first runs afterwards.
        if (IsSleepAnnouncement(interfaceName, signalName, parameters)) static_cast<Impl*>(data)->sleeping = true;
    }

    void Dispatch(bool wait) {
        ContextScope scope(context);
        // Blocks for one round of events when asked to; the loop below then empties what else is
        // ready without blocking.
        if (wait) g_main_context_iteration(context, TRUE);
        while (g_main_context_iteration(context, FALSE)) {
        }
    }

    ~Impl() {
        // Cancelling comes first so that the wait below ends soon. The subscription goes before
        // its connection, and the context is released last because the remaining callbacks are
        // dispatched on it.
        g_cancellable_cancel(cancel);
        // The connection attempt reports back, cancelled or not, before the watch goes.
        while (connecting) Dispatch(true);
        if (bus) {
            if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        Dispatch(false);
        g_object_unref(cancel);
        g_main_context_unref(context);
    }
};

SleepWatch::SleepWatch() : impl_(std::make_unique<Impl>()) { impl_->Connect(); }

SleepWatch::~SleepWatch() = default;

bool SleepWatch::TakeSleep() {
    impl_->Dispatch(false);
    // Reading clears the flag, so several announcements between two calls count as one.
    const bool sleeping = impl_->sleeping;
    impl_->sleeping = false;
    return sleeping;
}

// The subscription is made during a dispatch, so this stays false until a TakeSleep call has let
// the connection complete.
bool SleepWatch::Listening() const { return impl_->subscription != 0; }

}  // namespace orv::ui
