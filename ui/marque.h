// The brand: where the hosted web app is opened from (the service's address, or a local development
// server named on the command line) and the colours every screen draws with.
#pragma once

#include <string>
#include <vector>

#include "engine/color.h"
#include "protocol/colours.h"

namespace ui {

namespace couleurs {
using engine::Color;
inline constexpr Color kNuit{protocol::OpaqueArgb(protocol::kDarkInk)};  // the opening's background, dark titles
inline constexpr Color kPage{0xFFF7F5F2};                                // the page of the notice screens
inline constexpr Color kTerracotta{0xFFB45A34};                          // the brand colour
inline constexpr Color kPeche{0xFFF5D9CC};                               // texts on the dark, grid, buildings
inline constexpr Color kTerracottaClair{0xFFE08A5F};                     // second word of the name on the opening
inline constexpr Color kPiste{0xFF2A2724};                               // the progress bar's track
inline constexpr Color kGris{0xFF6B6560};                                // muted texts of the notice screens
inline constexpr Color kBlanc{0xFFFFFFFF};
}  // namespace couleurs

// Read once, when the site model starts the web view; reglerAdresse runs before that.
extern std::string adresseDepart;

// Takes the last "--adresse=" argument that is an http address on localhost or 127.0.0.1, normalised;
// anything else is ignored and leaves the address as it was.
void reglerAdresse(const std::vector<std::string>& arguments);

}  // namespace ui
