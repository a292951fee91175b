// A fake of the desktop's notification service, owning its name on the session bus of this process: it
// records each notice it is asked to show and chooses actions on them as a user would. Its calls are
// answered from the thread's GLib main context, which the test runs.
#pragma once

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

class FakeNotificationService {
 public:
  struct Notice {
    guint32 id = 0;
    std::string application;
    std::string summary;
    std::string body;
    std::vector<std::pair<std::string, std::string>> actions;  // key, label
  };

  FakeNotificationService();
  ~FakeNotificationService();
  FakeNotificationService(const FakeNotificationService&) = delete;
  FakeNotificationService& operator=(const FakeNotificationService&) = delete;

  // Whether it owns the service's name.
  bool ready() const { return registration_ != 0; }
  const std::vector<Notice>& notices() const { return notices_; }
  // The user chooses `key` on notice `id`, as the service reports it.
  void Choose(guint32 id, const std::string& key);

 private:
  static void OnCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);

  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  std::vector<Notice> notices_;
};

}  // namespace test_support
