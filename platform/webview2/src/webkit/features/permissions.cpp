#include "permissions.h"

#include <glib/gstdio.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "desktop_notices.h"
#include "passwords.h"

namespace webkit_runtime {
namespace {

constexpr char kFileName[] = "permissions";
constexpr char kFileHeader[] = "quenlore-permissions 1";
// Far above what a user answers; a bigger file is not ours.
constexpr gsize kMaxFileBytes = 1 << 20;
constexpr char kAllow[] = "autoriser";
constexpr char kDeny[] = "refuser";

enum Answer : std::size_t { kAllowAnswer, kDenyAnswer };

using SecurityOrigin = platform::Owned<WebKitSecurityOrigin, webkit_security_origin_unref>;
using SecurityOrigins = platform::List<WebKitSecurityOrigin, webkit_security_origin_unref>;

struct Named {
  Permission permission;
  const char* name;
  const char* wish;  // what the site wishes to do, after its host
};

constexpr Named kPermissions[] = {
    {Permission::kGeolocation, "geolocation", "souhaite connaître votre position."},
    {Permission::kNotifications, "notifications", "souhaite vous envoyer des notifications."},
    {Permission::kCamera, "camera", "souhaite utiliser votre caméra."},
    {Permission::kMicrophone, "microphone", "souhaite utiliser votre micro."},
    {Permission::kClipboardRead, "clipboard-read", "souhaite lire le presse-papiers."},
};

const Named& Describe(Permission permission) {
  return *std::find_if(std::begin(kPermissions), std::end(kPermissions),
                       [&](const Named& named) { return named.permission == permission; });
}

std::optional<Permission> PermissionNamed(std::string_view name) {
  for (const Named& named : kPermissions) {
    if (name == named.name) return named.permission;
  }
  return std::nullopt;
}

// Origins as WebKit writes them: no white space or control characters, which also keeps the file's
// fields apart.
bool IsOrigin(std::string_view origin) {
  if (origin.find("://") == std::string_view::npos) return false;
  return std::none_of(origin.begin(), origin.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// The answers in `text`, or none when any line is damaged: part of a damaged file is not trusted.
std::map<std::pair<std::string, Permission>, bool> Parse(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kFileHeader) return {};
  std::map<std::pair<std::string, Permission>, bool> answers;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string origin, name, verdict, extra;
    if (!(fields >> origin >> name >> verdict) || (fields >> extra)) return {};
    const std::optional<Permission> permission = PermissionNamed(name);
    if (!IsOrigin(origin) || !permission || (verdict != kAllow && verdict != kDeny)) return {};
    answers[{origin, *permission}] = verdict == kAllow;
  }
  return answers;
}

std::string Question(const std::string& origin, const std::vector<Permission>& permissions) {
  const bool camera = std::count(permissions.begin(), permissions.end(), Permission::kCamera) != 0;
  const bool microphone = std::count(permissions.begin(), permissions.end(), Permission::kMicrophone) != 0;
  const std::string wish =
      camera && microphone ? "souhaite utiliser votre caméra et votre micro." : Describe(permissions.front()).wish;
  return HostOf(origin) + " " + wish;
}

// What the request asks for; empty for what no site of ours is given (a screen, media keys...).
std::vector<Permission> PermissionsOf(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {Permission::kGeolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {Permission::kNotifications};
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return {Permission::kClipboardRead};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) return {};
    std::vector<Permission> permissions;
    if (webkit_user_media_permission_is_for_video_device(media)) permissions.push_back(Permission::kCamera);
    if (webkit_user_media_permission_is_for_audio_device(media)) permissions.push_back(Permission::kMicrophone);
    return permissions;
  }
  return {};
}

// Allowed when every part is, refused when any part is; unknown otherwise.
std::optional<bool> Known(const PermissionStore& store, const std::string& origin,
                          const std::vector<Permission>& permissions) {
  bool all_allowed = true;
  for (const Permission permission : permissions) {
    const std::optional<bool> allowed = store.Allowed(origin, permission);
    if (allowed == false) return false;
    all_allowed = all_allowed && allowed == true;
  }
  if (all_allowed) return true;
  return std::nullopt;
}

void Settle(WebKitPermissionRequest* request, bool allowed) {
  if (allowed) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

std::string TopOrigin(WebKitWebView* view) { return OriginOf(webkit_web_view_get_uri(view)); }

}  // namespace

std::string OriginOf(const char* uri) {
  if (uri == nullptr) return {};
  const SecurityOrigin origin(webkit_security_origin_new_for_uri(uri));
  const platform::GText text(origin ? webkit_security_origin_to_string(origin.get()) : nullptr);
  const std::string result = text ? text.get() : "";
  return IsOrigin(result) ? result : std::string();
}

PermissionStore::PermissionStore(WebKitWebContext* context) : context_(platform::Retain(context)) {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(context_.get());
  const gchar* folder = webkit_website_data_manager_is_ephemeral(manager)
                            ? nullptr
                            : webkit_website_data_manager_get_base_data_directory(manager);
  if (folder != nullptr) {
    file_ = platform::GText(g_build_filename(folder, kFileName, nullptr)).get();
    gchar* contents = nullptr;
    gsize length = 0;
    const bool read = g_file_get_contents(file_.c_str(), &contents, &length, nullptr);
    const platform::GText text(contents);
    if (read && length <= kMaxFileBytes) answers_ = Parse(std::string(text.get(), length));
  }
  g_signal_connect(context_.get(), "initialize-notification-permissions", G_CALLBACK(OnInitializeNotifications), this);
}

PermissionStore::~PermissionStore() {
  // Disconnect handlers so that nothing reaches this object once it is gone.
  g_signal_handlers_disconnect_by_data(context_.get(), this);
}

std::optional<bool> PermissionStore::Allowed(const std::string& origin, Permission permission) const {
  const auto found = answers_.find({origin, permission});
  if (found == answers_.end()) return std::nullopt;
  return found->second;
}

void PermissionStore::Remember(const std::string& origin, Permission permission, bool allowed) {
  if (!IsOrigin(origin)) return;
  answers_[{origin, permission}] = allowed;
  Save();
  if (permission == Permission::kNotifications) TellNotifications();
}

void PermissionStore::OnInitializeNotifications(WebKitWebContext*, gpointer self) {
  static_cast<PermissionStore*>(self)->TellNotifications();
}

// Pages read whether they may notify without asking; new web processes learn it from this.
void PermissionStore::TellNotifications() const {
  SecurityOrigins allowed;
  SecurityOrigins denied;
  for (const auto& [key, is_allowed] : answers_) {
    if (key.second != Permission::kNotifications) continue;
    SecurityOrigin origin(webkit_security_origin_new_for_uri(key.first.c_str()));
    if (!origin) continue;
    SecurityOrigins& list = is_allowed ? allowed : denied;
    list.reset(g_list_prepend(list.release(), origin.release()));
  }
  webkit_web_context_initialize_notification_permissions(context_.get(), allowed.get(), denied.get());
}

// Written whole into a new file that then takes the old one's place, so that a crash leaves one or the
// other; the answers are the user's alone.
void PermissionStore::Save() const {
  if (file_.empty()) return;
  std::string text = std::string(kFileHeader) + "\n";
  for (const auto& [key, allowed] : answers_) {
    text += key.first + " " + Describe(key.second).name + " " + (allowed ? kAllow : kDeny) + "\n";
  }
  GError* error = nullptr;
  if (!g_file_set_contents_full(file_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    const platform::Error failure(error);
    std::fprintf(stderr, "webview-runtime: %s cannot be written (%s); the answer is kept for this session only\n",
                 file_.c_str(), failure->message);
  }
}

PermissionPrompts::PermissionPrompts(WebKitWebView* view, PromptBar& bar, std::shared_ptr<PermissionStore> store)
    : view_(view), bar_(bar), store_(std::move(store)) {
  g_signal_connect(view_, "permission-request", G_CALLBACK(OnRequest), this);
  g_signal_connect(view_, "query-permission-state", G_CALLBACK(OnQuery), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(OnNotification), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

PermissionPrompts::~PermissionPrompts() {
  // Disconnect handlers so that nothing reaches this object once it is gone.
  g_signal_handlers_disconnect_by_data(view_, this);
  RefuseWaiting();
}

// Only the top-level page's own origin is ever asked about, by its host. WebKit does not say which
// frame asks; frames of other origins are stopped by WebKit's permissions policy before they get here
// (see the tests), and whatever comes is taken as the top-level page's.
gboolean PermissionPrompts::OnRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto& self = *static_cast<PermissionPrompts*>(data);
  const std::string origin = TopOrigin(self.view_);
  std::vector<Permission> permissions = PermissionsOf(request);
  if (origin.empty() || permissions.empty()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  if (const std::optional<bool> known = Known(*self.store_, origin, permissions)) {
    Settle(request, *known);
    return TRUE;
  }
  self.Ask(request, origin, std::move(permissions));
  return TRUE;
}

// The page's permission queries tell what the user answered; a frame of another origin is never given
// anything.
gboolean PermissionPrompts::OnQuery(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto& self = *static_cast<PermissionPrompts*>(data);
  const std::optional<Permission> permission = PermissionNamed(webkit_permission_state_query_get_name(query));
  if (!permission) return FALSE;
  const platform::GText asker(
      webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
  const std::string origin = TopOrigin(self.view_);
  const bool own = asker && !origin.empty() && origin == asker.get();
  const std::optional<bool> allowed = own ? self.store_->Allowed(origin, *permission) : false;
  webkit_permission_state_query_finish(query, !allowed   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *allowed ? WEBKIT_PERMISSION_STATE_GRANTED
                                                         : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

// WebKit shows only what the asking origin may show; the desktop shows it, and nothing of WebKit's own.
gboolean PermissionPrompts::OnNotification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
  auto& self = *static_cast<PermissionPrompts*>(data);
  if (self.store_->Allowed(TopOrigin(self.view_), Permission::kNotifications) == true) {
    const gchar* title = webkit_notification_get_title(notification);
    const gchar* body = webkit_notification_get_body(notification);
    ShowNotice(title != nullptr ? title : "", body != nullptr ? body : "");
  }
  return TRUE;
}

// The document that asked is gone once another one is committed.
void PermissionPrompts::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PermissionPrompts*>(data)->RefuseWaiting();
}

void PermissionPrompts::Ask(WebKitPermissionRequest* request, const std::string& origin,
                            std::vector<Permission> permissions) {
  const std::string question = Question(origin, permissions);
  waiting_.push_back(Waiting{platform::Retain(request), origin, std::move(permissions), 0});
  waiting_.back().question = bar_.Ask(question, {"_Autoriser", "_Refuser"}, [this, request](std::size_t answer) {
    Answered(request, answer == kAllowAnswer);
  });
}

void PermissionPrompts::Answered(WebKitPermissionRequest* request, bool allowed) {
  const auto found =
      std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) { return w.request.get() == request; });
  if (found == waiting_.end()) return;
  const Waiting answered = std::move(*found);
  waiting_.erase(found);
  for (const Permission permission : answered.permissions) store_->Remember(answered.origin, permission, allowed);
  Settle(answered.request.get(), allowed);
  AnswerKnown();
}

void PermissionPrompts::AnswerKnown() {
  for (auto at = waiting_.begin(); at != waiting_.end();) {
    const std::optional<bool> known = Known(*store_, at->origin, at->permissions);
    if (!known) {
      ++at;
      continue;
    }
    const Waiting answered = std::move(*at);
    at = waiting_.erase(at);
    bar_.Withdraw(answered.question);
    Settle(answered.request.get(), *known);
  }
}

void PermissionPrompts::RefuseWaiting() {
  for (const Waiting& waiting : std::exchange(waiting_, {})) {
    bar_.Withdraw(waiting.question);
    webkit_permission_request_deny(waiting.request.get());
  }
}

}  // namespace webkit_runtime
