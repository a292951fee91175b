// A messenger that delivers synchronously on the calling thread, for channel tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/messenger.h"

namespace engine::testing {

class LoopbackMessenger : public BinaryMessenger {
 public:
  void Send(const std::string& channel, std::vector<uint8_t> message, Reply on_reply) override {
    auto handler = handlers_.find(channel);
    if (handler == handlers_.end()) {
      if (on_reply) on_reply({});
      return;
    }
    handler->second(std::move(message), CountReplies(std::move(on_reply)));
  }

  void SetHandler(const std::string& channel, Handler handler) override {
    if (handler) {
      handlers_[channel] = std::move(handler);
    } else {
      handlers_.erase(channel);
    }
  }

  int replies() const { return replies_; }

 private:
  // Replies are once-only by contract; a second call is the handler side's fault.
  Reply CountReplies(Reply on_reply) {
    return [this, on_reply = std::move(on_reply), answered = false](std::vector<uint8_t> bytes) mutable {
      if (answered) {
        ADD_FAILURE() << "reply called twice";
        return;
      }
      answered = true;
      ++replies_;
      if (on_reply) on_reply(std::move(bytes));
    };
  }

  std::map<std::string, Handler> handlers_;
  int replies_ = 0;
};

}  // namespace engine::testing
