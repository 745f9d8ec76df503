#include "gtk_services.hpp"

#include <gtk/gtk.h>

#include <cctype>

#include "core/bridge/export_file.hpp"

namespace tmr {

UserFolders GtkServices::userFolders() {
  UserFolders folders;
  if (const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS)) {
    folders.documents = documents;
  }
  if (const char* home = g_get_home_dir()) folders.home = home;
  if (const char* data = g_get_user_data_dir()) folders.localAppData = data;
  std::error_code ec;
  folders.executable = fs::read_symlink("/proc/self/exe", ec);
  return folders;
}

unsigned GtkServices::dpi() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return 96;
  gint xftDpi = -1;  // 1024 × dots per inch, -1 when unset
  g_object_get(settings, "gtk-xft-dpi", &xftDpi, nullptr);
  if (xftDpi <= 0) return 96;
  return static_cast<unsigned>(xftDpi / 1024);
}

void GtkServices::messageBox(std::string_view text) {
  std::string message(text);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "タマリノ");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

GtkFileFilter* newFileFilter(const FileFilter& filter) {
  GtkFileFilter* result = gtk_file_filter_new();
  gtk_file_filter_set_name(result, filter.name.c_str());
  // "*.*" is the desktop's "any file", which on Linux includes names without a dot.
  if (filter.pattern == "*.*") {
    gtk_file_filter_add_pattern(result, "*");
    return result;
  }
  // The desktop's filters match without regard to letter case, GTK's globs with it: each letter
  // becomes a bracket of both cases, so "*.csv" also lists DATA.CSV.
  std::string pattern;
  for (char c : filter.pattern) {
    if (std::isalpha(static_cast<unsigned char>(c))) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  gtk_file_filter_add_pattern(result, pattern.c_str());
  return result;
}

namespace {

struct DialogRun {
  SaveDialogRequest request;
  std::function<void(std::optional<fs::path>)> done;
};

void showSaveDialog(std::unique_ptr<DialogRun> run);

// The chooser confirms replacing the name the user typed; a name that only got its extension here
// is confirmed here, and a "no" opens the dialog again.
bool mayReplace(GtkWindow* owner, const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  GtkWidget* ask = gtk_message_dialog_new(
      owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "「%s」は既にあります。置き換えますか？",
      path.filename().c_str());
  gtk_window_set_title(GTK_WINDOW(ask), "タマリノ");
  gint answer = gtk_dialog_run(GTK_DIALOG(ask));
  gtk_widget_destroy(ask);
  return answer == GTK_RESPONSE_YES;
}

void onDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRun> run(static_cast<DialogRun*>(data));
  std::optional<fs::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = fs::path(file);
      g_free(file);
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  if (chosen) {
    fs::path withExtension = withDefaultExtension(*chosen, run->request.defaultExtension);
    if (withExtension != *chosen && !mayReplace(GTK_WINDOW(run->request.owner), withExtension)) {
      run->request.folder = withExtension.parent_path();
      run->request.suggestedName = withExtension.filename().string();
      showSaveDialog(std::move(run));
      return;
    }
    chosen = std::move(withExtension);
  }
  run->done(std::move(chosen));
}

void showSaveDialog(std::unique_ptr<DialogRun> run) {
  const SaveDialogRequest& request = run->request;
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), GTK_WINDOW(request.owner),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(fileChooser, TRUE);
  gtk_file_chooser_set_current_folder(fileChooser, request.folder.c_str());
  gtk_file_chooser_set_current_name(fileChooser, request.suggestedName.c_str());
  bool first = true;
  for (const FileFilter& each : request.filters) {
    GtkFileFilter* filter = newFileFilter(each);
    gtk_file_chooser_add_filter(fileChooser, filter);  // takes the floating reference
    if (first) gtk_file_chooser_set_filter(fileChooser, filter);
    first = false;
  }
  g_signal_connect(chooser, "response", G_CALLBACK(onDialogResponse), run.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void GtkServices::saveDialog(const SaveDialogRequest& request,
                             std::function<void(std::optional<fs::path>)> done) {
  showSaveDialog(std::make_unique<DialogRun>(DialogRun{request, std::move(done)}));
}

namespace {

struct OpenRun {
  std::function<void(std::vector<fs::path>)> done;
};

void onOpenResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenRun> run(static_cast<OpenRun*>(data));
  std::vector<fs::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item; item = item->next) {
      chosen.emplace_back(static_cast<char*>(item->data));
    }
    g_slist_free_full(files, g_free);
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  run->done(std::move(chosen));
}

}  // namespace

void GtkServices::openDialog(const OpenDialogRequest& request,
                             std::function<void(std::vector<fs::path>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(request.title.c_str(), GTK_WINDOW(request.owner),
                                  GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  GtkFileChooser* fileChooser = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(fileChooser, TRUE);
  gtk_file_chooser_set_local_only(fileChooser, TRUE);
  // Receipts and statements usually arrive in the downloads folder.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
    gtk_file_chooser_set_current_folder(fileChooser, downloads);
  }
  g_signal_connect(chooser, "response", G_CALLBACK(onOpenResponse), new OpenRun{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

namespace {

struct FolderRun {
  std::function<void(std::optional<fs::path>)> done;
};

void onFolderResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<FolderRun> run(static_cast<FolderRun*>(data));
  std::optional<fs::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = fs::path(folder);
      g_free(folder);
    }
  }
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  run->done(std::move(chosen));
}

}  // namespace

void GtkServices::folderDialog(const FolderDialogRequest& request,
                               std::function<void(std::optional<fs::path>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      request.title.c_str(), GTK_WINDOW(request.owner), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
      request.acceptLabel.empty() ? nullptr : request.acceptLabel.c_str(), nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
  if (!request.folder.empty()) {
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.folder.c_str());
  }
  g_signal_connect(chooser, "response", G_CALLBACK(onFolderResponse),
                   new FolderRun{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkServices::launch(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr);
}

void GtkServices::openUri(std::string_view uri) {
  std::string address(uri);
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, nullptr)) {
    // No handler registered with GIO: the desktop's opener, started without a shell.
    launch({"xdg-open", address});
  }
}

void GtkServices::openFolder(const fs::path& folder) { openFile(folder); }

void GtkServices::openFile(const fs::path& file) {
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (uri) openUri(uri);
  g_free(uri);
}

namespace {

struct RevealRun {
  GtkServices* services;
  fs::path file;
};

void onShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealRun> run(static_cast<RevealRun*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  g_error_free(error);
  run->services->openFolder(run->file.parent_path());
}

}  // namespace

void GtkServices::showItem(const fs::path& file) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (!bus || !uri) {
    g_free(uri);
    if (bus) g_object_unref(bus);
    openFolder(file.parent_path());
    return;
  }
  const char* uris[] = {uri, nullptr};
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                         nullptr, onShowItemsDone, new RevealRun{this, file});
  g_free(uri);
  g_object_unref(bus);
}

}  // namespace tmr
