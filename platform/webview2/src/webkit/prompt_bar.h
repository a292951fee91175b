// A question over the top of a web view with up to three answers. It leaves the page usable below it,
// so that nothing the page does waits for the answer.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace webkit_runtime {

class PromptBar {
 public:
  static constexpr std::size_t kMaxAnswers = 3;
  // Gets the position of the answer chosen.
  using Answered = std::function<void(std::size_t answer)>;

  // `content` is shown under the bar and is given the keyboard focus when the holder gets it.
  explicit PromptBar(GtkWidget* content);
  ~PromptBar();
  PromptBar(const PromptBar&) = delete;
  PromptBar& operator=(const PromptBar&) = delete;

  // The content with the bar over it, for the window.
  GtkWidget* widget() const { return holder_; }

  // Shows `question`, replacing any question shown: the earlier one is never answered. An underscore in
  // an answer marks its access key (Alt with the letter that follows, even while the page has the
  // keyboard); it is not shown. Returns the question's number, for withdrawing it.
  unsigned Ask(const std::string& question, const std::vector<std::string>& answers, Answered answered);
  // Takes `question` away unanswered if it is still shown.
  void Withdraw(unsigned question);

 private:
  static void OnResponse(GtkInfoBar* bar, gint response, gpointer self);
  static gboolean OnFocus(GtkWidget* holder, GtkDirectionType direction, gpointer self);

  GtkWidget* holder_;  // our reference
  GtkWidget* content_;
  void Remove();

  GtkWidget* bar_ = nullptr;
  Answered answered_;
  unsigned question_ = 0;  // the one shown, or the last one shown
};

}  // namespace webkit_runtime
