// Questions over the top of a web view with up to three answers, one at a time. They leave the page
// usable below them, so that nothing the page does waits for an answer.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/owners.h"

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
  GtkWidget* widget() const { return holder_.get(); }

  // Shows `question` once those asked before it are answered or withdrawn, so that every asker hears
  // its own answer. An underscore in an answer marks its access key (Alt with the letter that follows,
  // even while the page has the keyboard); it is not shown. Returns the question's number, for
  // withdrawing it.
  unsigned Ask(const std::string& question, const std::vector<std::string>& answers, Answered answered);
  // Takes `question` away unanswered if it is still shown or waiting.
  void Withdraw(unsigned question);

 private:
  static void OnResponse(GtkInfoBar* bar, gint response, gpointer self);
  static gboolean OnFocus(GtkWidget* holder, GtkDirectionType direction, gpointer self);

  struct Question {
    unsigned number;
    std::string text;
    std::vector<std::string> answers;
    Answered answered;
  };

  void ShowNext();
  void Remove();

  platform::Ref<GtkWidget> holder_;
  GtkWidget* content_;

  GtkWidget* bar_ = nullptr;
  Answered answered_;
  unsigned shown_ = 0;  // the question shown, 0 when none
  std::deque<Question> waiting_;
  unsigned last_ = 0;  // the last number given
};

}  // namespace webkit_runtime
