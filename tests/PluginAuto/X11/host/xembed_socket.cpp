// xembed_socket: a top-level window with a GtkSocket, in a process of its
// own, so that a plug-in can be embedded across processes as in a browser
// whose plug-ins run elsewhere. Prints "socket <xid>" once the socket
// exists, "plug-added" when a plug has embedded itself and "plug-removed"
// when it went; ends on SIGTERM or after 60 s.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void onAdded(GtkSocket*, gpointer) { say("plug-added"); }

gboolean onRemoved(GtkSocket*, gpointer) {
    say("plug-removed");
    return TRUE;  // keep the socket for another plug
}

gboolean quit(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "xembed_socket: no display\n");
        return 1;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* socket = gtk_socket_new();
    gtk_widget_set_size_request(socket, 200, 100);
    gtk_container_add(GTK_CONTAINER(window), socket);
    g_signal_connect(socket, "plug-added", G_CALLBACK(onAdded), nullptr);
    g_signal_connect(socket, "plug-removed", G_CALLBACK(onRemoved), nullptr);
    gtk_widget_show_all(window);
    gtk_widget_realize(socket);
    std::printf("socket %lu\n", static_cast<unsigned long>(gtk_socket_get_id(GTK_SOCKET(socket))));
    std::fflush(stdout);
    g_timeout_add_seconds(60, &quit, nullptr);
    gtk_main();
    return 0;
}
