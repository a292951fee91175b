// The engine's view in a top-level window of the window model, in virtual time: the UI layer of a data
// folder started as the host starts it, the host's end of one channel recording every call it makes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "win32/model.h"

namespace test_support {

// A call of the UI layer on the channel, and when it came.
struct ChannelCall {
  win32model::Micros at = 0;
  std::string method;
  engine::Value arguments;
};

class ViewHarness : public ::testing::Test {
 protected:
  // The window model afresh, its clock stopped at 0, and a visible top-level window of 400 x 300.
  void SetUp() override;
  void TearDown() override;

  // Starts the UI layer of `data_folder` with `arguments` in a view of `width` x `height` at the top
  // left of the top-level window, listens on `channel`, and runs until idle. When the engine does not
  // start, controller_ holds none and nothing listens.
  void Start(const wchar_t* data_folder, std::vector<std::string> arguments, int width, int height,
             const std::string& channel);

  // What the host answers a call; nothing unless the test says otherwise.
  virtual engine::Value Answer(const engine::MethodCall& call);

  HWND top_ = nullptr;
  std::unique_ptr<engine::EngineViewController> controller_;
  std::unique_ptr<engine::MethodChannel> channel_;
  std::vector<ChannelCall> received_;
};

}  // namespace test_support
