// Holds presents to the display's refresh rate. Under Xvfb, llvmpipe and SDL's offscreen
// driver the swap interval is refused or ignored and a swap returns at once, so a device that
// presents with an interval of one would otherwise draw as many frames as the CPU allows.
// Where the driver does wait for the vertical blank, the wait here ends before it, and the
// swap's own wait decides.
#pragma once

#include <chrono>

namespace orv::d3d9 {

class PresentPacer {
public:
    using Clock = std::chrono::steady_clock;

    // Zero: presents are not held (D3DPRESENT_INTERVAL_IMMEDIATE, or no window).
    void SetPeriod(Clock::duration period) {
        period_ = period;
        next_ = Clock::time_point{};
    }
    Clock::duration period() const { return period_; }

    // How long a present at `now` waits. The schedule advances a period per present; a
    // present more than a period late starts it again, so a stall is not made up by a burst.
    Clock::duration Wait(Clock::time_point now) {
        if (period_ == Clock::duration::zero()) return Clock::duration::zero();
        if (next_ == Clock::time_point{} || now > next_ + period_) {
            next_ = now + period_;
            return Clock::duration::zero();
        }
        const Clock::duration wait = now < next_ ? next_ - now : Clock::duration::zero();
        next_ += period_;
        return wait;
    }

    // The period of a refresh rate in Hz; 60 Hz when the rate is unknown (0 or less).
    static Clock::duration PeriodOf(int hertz) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (hertz > 0 ? hertz : 60)));
    }

private:
    Clock::duration period_{};
    Clock::time_point next_{};   // when the next present may show; epoch before the first
};

}  // namespace orv::d3d9
