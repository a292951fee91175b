// The loader: finding the runtime module, the user data folder, and completions that always arrive
// later through the message loop.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "web_view_fixture.h"
#include "webview2/com_callback.h"

namespace webview_test {
namespace {

using webview2::ComPtr;

// Adds to the web view fixture a way to call the loader directly. Create returns what the call
// itself says, and completions_ and environment_ hold what the message loop delivers later, so a
// test can tell an immediate failure from a delayed one.
class LoaderTest : public WebViewTest {
 protected:
  // Requests an environment; records each completion.
  HRESULT Create(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options = nullptr) {
    const auto handler = webview2::MakeCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Environment* environment) {
          completions_.push_back(result);
          environment_ = ComPtr(environment);
          return S_OK;
        });
    // The local handler reference goes when this returns, before the completion has arrived, so
    // the pending request lives on the reference the loader holds. The test object must outlive it
    // too, as the callback writes to its members.
    return CreateCoreWebView2EnvironmentWithOptions(nullptr, user_data_folder, options, handler.Get());
  }

  // A list rather than one value, so that no completion, one and a repeated one can be told apart.
  std::vector<HRESULT> completions_;
  ComPtr<ICoreWebView2Environment> environment_;
};

TEST_F(LoaderTest, AnyRuntimeThatCannotBeUsedFailsInTheCallAndNeverCompletes) {
  TempFolder folder;
  const std::filesystem::path text_file = folder.path() / "not-a-library.so";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // loader tries the file.
  std::ofstream(text_file) << "text";
  // A missing path and a folder both count as not found, while a file that exists but is no
  // library gives the module error.
  const struct {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {"/nonexistent/webview-runtime.so", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {folder.path().string(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {text_file.string(), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("QUENLORE_WEBVIEW_RUNTIME", c.path.c_str(), 1);
    EXPECT_EQ(Create(nullptr), c.expected);
    // Gives a completion that was wrongly queued the chance to arrive before the list is checked.
    RunUntilIdle();
    EXPECT_TRUE(completions_.empty());
  }
  EXPECT_TRUE(runtime_.Environments().empty());
}

TEST_F(LoaderTest, CompletesThroughTheMessageLoopWithTheOptionsGiven) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  ASSERT_EQ(CreateCoreWebView2EnvironmentOptions(options.Receive()), S_OK);
  options->put_Language(L"fr-FR");

  EXPECT_EQ(Create(nullptr, options.Get()), S_OK);
  EXPECT_TRUE(completions_.empty()) << "completed inside the call";
  RunUntilIdle();
  ASSERT_EQ(completions_, std::vector<HRESULT>{S_OK});
  EXPECT_TRUE(environment_);
  ASSERT_EQ(runtime_.Environments().size(), 1u);
  EXPECT_EQ(runtime_.Environments()[0].language, L"fr-FR");
  // A null folder reaches the runtime as an empty string.
  EXPECT_EQ(runtime_.Environments()[0].user_data_folder, L"");
}

TEST_F(LoaderTest, AnEnvironmentFailureArrivesAsTheCompletion) {
  runtime_.FailNextCreation(scripted::Failure::kEnvironment);
  // The call succeeds although creation is going to fail: the request was accepted, and the
  // failure is left to the completion, which brings no environment.
  EXPECT_EQ(Create(nullptr), S_OK);
  RunUntilIdle();
  EXPECT_EQ(completions_, std::vector<HRESULT>{E_FAIL});
  EXPECT_FALSE(environment_);
}

TEST_F(LoaderTest, MakesTheMissingUserDataFoldersForTheOwnerOnly) {
  TempFolder root;
  // Two levels are missing below the root, and the loop below checks the mode of both, not just
  // that of the last one.
  const std::filesystem::path folder = root.path() / "a" / "Quenlore Tesse";
  const std::wstring wide = folder.wstring();
  EXPECT_EQ(Create(wide.c_str()), S_OK);
  RunUntilIdle();
  EXPECT_EQ(completions_, std::vector<HRESULT>{S_OK});
  for (const auto& made : {folder, folder.parent_path()}) {
    struct stat status {};
    ASSERT_EQ(stat(made.c_str(), &status), 0) << made;
    EXPECT_EQ(status.st_mode & 0777, 0700u) << made;
  }
  EXPECT_EQ(runtime_.Environments().back().user_data_folder, wide);

  // An existing folder is used as it is.
  chmod(folder.c_str(), 0750);
  EXPECT_EQ(Create(wide.c_str()), S_OK);
  RunUntilIdle();
  struct stat status {};
  stat(folder.c_str(), &status);
  // 0750 differs from the 0700 given to new folders, so a mode that was applied again would show.
  EXPECT_EQ(status.st_mode & 0777, 0750u);
}

// The runtime then keeps no data for the session; a folder is never a reason to miss the site.
TEST_F(LoaderTest, AUserDataFolderThatCannotBeMadeIsLeftToTheRuntime) {
  TempFolder root;
  std::ofstream(root.path() / "file") << "x";
  // A plain file stands where a parent folder would have to be, so creation fails whatever rights
  // the test runs with.
  const std::wstring wide = (root.path() / "file" / "Quenlore Tesse").wstring();
  EXPECT_EQ(Create(wide.c_str()), S_OK);
  RunUntilIdle();
  EXPECT_EQ(completions_, std::vector<HRESULT>{S_OK});
  ASSERT_EQ(runtime_.Environments().size(), 1u);
  EXPECT_EQ(runtime_.Environments()[0].user_data_folder, wide);
}

TEST_F(LoaderTest, OptionsAnswerOnlyTheirOwnInterfaces) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  ASSERT_EQ(CreateCoreWebView2EnvironmentOptions(options.Receive()), S_OK);
  LPWSTR language = nullptr;
  ASSERT_EQ(options->get_Language(&language), S_OK);
  // A language that was not set reads as an empty string, not as null, and the caller frees it
  // like any other.
  EXPECT_STREQ(language, L"");
  CoTaskMemFree(language);

  void* object = nullptr;
  EXPECT_EQ(options->QueryInterface(IID_IUnknown, &object), S_OK);
  // A successful query adds a reference, which is given back here. The variable keeps its old
  // value, so the null check after the next query proves that a refused one clears it.
  static_cast<IUnknown*>(object)->Release();
  EXPECT_EQ(options->QueryInterface(ICoreWebView2Settings::kIid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_FALSE(options.As<ICoreWebView2Environment>());
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// The SDK's defaults: nothing added, a target release given, no single sign-on; each setting reads back.
TEST_F(LoaderTest, OptionsStartAtTheSdksDefaultsAndKeepWhatIsSet) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  ASSERT_EQ(CreateCoreWebView2EnvironmentOptions(options.Receive()), S_OK);
  const auto read = [&](HRESULT (STDMETHODCALLTYPE ICoreWebView2EnvironmentOptions::*get)(LPWSTR*)) {
    LPWSTR text = nullptr;
    EXPECT_EQ((options.Get()->*get)(&text), S_OK);
    // Keeps a null result apart from an empty string, which a plain conversion could not do.
    std::wstring copy = text != nullptr ? text : L"(null)";
    CoTaskMemFree(text);
    return copy;
  };
  using Options = ICoreWebView2EnvironmentOptions;
  EXPECT_EQ(read(&Options::get_AdditionalBrowserArguments), L"");
  EXPECT_NE(read(&Options::get_TargetCompatibleBrowserVersion), L"");
  // Starts as the opposite of the expected default, so the FALSE below must have been written by
  // the getter.
  BOOL single_sign_on = TRUE;
  EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
  EXPECT_FALSE(single_sign_on);

  options->put_AdditionalBrowserArguments(L"--a");
  options->put_TargetCompatibleBrowserVersion(L"1.2.3.4");
  options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE);
  EXPECT_EQ(read(&Options::get_AdditionalBrowserArguments), L"--a");
  EXPECT_EQ(read(&Options::get_TargetCompatibleBrowserVersion), L"1.2.3.4");
  // The variable still holds FALSE from the first read, so TRUE can come from this call alone.
  EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
  EXPECT_TRUE(single_sign_on);
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
}

}  // namespace
}  // namespace webview_test
