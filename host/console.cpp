#include "console.h"

#include <cstdio>
#include <iostream>

#include "engine/engine.h"
#include "win32/win32.h"

void OpenDebugConsole() {
  if (!AllocConsole()) return;
  for (std::FILE* stream : {stdout, stderr}) {
    [[maybe_unused]] std::FILE* reopened = std::freopen("CONOUT$", "w", stream);
  }
  // The C++ streams keep their own buffers unless tied back to the reopened C streams.
  std::ios::sync_with_stdio(true);
  std::cout.clear();
  std::cerr.clear();
  engine::ResyncOutputStreams();
}
