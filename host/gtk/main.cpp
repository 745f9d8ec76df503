// The executable: one running copy per user, then the host's start-up on GTK and WebKitGTK.
#include <gtk/gtk.h>

#include <cstdio>

#include "core/startup/startup.hpp"
#include "embedded.hpp"
#include "gtk/gtk_embedding.hpp"
#include "gtk/gtk_services.hpp"

int main() {
  g_set_prgname("tamarino");  // the window class the desktop entry names
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("tamarino: cannot open a display; the window needs a graphical session\n", stderr);
    return 1;
  }
  g_set_application_name("タマリノ");

  // A second start hands the activation to the running copy, which brings its window to the
  // front, so two copies never write the same files.
  GtkApplication* app = gtk_application_new("jp.tamarino.Tamarino", G_APPLICATION_DEFAULT_FLAGS);
  GApplication* application = G_APPLICATION(app);
  if (g_application_register(application, nullptr, nullptr) &&
      g_application_get_is_remote(application)) {
    g_application_activate(application);
    // The activation is only queued on the bus connection; returning now would drop it.
    if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    }
    return 0;
  }

  namespace embedded = tmr::embedded;
  tmr::GtkServices services;
  tmr::GtkEmbedding embedding(app, {embedded::icon16(), embedded::icon32(), embedded::icon48(),
                                    embedded::icon64(), embedded::icon256()});
  // The application object stays until the process ends: disposing a registered one only warns.
  return tmr::runHost(embedding, services, {embedded::page(), embedded::bridgeBody()},
                      tmr::localNow);
}
