// The pages of the demo service: plain HTML, each with its own top colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace demo {

struct Page {
  std::string title;
  std::string top_colour;  // CSS colour of the top band, read by the program for its caption
  std::string body;        // HTML inside <main>
};

// The page at `path`, or nothing for an unknown path.
std::optional<Page> PageAt(std::string_view path);
std::string Render(const Page& page);

}  // namespace demo
