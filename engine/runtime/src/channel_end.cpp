#include "channel_end.h"

#include <memory>

namespace engine {

void ChannelEnd::Send(const std::string& channel, std::vector<uint8_t> message, Reply on_reply) {
  if (tap_) tap_(channel, message);
  Reply reply_here;
  if (on_reply) {
    reply_here = [post_here = post_here_, on_reply = std::move(on_reply)](std::vector<uint8_t> reply) {
      post_here([on_reply, reply = std::move(reply)]() mutable { on_reply(std::move(reply)); });
    };
  }
  ChannelEnd* peer = peer_;
  peer->post_here_([peer, channel, message = std::move(message), reply_here = std::move(reply_here)]() mutable {
    peer->Deliver(channel, std::move(message), std::move(reply_here));
  });
}

void ChannelEnd::SetHandler(const std::string& channel, Handler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

void ChannelEnd::Deliver(const std::string& channel, std::vector<uint8_t> message, Reply reply) {
  // A reply that nobody waits for is dropped here rather than posted back.
  if (!reply) reply = [](const std::vector<uint8_t>&) {};
  auto handler = handlers_.find(channel);
  if (handler == handlers_.end()) {
    reply({});
    return;
  }
  // Copied: the handler may replace itself while it runs.
  Handler run = handler->second;
  run(std::move(message), std::move(reply));
}

}  // namespace engine
