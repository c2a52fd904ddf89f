// The system going to sleep, as logind announces it on the system bus (its
// PrepareForSleep signal). Nothing else tells a full-screen program on X11: SDL
// reports suspension only on mobile systems. Without a system bus (or without
// logind) nothing is ever reported, and nothing is said about it.
#pragma once

#include <memory>

typedef struct _GVariant GVariant;

namespace orv::ui {

// True for logind's "about to sleep" signal: PrepareForSleep with (true). The same
// signal with (false) comes after waking.
bool IsSleepAnnouncement(const char* interfaceName, const char* signalName, GVariant* parameters);

// Connects to the system bus without waiting; what arrives is dispatched by
// TakeSleep on the thread that calls it.
class SleepWatch {
public:
    SleepWatch();
    ~SleepWatch();
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;

    // True when the system announced sleep since the last call.
    bool TakeSleep();
    // True once the connection is made and the signal subscribed.
    bool Listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orv::ui
