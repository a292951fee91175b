// What an end-to-end test gives the program it runs: a user of its own and a local service to talk to.
#pragma once

#include <filesystem>

namespace test_support {

// Makes `home` the user's home with private configuration, data, cache and runtime folders, for this
// process and the programs it starts.
void UsePrivateHome(const std::filesystem::path& home);

// A loopback port nobody listens on at the moment.
int FreeLoopbackPort();
// Whether something listens on the loopback port.
bool LoopbackAccepts(int port);

}  // namespace test_support
