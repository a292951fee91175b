// Notices through the desktop's notification service (org.freedesktop.Notifications on the session bus),
// with actions the user may choose on them. Without a session bus or a service, nothing is shown and one
// line says so on standard error; nothing else fails. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace webkit_runtime {

struct NoticeAction {
  std::string label;
  std::function<void()> run;
};

// `body` is plain text: it is escaped here, as the service may read it as markup.
void ShowNotice(const std::string& summary, const std::string& body, std::vector<NoticeAction> actions = {});

}  // namespace webkit_runtime
