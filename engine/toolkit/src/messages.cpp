/*
 * Shows one short message at a time over a child and takes it away after a set time. Descendants
 * reach the host through MessagesOf; Show stores the text and starts the timer, Dismiss clears
 * both, and each change of the text rebuilds the stack.
 */
#include "toolkit/messages.h"

#include "toolkit/layout.h"
#include "toolkit/media_query.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"

namespace tk {
namespace {

constexpr double kMargin = 24;
constexpr double kMaxWidth = 560;
constexpr double kTextSize = 14;

class MessagesState final : public State<TransientMessages>, public MessageHost {
 public:
  // A second call replaces both text and timer, so messages do not queue.
  void Show(std::string text, engine::Micros duration) override {
    SetState([&] { text_ = std::move(text); });
    timer_ = engine::Timer::Once(duration, [this] { Dismiss(); });
  }

  void Dismiss() override {
    timer_.reset();
    if (text_) SetState([&] { text_.reset(); });
  }

  std::optional<std::string> Current() const override { return text_; }

  void Dispose() override { timer_.reset(); }

  WidgetPtr Build(BuildContext& context) override {
    // A Stack even without a message: the child stays at position 0 of the same widget type, so
    // its element and state survive when a message comes or goes.
    if (!text_) return Make<Stack>(std::vector<WidgetPtr>{widget().child});
    const ThemeData& theme = ThemeOf(context);
    const TextStyle style{.size = kTextSize, .line_height = 1.4, .color = theme.colors.on_inverse_surface};
    const WidgetPtr box =
        Make<ColoredBox>(theme.colors.inverse_surface,
                         Make<Padding>(EdgeInsets::Symmetric(18, 14), Make<Text>(*text_, style)), theme.corner_radius);
    const double bottom = kMargin + MediaQueryOf(context).bottom_inset;
    // Align loosens the limits, so the box can be narrower than the view, and (0, 1) puts it at
    // the bottom centre.
    const WidgetPtr placed =
        Make<Padding>(EdgeInsets{kMargin, kMargin, kMargin, bottom}, Make<Align>(0, 1, Make<MaxWidth>(kMaxWidth, box)));
    return Make<Stack>(std::vector<WidgetPtr>{widget().child, placed});
  }

 private:
  std::optional<std::string> text_;
  std::unique_ptr<engine::Timer> timer_;
};

}  // namespace

std::unique_ptr<StateBase> TransientMessages::CreateState() const { return std::make_unique<MessagesState>(); }

MessageHost* MessagesOf(BuildContext& context) { return context.FindAncestorState<MessagesState>(); }

}  // namespace tk
