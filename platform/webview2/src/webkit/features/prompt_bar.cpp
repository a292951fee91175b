#include "prompt_bar.h"

#include <utility>

namespace webkit_runtime {

PromptBar::PromptBar(GtkWidget* content)
    : holder_(GTK_WIDGET(g_object_ref_sink(gtk_overlay_new()))), content_(content) {
  gtk_container_add(GTK_CONTAINER(holder_.get()), content_);
  g_signal_connect(holder_.get(), "focus", G_CALLBACK(OnFocus), this);
  gtk_widget_show(holder_.get());
}

PromptBar::~PromptBar() {
  // Disconnect handlers so that nothing reaches this object once it is gone.
  waiting_.clear();
  Remove();
  g_signal_handlers_disconnect_by_data(holder_.get(), this);
}

unsigned PromptBar::Ask(const std::string& question, const std::vector<std::string>& answers, Answered answered) {
  waiting_.push_back(Question{++last_, question, answers, std::move(answered)});
  if (bar_ == nullptr) ShowNext();
  return last_;
}

void PromptBar::Withdraw(unsigned question) {
  if (question != 0 && question == shown_) {
    Remove();
    ShowNext();
    return;
  }
  std::erase_if(waiting_, [&](const Question& waiting) { return waiting.number == question; });
}

void PromptBar::ShowNext() {
  if (waiting_.empty()) return;
  Question question = std::move(waiting_.front());
  waiting_.pop_front();
  bar_ = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar_), GTK_MESSAGE_QUESTION);
  GtkWidget* label = gtk_label_new(question.text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar_))), label);
  for (std::size_t i = 0; i < question.answers.size() && i < kMaxAnswers; ++i) {
    GtkWidget* button = gtk_info_bar_add_button(GTK_INFO_BAR(bar_), question.answers[i].c_str(), static_cast<gint>(i));
    gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
  }
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_halign(bar_, GTK_ALIGN_FILL);
  g_signal_connect(bar_, "response", G_CALLBACK(OnResponse), this);
  answered_ = std::move(question.answered);
  shown_ = question.number;
  gtk_overlay_add_overlay(GTK_OVERLAY(holder_.get()), bar_);
  gtk_widget_show_all(bar_);
}

void PromptBar::Remove() {
  answered_ = nullptr;
  shown_ = 0;
  if (bar_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(bar_, this);
  gtk_widget_destroy(std::exchange(bar_, nullptr));
}

void PromptBar::OnResponse(GtkInfoBar*, gint response, gpointer data) {
  auto* self = static_cast<PromptBar*>(data);
  Answered answered = std::move(self->answered_);
  self->Remove();
  // Escape and the like answer nothing.
  if (response >= 0 && answered) answered(static_cast<std::size_t>(response));
  // The answer may have asked or withdrawn questions meanwhile.
  if (self->bar_ == nullptr) self->ShowNext();
}

// The holder itself takes no focus: focus given to it goes to the page, as it did before there was a
// holder, unless it moves between the bar's own buttons.
gboolean PromptBar::OnFocus(GtkWidget* holder, GtkDirectionType, gpointer data) {
  auto* self = static_cast<PromptBar*>(data);
  if (gtk_container_get_focus_child(GTK_CONTAINER(holder)) != nullptr) return FALSE;
  gtk_widget_grab_focus(self->content_);
  return TRUE;
}

}  // namespace webkit_runtime
