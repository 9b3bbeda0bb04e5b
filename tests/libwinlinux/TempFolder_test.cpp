// Every kind of temporary file or folder is made inside the temporary folder, whether its path ends
// in "/" or not and whether it comes from the settings file or from Load's argument.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mirtavo64.h"
#include "support/CreationWatch.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using testsupport::CreationWatch;
using testsupport::Fixture;
using testsupport::ScratchDir;
using testsupport::Taken;

struct Kind {
  const char* name;
  // Converts and returns the text (or "@ErrCode:N").
  std::function<std::string(const std::string& address)> convert;
};

const Kind kKinds[] = {
    {"ZipMembers", [](const std::string&) { return Taken(ToString(Fixture("zip/members.zip").c_str())); }},
    {"MailAttachments", [](const std::string&) { return Taken(ToString(Fixture("mail/attachments.eml").c_str())); }},
    {"HelpFileUnpacking", [](const std::string&) { return Taken(ToString(Fixture("chm/pages.chm").c_str())); }},
    {"Downloads", [](const std::string& address) { return Taken(HttpToString(address.c_str(), ".txt", 5000, "")); }},
};

enum class Source { kSettingsFile, kLoadArgument };

struct Case {
  Kind kind;
  Source source;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.kind.name; }

class TemporaryFolder : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override {
    Unload();
    std::filesystem::current_path(old_);
  }

  // Loads with the temporary folder `folder` given by the case's source, in the scratch folder.
  void LoadWith(const std::string& folder) {
    std::filesystem::current_path(dir_.path());
    if (GetParam().source == Source::kSettingsFile) {
      dir_.Write("baseconfig.json", R"({"tempPath": ")" + folder + R"("})");
      Load("");
    } else {
      std::filesystem::remove(dir_.path() + "/baseconfig.json");
      Load(folder.c_str());
    }
  }

  std::filesystem::path old_ = std::filesystem::current_path();
  ScratchDir dir_;
  testsupport::LoopbackServer server_{[](const testsupport::HttpRequest&, testsupport::Connection& c) {
    c.Send(testsupport::Response(200, "downloaded text"));
  }};
};

TEST_P(TemporaryFolder, IsJoinedToTheNameWithOneSlash) {
  const Kind& kind = GetParam().kind;
  const std::string address = server_.Url("/doc.txt");
  // The same conversion with a folder that ends in "/", as the reference.
  LoadWith(dir_.path() + "/reference/");
  const std::string want = kind.convert(address);
  ASSERT_EQ(want.rfind("@ErrCode:", 0), std::string::npos) << want;

  const std::string folder = dir_.path() + "/sub";
  LoadWith(folder);
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  CreationWatch watch({dir_.path(), folder});
  ASSERT_TRUE(watch.ok());
  EXPECT_EQ(kind.convert(address), want);

  const std::vector<std::string> created = watch.Created();
  ASSERT_FALSE(created.empty()) << "no temporary file or folder was made";
  // Made directly in the folder, none beside it.
  for (const std::string& path : created) {
    EXPECT_EQ(path.rfind(folder + "/", 0), 0u) << path;
    EXPECT_EQ(path.find('/', folder.size() + 1), std::string::npos) << path;
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Kind& kind : kKinds)
    for (Source source : {Source::kSettingsFile, Source::kLoadArgument}) cases.push_back({kind, source});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Kinds, TemporaryFolder, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.kind.name) + (info.param.source == Source::kSettingsFile
                                                                           ? "_FromSettingsFile"
                                                                           : "_FromLoadArgument");
                         });

void PrintTo(Source source, std::ostream* os) {
  *os << (source == Source::kSettingsFile ? "FromSettingsFile" : "FromLoadArgument");
}

// Load makes every missing level of the temporary folder, each 0777 under the umask.
class TemporaryFolderLevels : public ::testing::TestWithParam<Source> {
 protected:
  void TearDown() override {
    Unload();
    std::filesystem::current_path(old_);
  }
  std::filesystem::path old_ = std::filesystem::current_path();
  ScratchDir dir_;
};

TEST_P(TemporaryFolderLevels, AreAllMadeByLoad) {
  std::filesystem::current_path(dir_.path());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const std::string& folder : {std::string("deep/er/tmp"), dir_.path() + "/abs/olute/tmp/"}) {
    SCOPED_TRACE(folder);
    if (GetParam() == Source::kSettingsFile) {
      dir_.Write("baseconfig.json", R"({"tempPath": ")" + folder + R"("})");
      Load("");
    } else {
      std::filesystem::remove(dir_.path() + "/baseconfig.json");
      Load(folder.c_str());
    }
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
    // The folder serves: a ZIP member goes through it.
    EXPECT_EQ(Taken(ToString(Fixture("zip/members.zip").c_str())).find("@ErrCode:"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    Unload();
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, TemporaryFolderLevels, ::testing::Values(Source::kSettingsFile, Source::kLoadArgument),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(info.param == Source::kSettingsFile ? "FromSettingsFile"
                                                                                  : "FromLoadArgument");
                         });

// While it lives, files of this process may hold at most `bytes` bytes: a longer write fails
// with "File too large" instead of a signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  sighandler_t oldSignal_;
  bool ok_ = false;
};

// A member or attachment that the temporary folder does not take fails the conversion with the
// path and the system's reason, and leaves nothing behind.
struct Unusable {
  const char* name;
  const char* op;  // what failed, first in the message
  const char* reason;
  bool limitFileSize;
};

struct UnusableCase {
  Unusable folder;
  const char* kind;
  const char* fixture;
};
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.folder.name << "_" << c.kind; }

class UnusableTemporaryFolder : public ::testing::TestWithParam<UnusableCase> {
 protected:
  void TearDown() override { Unload(); }
  ScratchDir dir_;
};

TEST_P(UnusableTemporaryFolder, FailsTheConversionWithTheReason) {
  const UnusableCase& c = GetParam();
  std::string folder = dir_.path() + "/tmp";
  if (c.folder.limitFileSize) {
    std::filesystem::create_directories(folder);
  } else {
    // A path under a file: no folder can be made there.
    dir_.Write("file", "");
    folder = dir_.path() + "/file/tmp";
  }
  Load(folder.c_str());
  std::string got;
  {
    FileSizeLimit limit(c.folder.limitFileSize ? 1 : RLIM_INFINITY);
    ASSERT_TRUE(limit.ok());
    got = Taken(ToString(Fixture(c.fixture).c_str()));
  }
  EXPECT_EQ(got, "@ErrCode:1");
  const char* err = LastErr();
  ASSERT_NE(err, nullptr);
  const std::string message = err;
  EXPECT_EQ(message.rfind(std::string(c.folder.op) + " " + folder + "/", 0), 0u) << message;
  const std::string tail = std::string(": ") + c.folder.reason;
  EXPECT_TRUE(message.size() > tail.size() && message.substr(message.size() - tail.size()) == tail) << message;
  if (c.folder.limitFileSize) {
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
}

std::vector<UnusableCase> UnusableCases() {
  const Unusable folders[] = {
      {"UnderAFile", "open", "Not a directory", false},
      {"FileSizeLimit", "write", "File too large", true},
  };
  std::vector<UnusableCase> cases;
  for (const Unusable& folder : folders) {
    cases.push_back({folder, "ZipMember", "zip/members.zip"});
    cases.push_back({folder, "MailAttachment", "mail/attachments.eml"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableTemporaryFolder, ::testing::ValuesIn(UnusableCases()),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) {
                           return std::string(info.param.folder.name) + "_" + info.param.kind;
                         });

}  // namespace
