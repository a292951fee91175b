// What the sites may use of the machine (position, notifications, camera, microphone, the clipboard):
// the top-level page asks the user once, over the page, and the answer is kept per origin and permission
// in a file beside WebKit's own data, for every view of the environment and later sessions.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/owners.h"
#include "prompt_bar.h"

namespace webkit_runtime {

// By the names the page's permission queries use.
enum class Permission { kGeolocation, kNotifications, kCamera, kMicrophone, kClipboardRead };

// The answers given, shared by the views of one web context. Main thread only.
class PermissionStore {
 public:
  // Reads what `context` kept in its data folder; an ephemeral context keeps answers for the session only.
  explicit PermissionStore(WebKitWebContext* context);
  ~PermissionStore();
  PermissionStore(const PermissionStore&) = delete;
  PermissionStore& operator=(const PermissionStore&) = delete;

  // The file, or empty when nothing is kept on disk.
  const std::string& file() const { return file_; }
  std::optional<bool> Allowed(const std::string& origin, Permission permission) const;
  // Kept at once; a file that cannot be written leaves the answer for this session only.
  void Remember(const std::string& origin, Permission permission, bool allowed);

 private:
  static void OnInitializeNotifications(WebKitWebContext* context, gpointer self);
  void TellNotifications() const;
  void Save() const;

  platform::Ref<WebKitWebContext> context_;
  std::string file_;
  std::map<std::pair<std::string, Permission>, bool> answers_;
};

// The origin ("scheme://host[:port]") of `uri`, empty for addresses without one (about:blank, data:).
std::string OriginOf(const char* uri);

// The requests of one view: asked on `bar` for its top-level page, answered from and into `store`, and
// the site's notifications handed to the desktop. Requests still waiting are refused when the page goes
// and when this goes.
class PermissionPrompts {
 public:
  PermissionPrompts(WebKitWebView* view, PromptBar& bar, std::shared_ptr<PermissionStore> store);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

 private:
  struct Waiting {
    platform::Ref<WebKitPermissionRequest> request;
    std::string origin;
    std::vector<Permission> permissions;
    unsigned question;
  };

  static gboolean OnRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  static gboolean OnQuery(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);
  static gboolean OnNotification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void Ask(WebKitPermissionRequest* request, const std::string& origin, std::vector<Permission> permissions);
  void Answered(WebKitPermissionRequest* request, bool allowed);
  // Answers the waiting requests that the store now answers.
  void AnswerKnown();
  // Refuses every waiting request and takes its question away.
  void RefuseWaiting();

  WebKitWebView* view_;
  PromptBar& bar_;
  std::shared_ptr<PermissionStore> store_;
  std::vector<Waiting> waiting_;
};

}  // namespace webkit_runtime
