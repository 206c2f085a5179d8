#pragma once
// Seconds as a double, from the wall clock or the steady clock, and sleeping
// or spinning for a while. Holds no data.

class Timing {
public:
    Timing() = default;
    virtual ~Timing() = default;

    // Wall-clock time (gettimeofday) in seconds.
    double WallSeconds() const;
    // Monotonic time (CLOCK_MONOTONIC) in seconds.
    double SteadySeconds() const;
    // Sleeps for `seconds`, resuming after signal interruptions; returns the
    // seconds that really passed. A negative request returns at once.
    double SleepFor(double seconds) const;
    // Busy-waits for `seconds` without yielding; returns the seconds that
    // really passed.
    double SpinFor(double seconds) const;
};
