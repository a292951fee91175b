/*
 * Runs HasHardwareRendering over throwaway folders that stand in for the device folder, one per
 * table row, with LIBGL_ALWAYS_SOFTWARE set or unset as the row says.
 */
#include "software_gl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace software_gl {
namespace {

struct RenderingCase {
  const char* name;
  std::vector<const char*> nodes;  // files in the device folder
  const char* software;            // LIBGL_ALWAYS_SOFTWARE, or null for unset
  bool hardware;
};

TEST(RenderingTest, AGpuIsARenderNodeTheUserCanOpenUnlessSoftwareGlIsAsked) {
  const RenderingCase cases[] = {
      {"render node", {"card0", "renderD128"}, nullptr, true},
      {"display card only", {"card0"}, nullptr, false},
      {"no device at all", {}, nullptr, false},
      {"software asked", {"renderD128"}, "1", false},
      {"software declined", {"renderD128"}, "0", true},
      {"empty request", {"renderD128"}, "", true},
  };
  // mkdtemp writes the name it picks over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/rendering-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path root(pattern);
  for (const RenderingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path devices = root / c.name;
    std::filesystem::create_directories(devices);
    // Ordinary one-byte files: card0 opens as readily as renderD128 here, so only the name can
    // tell them apart.
    for (const char* node : c.nodes) std::ofstream(devices / node).put('\0');
    if (c.software != nullptr) {
      setenv("LIBGL_ALWAYS_SOFTWARE", c.software, 1);
    } else {
      // The variable is process-wide and would otherwise carry over from the caller's environment
      // or an earlier row.
      unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    EXPECT_EQ(HasHardwareRendering(devices.string()), c.hardware);
  }
  // With the variable gone, a false below comes from the missing folder, not from a software
  // request.
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
  EXPECT_FALSE(HasHardwareRendering((root / "missing").string()));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace software_gl
