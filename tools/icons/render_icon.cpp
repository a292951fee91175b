// render_icon OUT_DIR: draws the complete mark at every icon size into
// OUT_DIR/hicolor/NxN/apps/quenlore-tesse.png and gathers them in OUT_DIR/quenlore-tesse.ico.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/canvas.h"
#include "engine/image.h"
#include "ico.h"
#include "logo.h"

namespace {

namespace fs = std::filesystem;

// Each size must stay within 1..256: IcoFile refuses the whole list for one outside it, after the
// PNGs are already written.
constexpr int kSizes[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
constexpr char kName[] = "quenlore-tesse";

// Nothing when the file cannot be opened; an empty file gives an empty vector.
std::optional<std::vector<std::uint8_t>> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces an existing file. A failed open leaves the stream in a failed state and write then does
// nothing, so the single test at the end covers that too.
bool WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The mark at `size` pixels as PNG bytes, also left at its hicolor place under `root`.
std::optional<icons::IconImage> Render(const fs::path& root, int size) {
  std::optional<engine::Image> image = engine::Image::Create(size, size);
  if (!image) return std::nullopt;
  engine::Canvas canvas(*image);
  ui::PeintreDuLogo(1, 1, 1, 1)->Paint(canvas, {static_cast<double>(size), static_cast<double>(size)});
  const std::string side = std::to_string(size);
  const fs::path folder = root / "hicolor" / (side + "x" + side) / "apps";
  // With an error code, a folder that cannot be made is reported here instead of thrown; one that
  // already exists is no error.
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path file = folder / (std::string(kName) + ".png");
  // The folder error is tested first, so no PNG is attempted without its folder.
  if (error || !image->WritePng(file)) return std::nullopt;
  // Reading the file back gives the .ico the very bytes of the PNG on disk.
  std::optional<std::vector<std::uint8_t>> png = ReadAll(file);
  if (!png) return std::nullopt;
  return icons::IconImage{size, std::move(*png)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: render_icon OUT_DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  std::vector<icons::IconImage> images;
  // The first failure ends the run with 1; PNGs already written stay, and no .ico is made.
  for (int size : kSizes) {
    std::optional<icons::IconImage> image = Render(root, size);
    if (!image) {
      std::fprintf(stderr, "render_icon: cannot write the %d pixel icon under %s\n", size, root.c_str());
      return 1;
    }
    images.push_back(std::move(*image));
  }
  const std::optional<std::vector<std::uint8_t>> ico = icons::IcoFile(images);
  const fs::path ico_path = root / (std::string(kName) + ".ico");
  // A refused list stops before WriteAll, which would otherwise truncate an earlier .ico.
  if (!ico || !WriteAll(ico_path, *ico)) {
    std::fprintf(stderr, "render_icon: cannot write %s\n", ico_path.c_str());
    return 1;
  }
  return 0;
}
