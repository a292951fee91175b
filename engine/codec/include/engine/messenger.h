// Carries byte messages on named channels between the host and the UI layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Contract for implementations:
// - A message sent to a channel with no handler is answered with the empty reply (zero bytes,
//   which reads as "not implemented").
// - Each Reply is called at most once; a handler may keep it and answer later.
// - Send with an empty on_reply means the sender does not want the answer; it is dropped.
class BinaryMessenger {
 public:
  using Reply = std::function<void(std::vector<uint8_t> reply)>;
  using Handler = std::function<void(std::vector<uint8_t> message, Reply reply)>;

  virtual ~BinaryMessenger() = default;

  virtual void Send(const std::string& channel, std::vector<uint8_t> message, Reply on_reply) = 0;
  // An empty handler removes the channel's handler.
  virtual void SetHandler(const std::string& channel, Handler handler) = 0;
};

}  // namespace engine
