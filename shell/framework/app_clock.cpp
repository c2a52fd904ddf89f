/*
 * Turns the host's counter, or its millisecond clock, into seconds and answers time queries from
 * three stored moments: the base, the stop and the last elapsed query.
 */
#include "shell/framework/app_clock.h"

#include "shell/framework/saver_host.h"

ApplicationClock::ApplicationClock(SaverHost* host) : host_(host) {
    useCounter_ = host_->QueryPerformanceFrequency(&frequency_) && frequency_ > 0;
}

double ApplicationClock::Now() {
    std::int64_t counter = 0;
    if (useCounter_ && host_->QueryPerformanceCounter(&counter)) return double(counter) / double(frequency_);
    return host_->TimeGetTime() * 0.001;
}

float ApplicationClock::Command(int command) {
    // A stopped clock reads the moment it stopped.
    const double now = stopped_ ? stopTime_ : Now();
    switch (command) {
    case kClockStart:
        // At the first start stopTime_ is 0, so baseTime_ becomes Now(); a start while running
        // leaves it alone.
        if (stopped_) baseTime_ += Now() - stopTime_;
        stopTime_ = 0.0;
        lastElapsed_ = Now();
        stopped_ = false;
        return 0.0f;
    case kClockAbsoluteTime:
        return float(Now());
    case kClockAppTime:
        return float(now - baseTime_);
    case kClockElapsedTime: {
        const double elapsed = now - lastElapsed_;
        lastElapsed_ = now;
        return float(elapsed);
    }
    default:
        return -1.0f;
    }
}
