// Feeds arbitrary text, one byte a character, to the page colour parser. Only the one spelling of a
// colour is read, so whatever is read must spell back to the very text it came from.
#include <cstdlib>
#include <string>

#include "page_colour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text(data, data + size);
  const std::optional<COLORREF> colour = ParsePageColour(text);
  if (!colour) return 0;
  const std::wstring spelled = L"\"" + std::to_wstring(*colour & 0xFF) + L"," + std::to_wstring((*colour >> 8) & 0xFF) +
                               L"," + std::to_wstring((*colour >> 16) & 0xFF) + L"\"";
  if (spelled != text || (*colour >> 24) != 0) std::abort();
  return 0;
}
