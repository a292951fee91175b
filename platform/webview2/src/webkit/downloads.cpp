#include "downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>

#include "download_names.h"

namespace webkit_runtime {
namespace {

constexpr char kFallbackName[] = "telechargement";
// Room left under the usual 255-byte limit for " (NNNN)" and a partial-file suffix.
constexpr size_t kMaxNameBytes = 200;
constexpr size_t kMaxExtensionBytes = 16;
constexpr int kMaxCopies = 10000;
constexpr char kReservedPathKey[] = "quenlore-reserved-path";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Cuts `text` to at most `bytes` without splitting a UTF-8 sequence.
std::string Truncated(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  text.resize(bytes);
  return text;
}

// The position of the extension's dot, or npos for a name without one.
size_t ExtensionDot(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == 0 ? std::string::npos : dot;
}

// Creates the file so that no other download can take the same name; empty when none could be made.
std::string ReserveFile(const std::string& folder, const std::string& name) {
  for (int copy = 0; copy < kMaxCopies; ++copy) {
    std::string path = folder + "/" + NumberedDownloadName(name, copy);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  const std::string path = ReserveFile(DownloadFolder(), SafeDownloadName(suggested ? suggested : ""));
  if (path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  g_object_set_data_full(G_OBJECT(download), kReservedPathKey, g_strdup(path.c_str()), g_free);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // The file is ours: it was just created empty for this download.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// WebKit already removes the file it was writing when the transfer breaks; this also covers a download
// that ends before WebKit took the reserved file over, which would stay behind empty.
void OnFailed(WebKitDownload* download, GError*, gpointer) {
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPathKey));
  if (path != nullptr) g_unlink(path);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
}

}  // namespace

std::string SafeDownloadName(std::string_view suggested) {
  // Control characters go first: GLib would turn an embedded NUL into a replacement character.
  std::string printable;
  for (const char c : suggested) {
    if (!IsControl(static_cast<unsigned char>(c))) printable += c;
  }
  gchar* valid = g_utf8_make_valid(printable.data(), static_cast<gssize>(printable.size()));
  std::string base = valid;
  g_free(valid);
  if (const size_t slash = base.find_last_of("/\\"); slash != std::string::npos) base.erase(0, slash + 1);

  // No hidden file, no leading blank.
  const size_t start = base.find_first_not_of(". ");
  std::string name = start == std::string::npos ? "" : base.substr(start);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return kFallbackName;
  if (name.size() <= kMaxNameBytes) return name;

  const size_t dot = ExtensionDot(name);
  const std::string extension =
      dot != std::string::npos && name.size() - dot <= kMaxExtensionBytes ? name.substr(dot) : "";
  return Truncated(name.substr(0, name.size() - extension.size()), kMaxNameBytes - extension.size()) + extension;
}

std::string NumberedDownloadName(const std::string& name, int copy) {
  if (copy == 0) return name;
  const std::string number = " (" + std::to_string(copy) + ")";
  const size_t dot = ExtensionDot(name);
  if (dot == std::string::npos) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

std::string DownloadFolder() {
  const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::string folder = xdg != nullptr ? xdg : std::string(g_get_home_dir()) + "/Downloads";
  g_mkdir_with_parents(folder.c_str(), 0700);
  return folder;
}

void SaveDownloadsInDownloadFolder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
}

}  // namespace webkit_runtime
