// The program and the desktop's notification service, on a private session bus: what the user is told of
// a download.
#include <gtest/gtest.h>

#include <filesystem>

#include "end_to_end.h"
#include "support/notification_service.h"
#include "support/secret_session.h"

namespace {

using namespace e2e_test;

class NoticeTest : public EndToEndTest {
 protected:
  void SetUp() override {
    // The skip returns from SetUp before the base runs, so no demo service is started for a test
    // that cannot go on.
    if (test_support::SecretSession().empty()) GTEST_SKIP() << "no private D-Bus session";
    EndToEndTest::SetUp();
  }
};

TEST_F(NoticeTest, ADownloadFromTheSiteIsSavedAndTheNoticeNamesTheFile) {
  // Declared before the program, so it is there before any notice can be sent and is destroyed
  // after the program's object.
  test_support::FakeNotificationService service;
  ASSERT_TRUE(service.ready());
  auto program = StartProgram("/essais/fichier");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fichier"));
  ClickCentre(window);

  // A plain x_.WaitUntil would not run GLib's main context, through which the bus messages come.
  // The assertion also guards the notices()[0] below.
  ASSERT_TRUE(WaitAnswering([&] { return !service.notices().empty(); })) << "no notice";
  EXPECT_EQ(service.notices()[0].summary, "Téléchargement terminé");
  EXPECT_EQ(service.notices()[0].body, "devis.pdf");
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "Downloads" / "devis.pdf"));
  EXPECT_EQ(x_.Title(window), "Fichier") << "the page stays";
  Close(*program, window);
}

TEST_F(NoticeTest, ThePolicysDownloadFolderTakesTheDownloads) {
  if (!PolicyFile::kPossible) GTEST_SKIP() << "this build reads the system's policy folder";
  test_support::FakeNotificationService service;
  ASSERT_TRUE(service.ready());
  const std::filesystem::path folder = home_.path() / "Cabinet";
  std::filesystem::create_directory(folder);
  // Must be on disk before the program starts, and stays there until the test's end. The "~" is
  // expected to lead to home_, hence to the folder made above.
  const PolicyFile policies(R"({"DownloadDirectory": "~/Cabinet"})");
  auto program = StartProgram("/essais/fichier");
  const XWindow window = WindowOf(*program);
  ASSERT_TRUE(WaitForSite(window, "Fichier"));
  ClickCentre(window);

  ASSERT_TRUE(WaitAnswering([&] { return !service.notices().empty(); })) << "no notice";
  EXPECT_TRUE(std::filesystem::exists(folder / "devis.pdf"));
  // Checked only once the notice has come: any earlier, the file could be absent merely because
  // the download had not got that far.
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "Downloads" / "devis.pdf"));
  Close(*program, window);
}

}  // namespace
