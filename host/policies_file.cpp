// The policies on Linux: one JSON object in policies.json, in a folder only root may write.
//
//   {"SignInOrigins": ["https://login.example.com"], "PasswordManagerEnabled": false,
//    "DownloadDirectory": "~/Téléchargements/Cabinet"}
//
// A download folder starting with "~/" is under the user's home.
#include <dirent.h>
#include <fcntl.h>
#include <json-glib/json-glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/owners.h"
#include "policies.h"
#include "win32/utf8.h"

namespace policy {
namespace {

// Far beyond what the few policies take; a larger file is not ours.
constexpr off_t kMaxFileSize = 1 << 20;

using Folder = platform::Owned<DIR, closedir>;
using File = platform::Owned<FILE, fclose>;

// Root's; and the user's own too in a test build, whose tests cannot make root's files.
bool TrustedOwner(uid_t owner) { return owner == 0 || (QT_POLICY_TRUSTS_USER != 0 && owner == getuid()); }

// Why anyone but the administrator could change what `info` describes; empty when nobody could.
std::string Unsafe(const struct stat& info) {
  if (!TrustedOwner(info.st_uid)) return "n'appartient pas à root";
  // Either bit is enough to refuse: mode 0664 or 0646 fails, while 0644 and 0600 pass.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "est modifiable par d'autres que son propriétaire";
  return {};
}

void FileIgnored(Lines& lines, const std::string& path, const std::string& why) {
  lines.push_back("Quenlore Tesse : " + path + " ignoré : " + why);
}

std::wstring Wide(const char* text) { return win32::Utf8ToWide(text); }

// The offset of one drops the tilde but keeps the slash, so with a home of "/home/u" the text
// "~/Docs" becomes "/home/u/Docs". A bare "~" or "~other/x" doesn't match the prefix and is
// returned unchanged.
std::wstring HomeFolder(const std::string& text) {
  if (text.starts_with("~/")) return Wide(g_get_home_dir()) + Wide(text.c_str() + 1);
  return Wide(text.c_str());
}

// The file's text, when it is safe to trust.
std::optional<std::string> ReadTrusted(const std::string& folder_path, Lines& lines) {
  // This joined path serves the messages; the file itself is opened relative to the folder below.
  const std::string path = folder_path + "/" + kFileName;
  const Folder folder(opendir(folder_path.c_str()));
  if (!folder) {
    // A folder that doesn't exist means that no policies were set, so it passes in silence; other
    // failures are reported. The same holds for the file further down.
    if (errno != ENOENT) FileIgnored(lines, folder_path, std::strerror(errno));
    return std::nullopt;
  }
  struct stat info {};
  // The open folder is examined rather than its path, so the checks apply to the very folder the
  // file is then opened from, even if the path is renamed meanwhile.
  if (fstat(dirfd(folder.get()), &info) != 0) {
    FileIgnored(lines, folder_path, std::strerror(errno));
    return std::nullopt;
  }
  // Whoever can write to the folder can replace the file in it, so the file's own owner and mode
  // would prove nothing without this check.
  if (const std::string why = Unsafe(info); !why.empty()) {
    FileIgnored(lines, folder_path, "le dossier " + why);
    return std::nullopt;
  }
  const int fd = openat(dirfd(folder.get()), kFileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) FileIgnored(lines, path, std::strerror(errno));
    return std::nullopt;
  }
  const File file(fdopen(fd, "r"));
  if (!file) {
    // Once fdopen succeeds, `file` owns the descriptor and fclose closes it. When it fails, the
    // descriptor is still ours to close.
    close(fd);
    FileIgnored(lines, path, std::strerror(errno));
    return std::nullopt;
  }
  // `info` still holds the folder's data until this fstat succeeds, so its result is tested first.
  // The size is checked before memory is allocated for it: 1048576 bytes pass, one more does not.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileSize) {
    FileIgnored(lines, path, "pas un fichier ordinaire d'au plus 1 Mio");
    return std::nullopt;
  }
  if (const std::string why = Unsafe(info); !why.empty()) {
    FileIgnored(lines, path, "le fichier " + why);
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  // A file that shrank since fstat gives fewer bytes and is refused whole. An empty file passes
  // here with zero bytes and is left to the JSON checks in ReadFolder.
  if (std::fread(text.data(), 1, text.size(), file.get()) != text.size()) {
    FileIgnored(lines, path, "lecture interrompue");
    return std::nullopt;
  }
  return text;
}

// Carries two references through the single untyped pointer that json-glib hands to ReadMember, so
// both targets must outlive the walk over the members.
struct Reading {
  Place& place;
  Lines& lines;
};

// Entries that are not text are reported by their position from 1 and skipped, while the others
// are kept: ["a", 5, "b"] gives two origins and a message about element 2. An empty array still
// reaches Set, with an empty list.
void ReadSignInOrigins(JsonNode* node, Reading& reading) {
  Place& place = reading.place;
  if (!JSON_NODE_HOLDS_ARRAY(node)) {
    place.sign_in_origins.named = true;
    Ignore(reading.lines, place.name, kSignInOrigins, "pas une liste");
    return;
  }
  std::vector<std::wstring> origins;
  JsonArray* array = json_node_get_array(node);
  for (guint i = 0; i < json_array_get_length(array); ++i) {
    JsonNode* entry = json_array_get_element(array, i);
    if (JSON_NODE_HOLDS_VALUE(entry) && json_node_get_value_type(entry) == G_TYPE_STRING) {
      origins.push_back(Wide(json_node_get_string(entry)));
    } else {
      Ignore(reading.lines, place.name, kSignInOrigins, "l'élément " + std::to_string(i + 1) + " n'est pas un texte");
    }
  }
  place.sign_in_origins.Set(std::move(origins));
}

void ReadMember(JsonObject*, const gchar* name, JsonNode* node, gpointer data) {
  Reading& reading = *static_cast<Reading*>(data);
  Place& place = reading.place;
  const std::wstring policy = Wide(name);
  const bool is_string = JSON_NODE_HOLDS_VALUE(node) && json_node_get_value_type(node) == G_TYPE_STRING;
  if (policy == kSignInOrigins) {
    ReadSignInOrigins(node, reading);
  } else if (policy == kPasswordManagerEnabled) {
    // Marked as named before the type is checked, so a value of the wrong type is reported yet the
    // policy still counts as named, without a value from here.
    place.password_manager_enabled.named = true;
    // The JSON type must be boolean: 0, 1 and the text "false" are refused, not converted.
    if (JSON_NODE_HOLDS_VALUE(node) && json_node_get_value_type(node) == G_TYPE_BOOLEAN) {
      place.password_manager_enabled.value = json_node_get_boolean(node) != FALSE;
    } else {
      Ignore(reading.lines, place.name, policy, "pas true ni false");
    }
  } else if (policy == kDownloadDirectory) {
    place.download_directory.named = true;
    if (is_string) {
      place.download_directory.value = HomeFolder(json_node_get_string(node));
    } else {
      Ignore(reading.lines, place.name, policy, "pas un texte");
    }
  } else {
    Ignore(reading.lines, place.name, policy, "stratégie inconnue");
  }
}

}  // namespace

std::vector<Place> ReadFolder(const std::string& folder, Lines& lines) {
  const std::optional<std::string> text = ReadTrusted(folder, lines);
  if (!text) return {};
  const std::string path = folder + "/" + kFileName;
  const platform::Ref<JsonParser> parser(json_parser_new());
  GError* error = nullptr;
  if (!json_parser_load_from_data(parser.get(), text->data(), static_cast<gssize>(text->size()), &error)) {
    const platform::Error failure(error);
    FileIgnored(lines, path, std::string("JSON illisible : ") + (failure ? failure->message : ""));
    return {};
  }
  JsonNode* root = json_parser_get_root(parser.get());
  if (root == nullptr || !JSON_NODE_HOLDS_OBJECT(root)) {
    FileIgnored(lines, path, "pas un objet JSON");
    return {};
  }
  std::vector<Place> places{Place{Wide(path.c_str()), {}, {}, {}}};
  // `reading` refers to the element inside `places`, so the vector must not grow until the walk is
  // over.
  Reading reading{places.front(), lines};
  json_object_foreach_member(json_node_get_object(root), ReadMember, &reading);
  return places;
}

}  // namespace policy

Policies ReadPolicies() {
  // The lambda supplies the folder, leaving InForce a reader that takes just the lines to fill.
  return policy::InForce([](policy::Lines& lines) { return policy::ReadFolder(QT_POLICY_FOLDER, lines); });
}
