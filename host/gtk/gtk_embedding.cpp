#include "gtk_embedding.hpp"

#include <webkit2/webkit2.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tmr {

namespace {

// Added first at every document creation: keeps the native handler before the bridge script
// replaces window.webkit, and hands each text to it unchanged.
std::string bindingScript(const std::string& name) {
  return "(function () {\n"
         "  var handler = window.webkit.messageHandlers." +
         name +
         ";\n"
         "  var postMessage = handler.postMessage.bind(handler);\n"
         "  window." +
         name +
         " = function (text) { postMessage(String(text)); };\n"
         "})();\n";
}

// The message goes in as an argument value, not as script text: the function body is fixed.
void deliver(WebKitWebView* web, const std::string& message) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // A GVariant string must be UTF-8; a file name that is not would otherwise lose the message.
  gchar* text = g_utf8_make_valid(message.data(), static_cast<gssize>(message.size()));
  g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_take_string(text));
  static constexpr char kBody[] =
      "window.dispatchEvent(new MessageEvent('tmr-message', { data: message }));";
  webkit_web_view_call_async_javascript_function(web, kBody, -1, g_variant_builder_end(&arguments),
                                                 nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The local file a file: address names, or empty text for any other address.
std::string fileOf(const char* uri) {
  std::string text = uri ? uri : "";
  std::size_t hash = text.find('#');
  if (hash != std::string::npos) text.resize(hash);
  char* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
  std::string file = path ? path : "";
  g_free(path);
  return file;
}

class GtkView final : public View {
 public:
  GtkView(GtkApplication* app, const WindowOptions& options,
          const std::vector<std::string_view>& iconPngs)
      : pageFile_(fileOf(options.pageUrl.c_str())) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), options.width, options.height);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    setIcons(iconPngs);

    std::string data = (options.profileFolder / "data").string();
    std::string cache = (options.profileFolder / "cache").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    content_ = webkit_user_content_manager_new();
    GtkWidget* web = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "user-content-manager", content_, nullptr));
    g_object_unref(context);
    if (!web) return;
    web_ = WEBKIT_WEB_VIEW(web);

    WebKitSettings* settings = webkit_web_view_get_settings(web_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    g_signal_connect(web_, "context-menu", G_CALLBACK(+[]() -> gboolean { return TRUE; }), nullptr);
    g_signal_connect(web_, "decide-policy", G_CALLBACK(&GtkView::onDecidePolicy), this);
    g_signal_connect(web_, "load-changed", G_CALLBACK(&GtkView::onLoadChanged), this);
    g_signal_connect(web_, "permission-request", G_CALLBACK(&GtkView::onPermission), this);
    g_signal_connect(web_, "web-process-terminated", G_CALLBACK(&GtkView::onWebProcessGone), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(&GtkView::onActive), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkView::onKeyPress), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkView*>(self)->onDestroyed();
                     }),
                     this);
    if (app) {
      activateHandler_ = g_signal_connect(app, "activate", G_CALLBACK(&GtkView::onActivate), this);
      app_ = GTK_APPLICATION(g_object_ref(app));
    }

    gtk_container_add(GTK_CONTAINER(window_), web);
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(web);
  }

  ~GtkView() override {
    destroy();
    if (app_) {
      g_signal_handler_disconnect(app_, activateHandler_);
      g_object_unref(app_);
    }
    std::lock_guard lock(mutex_);
    if (wake_) g_source_remove(wake_);
    if (content_) g_object_unref(content_);
  }

  bool ready() const { return web_ != nullptr; }

  void setMinimumSize(int width, int height) override {
    if (!window_) return;
    GdkGeometry hints{};
    hints.min_width = width;
    hints.min_height = height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }

  void bind(std::string name, std::function<void(std::string_view)> handler) override {
    bindingName_ = name;
    handler_ = std::move(handler);
    std::string signal = "script-message-received::" + name;
    g_signal_connect(content_, signal.c_str(), G_CALLBACK(&GtkView::onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
    installScripts();
  }

  // The scripts only matter when a document starts, so they reach WebKit when a load of the page
  // is allowed: handing it the whole saved document at every save cost both processes more than
  // the save itself.
  void setDocumentScripts(std::vector<std::string> scripts) override {
    documentScripts_ = std::move(scripts);
    scriptsStale_ = true;
  }

  void navigate(std::string url) override {
    if (!web_) return;
    if (scriptsStale_) installScripts();
    webkit_web_view_load_uri(web_, url.c_str());
  }

  void run() override {
    if (window_) gtk_main();
  }

  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (wake_ == 0) {
      // One wake-up drains the queue oldest first, so tasks keep their posting order; an idle
      // source always runs later, never inside the caller's event.
      wake_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkView::drainTasks, this, nullptr);
    }
  }

  void send(std::string message) override {
    if (!web_) return;
    if (!committed_) {
      pending_.push_back(std::move(message));
      return;
    }
    deliver(web_, message);
  }

  void* windowHandle() override { return window_; }

  void destroy() override {
    if (window_) gtk_widget_destroy(window_);
  }

 private:
  void setIcons(const std::vector<std::string_view>& pngs) {
    GList* icons = nullptr;
    for (std::string_view png : pngs) {
      GInputStream* stream = g_memory_input_stream_new_from_data(png.data(), png.size(), nullptr);
      if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
        icons = g_list_append(icons, pixbuf);
      }
      g_object_unref(stream);
    }
    gtk_window_set_icon_list(GTK_WINDOW(window_), icons);
    g_list_free_full(icons, g_object_unref);
  }

  void installScripts() {
    scriptsStale_ = false;
    webkit_user_content_manager_remove_all_scripts(content_);
    auto add = [this](const std::string& source) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_, script);
      webkit_user_script_unref(script);
    };
    if (!bindingName_.empty()) add(bindingScript(bindingName_));
    for (const std::string& script : documentScripts_) {
      if (!script.empty()) add(script);
    }
  }

  static gboolean drainTasks(gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(self->mutex_);
        if (self->tasks_.empty()) {
          self->wake_ = 0;
          return G_SOURCE_REMOVE;
        }
        task = std::move(self->tasks_.front());
        self->tasks_.pop_front();
      }
      task();
    }
  }

  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    if (text && self->handler_) self->handler_(text);
    g_free(text);
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      std::string file = fileOf(webkit_uri_request_get_uri(request));
      if (file.empty() || file != self->pageFile_) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // Ahead of the decision's answer, so the new document starts with the last saved text.
      if (self->scriptsStale_) self->installScripts();
    }
    return FALSE;
  }

  static void onLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->committed_ = false;
    if (event != WEBKIT_LOAD_COMMITTED) return;
    self->committed_ = true;
    std::deque<std::string> pending;
    pending.swap(self->pending_);
    for (const std::string& message : pending) deliver(web, message);
  }

  // Reading the clipboard is allowed without asking; every other request keeps WebKit's default.
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
    return FALSE;
  }

  static void onActive(GObject* window, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (gtk_window_is_active(GTK_WINDOW(window)) && self->web_) {
      gtk_widget_grab_focus(GTK_WIDGET(self->web_));
    }
  }

  // A crashed or killed web process would leave the window blank: load the page again, which gets
  // the last saved document. A second loss within a short time is left to the user (F5), so a page
  // that brings its process down at once cannot loop.
  static void onWebProcessGone(WebKitWebView* web, WebKitWebProcessTerminationReason reason,
                               gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const gint64 now = g_get_monotonic_time();
    constexpr gint64 kQuiet = 10 * G_USEC_PER_SEC;
    if (self->lastRecovery_ != 0 && now - self->lastRecovery_ < kQuiet) return;
    self->lastRecovery_ = now;
    webkit_web_view_reload(web);
  }

  // F5 and Ctrl+R reload the page as in a browser; the reload gets the last saved document.
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    const bool control =
        (event->state & gtk_accelerator_get_default_mod_mask()) == GDK_CONTROL_MASK;
    const bool reload = event->keyval == GDK_KEY_F5 ||
                        (control && (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R));
    if (!reload || !self->web_) return FALSE;
    webkit_web_view_reload(self->web_);
    return TRUE;
  }

  static void onActivate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkView*>(data);
    if (self->window_) gtk_window_present(GTK_WINDOW(self->window_));
  }

  void onDestroyed() {
    web_ = nullptr;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  std::string pageFile_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* web_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkApplication* app_ = nullptr;
  gulong activateHandler_ = 0;
  guint wake_ = 0;
  std::string bindingName_;
  std::vector<std::string> documentScripts_;
  std::function<void(std::string_view)> handler_;
  bool committed_ = false;
  bool scriptsStale_ = false;
  gint64 lastRecovery_ = 0;
  std::deque<std::string> pending_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace

GtkEmbedding::GtkEmbedding(GtkApplication* app, std::vector<std::string_view> iconPngs)
    : app_(app), iconPngs_(std::move(iconPngs)) {}

std::unique_ptr<View> GtkEmbedding::create(const WindowOptions& options) {
  auto view = std::make_unique<GtkView>(app_, options, iconPngs_);
  if (!view->ready()) return nullptr;
  return view;
}

}  // namespace tmr
