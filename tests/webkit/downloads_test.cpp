/*
 * Checks how downloads are named, where they are saved and what the desktop is told of them. The
 * name functions are tested alone; then a real web view fetches from a local page server, and a
 * fake notification service receives the notices. A global object points GLib at a temporary
 * download folder, which the download fixture empties before each test. WebKit's signals advance
 * the fixture's counters, and the tests wait on these, or on notices and opened addresses, before
 * they look at the files.
 */
#include "features/downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "features/download_names.h"
#include "live_view.h"
#include "page_server.h"
#include "support/notification_service.h"
#include "support/secret_session.h"

namespace webkit_runtime {
namespace {

namespace fs = std::filesystem;

// GLib reads XDG_CONFIG_HOME once per process, so the download folder of this test program is set
// before main(): a folder of its own that does not exist yet, never the user's.
class DownloadHome {
 public:
  DownloadHome() {
    char pattern[] = "/tmp/quenlore-downloads-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array.
    if (mkdtemp(pattern) == nullptr) std::abort();
    root_ = pattern;
    folder_ = root_ / "Téléchargements";
    fs::create_directories(root_ / "config");
    // The temporary stream closes at the end of the statement, so the file is complete before GLib
    // can read it.
    std::ofstream(root_ / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << folder_.string() << "\"\n";
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  }
  ~DownloadHome() {
    std::error_code ignored;
    // The error_code overload reports file system errors without throwing; an exception leaving
    // this destructor at exit would end the program abnormally.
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

// A missing file reads as an empty string, so finding an expected text also proves that the file
// exists.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Hidden and partial files are listed too, so leftovers show. The iteration order is unspecified,
// hence the unordered matchers in the tests.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(DownloadNameTest, KeepsOnlyASafeBaseName) {
  // The explicit length 12 keeps the NUL inside the string; a plain literal would end at "fac".
  // The literals with \xfe and \xBD are split because a hex escape swallows the hex digits after
  // it, here the f, a and c of "facture".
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
  // Each é takes two bytes, so the name comes to 304 bytes with its extension. Within 200 bytes,
  // four go to ".pdf" and at most 98 of the 150 letters can stay.
  std::string long_stem;
  for (int i = 0; i < 150; ++i) long_stem += "é";  // 300 bytes
  const std::string name = SafeDownloadName(long_stem + ".pdf");
  EXPECT_LE(name.size(), 200u);
  EXPECT_THAT(name, ::testing::EndsWith("é.pdf"));
  EXPECT_TRUE(g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) << "cut inside a character";
}

TEST(DownloadNameTest, NumbersCopiesBeforeTheExtension) {
  // Copy 0 is the name itself. The number goes before the last dot only, giving "archive.tar
  // (2).gz", and at the end where there is no extension.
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
  // This call has to come before stat: kHome only names the folder, and DownloadFolder() creates
  // it.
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
    // Downloads tell the desktop: on a private bus, before anything of this process opens the session bus.
    test_support::SecretSession();
    // The folder serves the whole process: a facture.pdf left by one test would turn the next
    // one's into facture (1).pdf.
    for (const auto& entry : fs::directory_iterator(DownloadFolder())) fs::remove_all(entry.path());
    live_ = std::make_unique<webkit_test::LiveView>();
    SaveDownloadsInDownloadFolder(live_->context());
    g_signal_connect(live_->context(), "download-started", G_CALLBACK(OnStarted), this);
  }

  // Opens `path`, which the server sends as an attachment; true once the download is over, whether
  // it failed or not.
  bool Download(const std::string& path) {
    // ended_ keeps growing through a test; comparing it with its value before the load waits for
    // this download, not an earlier one.
    const int before = ended_;
    webkit_web_view_load_uri(live_->view(), server_.Address(path).c_str());
    return webkit_test::RunUntil([&] { return ended_ > before; });
  }

  // A file that promises more than it sends, then drops the connection.
  void ServeBroken(const std::string& path, const std::string& file_name) {
    // The handler is called after this function has returned, so it holds its own copy of the
    // name.
    server_.Page(path, [file_name](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
      response.set_content_provider(100000, "application/pdf", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("%PDF", 4);
        return false;
      });
    });
  }

  // Declared before live_, so the view is destroyed first, while the server it loads from still
  // exists.
  webkit_test::PageServer server_;
  std::unique_ptr<webkit_test::LiveView> live_;
  // WebKit emits "finished" after "failed" too, so ended_ counts both outcomes and failed_ only
  // the second.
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
    // A null destination means that no file name had been settled when the download failed.
    if (webkit_download_get_destination(download) != nullptr) ++test->failed_with_destination_;
  }
  static void OnFinished(WebKitDownload*, gpointer self) { ++static_cast<RealDownloadTest*>(self)->ended_; }
};

TEST_F(RealDownloadTest, ASecondDownloadOfTheSameNameLeavesTheFirstUntouched) {
  // A plain int is enough because the second request is made after the first download has ended;
  // the test with two at once needs an atomic.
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
    // The suggested path is cut down to its base name, which then meets the existing file and gets
    // number 1.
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
    // The caller owns a reference to each returned download. Both are dropped before the ASSERT
    // below, which could leave the test early.
    downloads.push_back(webkit_web_view_download_uri(live_->view(), server_.Address("/facture").c_str()));
  }
  const bool ended = webkit_test::RunUntil([&] { return ended_ == 2; });
  for (WebKitDownload* download : downloads) g_object_unref(download);
  ASSERT_TRUE(ended);

  EXPECT_EQ(failed_, 0);
  EXPECT_THAT(FilesIn(kHome.folder()), ::testing::UnorderedElementsAre("facture.pdf", "facture (1).pdf"));
  // Either request may get either name, so the two contents are compared without order.
  EXPECT_THAT((std::vector{Contents(kHome.folder() / "facture.pdf"), Contents(kHome.folder() / "facture (1).pdf")}),
              ::testing::UnorderedElementsAre("%PDF 1", "%PDF 2"));
}

TEST_F(RealDownloadTest, AFailedDownloadLeavesNoFileBehind) {
  ServeBroken("/rompu", "rompu.pdf");
  ASSERT_TRUE(Download("/rompu"));

  // An empty folder alone would also fit a download that failed before it had a file; the
  // destination shows that there was one to clean up.
  EXPECT_EQ(failed_with_destination_, 1) << "failed before a file was reserved";
  EXPECT_THAT(FilesIn(kHome.folder()), ::testing::IsEmpty());
}

// What the desktop is told of downloads, and what choosing on a notice does.
class DownloadNoticeTest : public RealDownloadTest {
 protected:
  void SetUp() override {
    RealDownloadTest::SetUp();
    // A skip in the base SetUp returns from that function only; without this check the rest would
    // run without a view.
    if (IsSkipped()) return;
    if (test_support::SecretSession().empty()) GTEST_SKIP() << "no private D-Bus session";
    service_ = std::make_unique<test_support::FakeNotificationService>();
    ASSERT_TRUE(service_->ready());
    const fs::path opener = opened_.parent_path() / "opener";
    // The script appends its first argument as a line, so successive openings add up in the file.
    // The stream closes with the statement, as Linux refuses to execute a file still open for
    // writing.
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << opened_.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("QUENLORE_OPENER", opener.c_str(), 1);
  }
  // Runs after a skipped SetUp as well, when service_ may still be null; the folder around opened_
  // exists from construction on.
  void TearDown() override {
    unsetenv("QUENLORE_OPENER");
    service_.reset();
    std::error_code ignored;
    fs::remove_all(opened_.parent_path(), ignored);
  }

  // count is the total since the service started, so a second notice is awaited with 2 and read at
  // index 1.
  bool NoticesArrive(std::size_t count) {
    return webkit_test::RunUntil([&] { return service_->notices().size() >= count; });
  }
  // What the desktop's opener was given, once `count` addresses came.
  std::vector<std::string> Opened(std::size_t count) {
    std::vector<std::string> lines;
    webkit_test::RunUntil([&] {
      // Each poll reads the file from its start, so lines of the previous poll are dropped first.
      // If the wait fails, the caller gets what came so far and has to check the size.
      lines.clear();
      std::ifstream file(opened_);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      return lines.size() >= count;
    });
    return lines;
  }
  void Serve(const std::string& path, const std::string& file_name) {
    server_.Page(path, [file_name](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Disposition", "attachment; filename=\"" + file_name + "\"");
      response.set_content("%PDF", "application/pdf");
    });
  }

  std::unique_ptr<test_support::FakeNotificationService> service_;
  // mkdtemp writes into the temporary string's own buffer, which lives until the path has copied
  // it.
  const fs::path opened_ = fs::path(mkdtemp(std::string("/tmp/quenlore-opened-XXXXXX").data())) / "opened";
};

TEST_F(DownloadNoticeTest, ADownloadThatEndsSaysWhereItWentAndItsActionsOpenTheFileOrItsFolder) {
  Serve("/devis", "devis & co.pdf");
  ASSERT_TRUE(Download("/devis"));
  ASSERT_TRUE(NoticesArrive(1));
  const auto notice = service_->notices()[0];
  EXPECT_EQ(notice.application, "Quenlore Tesse");
  EXPECT_EQ(notice.summary, "Téléchargement terminé");
  EXPECT_EQ(notice.body, "devis &amp; co.pdf") << "a name is text, never markup";
  ASSERT_EQ(notice.actions.size(), 2u);
  EXPECT_EQ(notice.actions[0].second, "Ouvrir");
  EXPECT_EQ(notice.actions[1].second, "Afficher dans le dossier");

  // Keys this program did not give, and clicks on the notice itself, do nothing.
  service_->Choose(notice.id, "default");
  service_->Choose(notice.id, "7");
  service_->Choose(notice.id + 100, notice.actions[0].first);
  // Chosen last: an address opened by one of the three choices before it would break the count of
  // 1 below.
  service_->Choose(notice.id, notice.actions[0].first);
  const std::vector<std::string> opened = Opened(1);
  ASSERT_EQ(opened.size(), 1u);
  // The opener receives a file URI, in which the spaces are escaped. GLib turns it back into a
  // path for the caller to free, or returns null if it is not a valid file URI.
  gchar* path = g_filename_from_uri(opened[0].c_str(), nullptr, nullptr);
  ASSERT_NE(path, nullptr) << opened[0];
  EXPECT_EQ(std::string(path), (kHome.folder() / "devis & co.pdf").string());
  g_free(path);

  // Without a file manager on the bus, the folder opens.
  Serve("/plan", "plan.pdf");
  ASSERT_TRUE(Download("/plan"));
  ASSERT_TRUE(NoticesArrive(2));
  // The first address is still in the file, so the folder's is awaited as the second line.
  service_->Choose(service_->notices()[1].id, service_->notices()[1].actions[1].first);
  const std::vector<std::string> both = Opened(2);
  ASSERT_EQ(both.size(), 2u);
  gchar* folder = g_filename_from_uri(both[1].c_str(), nullptr, nullptr);
  ASSERT_NE(folder, nullptr) << both[1];
  EXPECT_EQ(std::string(folder), kHome.folder().string());
  g_free(folder);
}

TEST_F(DownloadNoticeTest, AFailedDownloadSaysSoAndOneCalledOffSaysNothing) {
  ServeBroken("/rompu", "rompu.pdf");
  ASSERT_TRUE(Download("/rompu"));
  ASSERT_TRUE(NoticesArrive(1));
  EXPECT_EQ(service_->notices()[0].summary, "Échec du téléchargement");
  EXPECT_EQ(service_->notices()[0].body, "rompu.pdf");
  EXPECT_TRUE(service_->notices()[0].actions.empty());

  // Called off by the page while under way: a slow download, cancelled.
  server_.Page("/lent", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"lent.pdf\"");
    response.set_content_provider(100000, "application/pdf", [](size_t offset, size_t, httplib::DataSink& sink) {
      // The first chunk leaves at once, so there is soon something to cancel. Each later one waits
      // 50 ms for 4 bytes: the 25000 chunks would take about 20 minutes, far longer than the test
      // needs.
      if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      sink.write("%PDF", 4);
      return true;
    });
  });
  WebKitDownload* slow = webkit_web_view_download_uri(live_->view(), server_.Address("/lent").c_str());
  ASSERT_TRUE(webkit_test::RunUntil([&] { return webkit_download_get_received_data_length(slow) > 0; }));
  // Read before the cancel, since the end may already be signalled during that call.
  const int before = ended_;
  webkit_download_cancel(slow);
  ASSERT_TRUE(webkit_test::RunUntil([&] { return ended_ > before; }));
  g_object_unref(slow);
  // Notices arrive in order: the next one is the next download's.
  Serve("/plan", "plan.pdf");
  ASSERT_TRUE(Download("/plan"));
  ASSERT_TRUE(NoticesArrive(2));
  // A notice for the cancelled download would sit at index 1 and show lent.pdf here.
  EXPECT_EQ(service_->notices()[1].body, "plan.pdf");
}

}  // namespace
}  // namespace webkit_runtime
