// The application clock: seconds since the first start, from the host's high-resolution
// counter (or its millisecond clock when there is none).
#pragma once

#include <cstdint>

class SaverHost;

enum AppClockCommand : int {
    kClockStart = 1,
    kClockAbsoluteTime = 4,
    kClockAppTime = 5,
    kClockElapsedTime = 6,
};

class ApplicationClock {
public:
    explicit ApplicationClock(SaverHost* host);
    // Any other command gives -1.
    float Command(int command);

private:
    double Now();

    SaverHost* host_;
    bool useCounter_ = false;
    std::int64_t frequency_ = 0;
    double baseTime_ = 0.0;
    double stopTime_ = 0.0;
    double lastElapsed_ = 0.0;
    bool stopped_ = true;
};
