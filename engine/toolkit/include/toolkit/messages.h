// Transient messages floating at the bottom of the window, one at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/runtime.h"
#include "toolkit/widget.h"

namespace tk {

// Put once near the root: its child fills the area and messages float over it.
class TransientMessages final : public StatefulWidget {
 public:
  explicit TransientMessages(WidgetPtr child) : child(std::move(child)) {}
  std::unique_ptr<StateBase> CreateState() const override;

  WidgetPtr child;
};

// What the host's state offers to the tree below.
class MessageHost {
 public:
  virtual ~MessageHost() = default;
  // Shows `text` for `duration` in place of any message being shown.
  virtual void Show(std::string text, engine::Micros duration) = 0;
  virtual void Dismiss() = 0;
  // The message being shown, if any.
  virtual std::optional<std::string> Current() const = 0;
};

// The nearest host above `context`, or null when there is none.
MessageHost* MessagesOf(BuildContext& context);

}  // namespace tk
