#include "downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "desktop_notices.h"
#include "download_names.h"
#include "platform/owners.h"
#include "win32/api.h"
#include "win32/utf8.h"

namespace webkit_runtime {
namespace {

constexpr char kFallbackName[] = "telechargement";
// Room left under the usual 255-byte limit for " (NNNN)" and a partial-file suffix.
constexpr size_t kMaxNameBytes = 200;
constexpr size_t kMaxExtensionBytes = 16;
constexpr int kMaxCopies = 10000;
constexpr char kReservedPathKey[] = "quenlore-reserved-path";
// Set on a download that failed, or that we cancelled for want of a file: "finished" follows "failed".
constexpr char kFailedKey[] = "quenlore-failed";
constexpr char kNoFileKey[] = "quenlore-no-file";
// On a context, the folder set for its downloads; on a download, the one it goes to.
constexpr char kFolderKey[] = "quenlore-download-folder";
constexpr int kCallTimeoutMs = 5000;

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

std::string FileUri(const std::string& path) {
  const platform::GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

// With the desktop's opener, as a link outside the site would be.
void Open(const std::string& uri) {
  const std::wstring wide = win32::Utf8ToWide(uri);
  ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void OpenFolderOf(const std::string& path) {
  const platform::GText folder(g_path_get_dirname(path.c_str()));
  Open(FileUri(folder.get()));
}

void OnFolderShown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> path(static_cast<std::string*>(data));
  const platform::Variant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
  // No file manager on the bus to point at the file: its folder, opened.
  if (!reply) OpenFolderOf(*path);
}

// The file manager shows the file selected in its folder. The bus is the one the notice came through.
void ShowInFolder(const std::string& path) {
  const platform::Ref<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    OpenFolderOf(path);
    return;
  }
  const std::string uri = FileUri(path);
  const gchar* uris[] = {uri.c_str(), nullptr};
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, OnFolderShown, new std::string(path));
}

std::string BaseName(const std::string& path) {
  const platform::GText base(g_path_get_basename(path.c_str()));
  return base.get();
}

const char* ReservedPath(WebKitDownload* download) {
  return static_cast<const char*>(g_object_get_data(G_OBJECT(download), kReservedPathKey));
}

// The name the file has or would have had.
std::string NameOf(WebKitDownload* download) {
  if (const char* path = ReservedPath(download)) return BaseName(path);
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* suggested = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  return SafeDownloadName(suggested != nullptr ? suggested : "");
}

gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer) {
  const auto* folder = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFolderKey));
  const std::string path =
      ReserveFile(folder != nullptr ? folder : DownloadFolder(), SafeDownloadName(suggested ? suggested : ""));
  if (path.empty()) {
    g_object_set_data(G_OBJECT(download), kNoFileKey, GINT_TO_POINTER(1));
    webkit_download_cancel(download);
    return TRUE;
  }
  // The download keeps its path, and frees it with itself.
  g_object_set_data_full(G_OBJECT(download), kReservedPathKey, g_strdup(path.c_str()), g_free);
  const platform::GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  // The file is ours: it was just created empty for this download.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

// WebKit already removes the file it was writing when the transfer breaks; this also covers a download
// that ends before WebKit took the reserved file over, which would stay behind empty.
void OnFailed(WebKitDownload* download, GError* error, gpointer) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  if (const char* path = ReservedPath(download)) g_unlink(path);
  // A download the page or WebKit called off is no news to the user; one we could not give a file is.
  const bool called_off =
      error != nullptr && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (called_off && g_object_get_data(G_OBJECT(download), kNoFileKey) == nullptr) return;
  ShowNotice("Échec du téléchargement", NameOf(download));
}

void OnFinished(WebKitDownload* download, gpointer) {
  if (g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr) return;
  const char* reserved = ReservedPath(download);
  if (reserved == nullptr) return;
  const std::string path = reserved;
  ShowNotice(
      "Téléchargement terminé", BaseName(path),
      {{"Ouvrir", [path] { Open(FileUri(path)); }}, {"Afficher dans le dossier", [path] { ShowInFolder(path); }}});
}

void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer) {
  // The folder when the download started, whatever is set later.
  if (const auto* folder = static_cast<const char*>(g_object_get_data(G_OBJECT(context), kFolderKey))) {
    g_object_set_data_full(G_OBJECT(download), kFolderKey, g_strdup(folder), g_free);
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), nullptr);
}

}  // namespace

std::string SafeDownloadName(std::string_view suggested) {
  // Control characters go first: GLib would turn an embedded NUL into a replacement character.
  std::string printable;
  for (const char c : suggested) {
    if (!IsControl(static_cast<unsigned char>(c))) printable += c;
  }
  const platform::GText valid(g_utf8_make_valid(printable.data(), static_cast<gssize>(printable.size())));
  std::string base = valid.get();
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

std::string DownloadFolderOf(WebKitWebContext* context) {
  const auto* folder = static_cast<const char*>(g_object_get_data(G_OBJECT(context), kFolderKey));
  return folder != nullptr ? folder : DownloadFolder();
}

void SetDownloadFolder(WebKitWebContext* context, const std::string& folder) {
  g_object_set_data_full(G_OBJECT(context), kFolderKey, g_strdup(folder.c_str()), g_free);
}

}  // namespace webkit_runtime
