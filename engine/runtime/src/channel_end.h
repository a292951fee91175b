// One end of the engine's channels: the host's end lives on the main thread, the UI layer's on the UI
// thread. A message sent from one end is delivered to the other on its thread, and the reply comes back
// on the sender's thread.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/messenger.h"

namespace engine {

class ChannelEnd final : public BinaryMessenger {
 public:
  // Runs a task later on this end's own thread.
  using Poster = std::function<void(std::function<void()>)>;

  explicit ChannelEnd(Poster post_here) : post_here_(std::move(post_here)) {}
  // Both ends must be connected before any message is sent; `peer` outlives every task posted to it.
  void Connect(ChannelEnd* peer) { peer_ = peer; }

  void Send(const std::string& channel, std::vector<uint8_t> message, Reply on_reply) override;
  void SetHandler(const std::string& channel, Handler handler) override;
  // Drops every handler (they may hold code of the UI layer's library).
  void Clear() { handlers_.clear(); }
  // Sees every message this end sends, on this end's thread.
  void SetTap(std::function<void(const std::string& channel, const std::vector<uint8_t>& message)> tap) {
    tap_ = std::move(tap);
  }

 private:
  void Deliver(const std::string& channel, std::vector<uint8_t> message, Reply reply);

  Poster post_here_;
  ChannelEnd* peer_ = nullptr;
  std::function<void(const std::string&, const std::vector<uint8_t>&)> tap_;
  std::map<std::string, Handler> handlers_;
};

}  // namespace engine
