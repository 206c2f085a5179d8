#pragma once
#include "PluginCore/PluginEvent.h"

// The GTK2/GDK type names as their headers declare them, so that this header
// does not pull GTK into every user of the events.
typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace FB {

// The untranslated window-system event, offered before any translated one;
// a sink that consumes it stops the translation.
class X11Event : public PluginEvent {
public:
    X11Event(GtkWidget* w, GdkEvent* e) : widget(w), gdkEvent(e) {}
    GtkWidget* widget;
    GdkEvent* gdkEvent;
};

}  // namespace FB
