#include "talk/base/timing.h"

#include <sys/time.h>

#include <cerrno>
#include <cmath>
#include <ctime>

double Timing::WallSeconds() const {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec * 1e-6;
}

double Timing::SteadySeconds() const {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double Timing::SleepFor(double seconds) const {
    const double start = SteadySeconds();
    // A negative or NaN request has nothing to wait for (nanosleep would
    // refuse it); a huge one is cut to what time_t holds.
    if (!(seconds >= 0)) return SteadySeconds() - start;
    const double kLongest = 1e15;
    if (seconds > kLongest) seconds = kLongest;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec request;
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = static_cast<long>(fraction * 1e9);
    // The remainder written back on EINTR becomes the next request.
    while (nanosleep(&request, &request) == -1 && errno == EINTR) {
    }
    return SteadySeconds() - start;
}

double Timing::SpinFor(double seconds) const {
    const double start = SteadySeconds();
    while (seconds > SteadySeconds() - start) {
    }
    return SteadySeconds() - start;
}
