#pragma once
// Runs the GLib main loop (where GTK and the plug-in's main-thread work run)
// until a condition holds or a bounded time passes. The loop sleeps in the
// poll between events; a timer ends the wait. The including target needs
// GLib's headers and library (GTK's bring them).
#include <chrono>
#include <functional>

#include <glib.h>

namespace testsupport {

// Whether done() holds at the end.
inline bool runMainLoopUntil(const std::function<bool()>& done,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    bool timedOut = false;
    const guint timer = g_timeout_add(static_cast<guint>(timeout.count()),
                                      [](gpointer flag) -> gboolean {
                                          *static_cast<bool*>(flag) = true;
                                          return G_SOURCE_REMOVE;
                                      },
                                      &timedOut);
    while (!done() && !timedOut) g_main_context_iteration(nullptr, TRUE);
    if (!timedOut) g_source_remove(timer);
    return done();
}

}  // namespace testsupport
