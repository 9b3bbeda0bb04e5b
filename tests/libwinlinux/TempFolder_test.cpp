// Every kind of temporary file or folder is made inside the temporary folder, whether its path ends
// in "/" or not and whether it comes from the settings file or from Load's argument.
#include <gtest/gtest.h>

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

}  // namespace
