#include "downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "download_names.h"
#include "live_view.h"
#include "page_server.h"

namespace webkit_runtime {
namespace {

namespace fs = std::filesystem;

// GLib reads XDG_CONFIG_HOME once per process, so the download folder of this test program is set
// before main(): a folder of its own that does not exist yet, never the user's.
class DownloadHome {
 public:
  DownloadHome() {
    char pattern[] = "/tmp/quenlore-downloads-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    folder_ = root_ / "Téléchargements";
    fs::create_directories(root_ / "config");
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder_.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~DownloadHome() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  DownloadHome(const DownloadHome&) = delete;
  DownloadHome& operator=(const DownloadHome&) = delete;

  const fs::path& folder() const { return folder_; }

 private:
  fs::path root_;
  fs::path folder_;
};

const DownloadHome kHome;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(DownloadNameTest, KeepsOnlyASafeBaseName) {
  const struct {
    std::string suggested;
    std::string name;
  } cases[] = {
      {"facture.pdf", "facture.pdf"},
      {"Relevé de compte.pdf", "Relevé de compte.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"dossier\\facture.pdf", "facture.pdf"},
      {"..", "telechargement"},
      {"...", "telechargement"},
      {"", "telechargement"},
      {"dossier/", "telechargement"},
      {" . cache", "cache"},
      {"fac\tture\n\x7f.pdf\r", "facture.pdf"},
      {std::string("fac\0ture.pdf", 12), "facture.pdf"},
      {"a..b.pdf", "a..b.pdf"},
      {"facture.pdf  ", "facture.pdf"},
      {"\xff\xfe"
       "facture.pdf",
       "\xEF\xBF\xBD\xEF\xBF\xBD"
       "facture.pdf"},  // invalid UTF-8 replaced
  };
  for (const auto& c : cases) EXPECT_EQ(SafeDownloadName(c.suggested), c.name) << c.suggested;
}

TEST(DownloadNameTest, ShortensLongNamesAndKeepsTheExtension) {
  std::string long_stem;
  for (int i = 0; i < 150; ++i) long_stem += "é";  // 300 bytes
  const std::string name = SafeDownloadName(long_stem + ".pdf");
  EXPECT_LE(name.size(), 200u);
  EXPECT_THAT(name, ::testing::EndsWith("é.pdf"));
  EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << "cut inside a character";
}

TEST(DownloadNameTest, NumbersCopiesBeforeTheExtension) {
  const struct {
    std::string name;
    int copy;
    std::string numbered;
  } cases[] = {
      {"facture.pdf", 0, "facture.pdf"},       {"facture.pdf", 1, "facture (1).pdf"},
      {"facture.pdf", 12, "facture (12).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
      {"LISEZMOI", 1, "LISEZMOI (1)"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberedDownloadName(c.name, c.copy), c.numbered);
}

TEST(DownloadFolderTest, IsTheUserFolderCreatedPrivate) {
  ASSERT_EQ(DownloadFolder(), kHome.folder().string());
  struct stat info {};
  ASSERT_EQ(stat(kHome.folder().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

class RealDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!webkit_test::GtkReady()) GTEST_SKIP() << "no X server for GTK";
    for (const auto& entry : fs::directory_iterator(DownloadFolder())) fs::remove_all(entry.path());
    live_ = std::make_unique<webkit_test::LiveView>();
    SaveDownloadsInDownloadFolder(live_->context());
    g_signal_connect(live_->context(), "download-started", G_CALLBACK(OnStarted), this);
  }

  // Opens `path`, which the server sends as an attachment; true once the download is over, whether
  // it failed or not.
  bool Download(const std::string& path) {
    const int before = ended_;
    webkit_web_view_load_uri(live_->view(), server_.Address(path).c_str());
    return webkit_test::RunUntil([&] { return ended_ > before; });
  }

  webkit_test::PageServer server_;
  std::unique_ptr<webkit_test::LiveView> live_;
  int ended_ = 0;
  int failed_ = 0;
  int failed_with_destination_ = 0;

 private:
  static void OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    g_signal_connect(download, "failed", G_CALLBACK(OnFailed), self);
    g_signal_connect(download, "finished", G_CALLBACK(OnFinished), self);
  }
  static void OnFailed(WebKitDownload* download, GError*, gpointer self) {
    auto* test = static_cast<RealDownloadTest*>(self);
    ++test->failed_;
    if (webkit_download_get_destination(download) != nullptr) ++test->failed_with_destination_;
  }
  static void OnFinished(WebKitDownload*, gpointer self) { ++static_cast<RealDownloadTest*>(self)->ended_; }
};

TEST_F(RealDownloadTest, ASecondDownloadOfTheSameNameLeavesTheFirstUntouched) {
  int served = 0;
  server_.Page("/facture", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"facture.pdf\"");
    response.set_content(++served == 1 ? "%PDF premiere" : "%PDF seconde", "application/pdf");
  });
  ASSERT_TRUE(Download("/facture"));
  ASSERT_TRUE(Download("/facture"));

  EXPECT_EQ(failed_, 0);
  EXPECT_THAT(FilesIn(kHome.folder()), ::testing::UnorderedElementsAre("facture.pdf", "facture (1).pdf"));
  EXPECT_EQ(Contents(kHome.folder() / "facture.pdf"), "%PDF premiere");
  EXPECT_EQ(Contents(kHome.folder() / "facture (1).pdf"), "%PDF seconde");
}

TEST_F(RealDownloadTest, AFileAlreadyThereIsNeverOverwritten) {
  std::ofstream(kHome.folder() / "facture.pdf") << "a moi";
  server_.Page("/facture", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"../facture.pdf\"");
    response.set_content("%PDF", "application/pdf");
  });
  ASSERT_TRUE(Download("/facture"));

  EXPECT_EQ(Contents(kHome.folder() / "facture.pdf"), "a moi");
  EXPECT_EQ(Contents(kHome.folder() / "facture (1).pdf"), "%PDF");
}

// Both names are chosen before either download has written a byte.
TEST_F(RealDownloadTest, TwoDownloadsAtOnceTakeTwoNames) {
  std::atomic<int> served = 0;
  server_.Page("/facture", [&](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"facture.pdf\"");
    response.set_content("%PDF " + std::to_string(++served), "application/pdf");
  });
  std::vector<WebKitDownload*> downloads;
  for (int i = 0; i < 2; ++i) {
    downloads.push_back(webkit_web_view_download_uri(live_->view(), server_.Address("/facture").c_str()));
  }
  const bool ended = webkit_test::RunUntil([&] { return ended_ == 2; });
  for (WebKitDownload* download : downloads) g_object_unref(download);
  ASSERT_TRUE(ended);

  EXPECT_EQ(failed_, 0);
  EXPECT_THAT(FilesIn(kHome.folder()), ::testing::UnorderedElementsAre("facture.pdf", "facture (1).pdf"));
  EXPECT_THAT((std::vector{Contents(kHome.folder() / "facture.pdf"), Contents(kHome.folder() / "facture (1).pdf")}),
              ::testing::UnorderedElementsAre("%PDF 1", "%PDF 2"));
}

TEST_F(RealDownloadTest, AFailedDownloadLeavesNoFileBehind) {
  server_.Page("/rompu", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"rompu.pdf\"");
    // Promises more than it sends, then drops the connection.
    response.set_content_provider(100000, "application/pdf", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("%PDF", 4);
      return false;
    });
  });
  ASSERT_TRUE(Download("/rompu"));

  EXPECT_EQ(failed_with_destination_, 1) << "failed before a file was reserved";
  EXPECT_THAT(FilesIn(kHome.folder()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace webkit_runtime
