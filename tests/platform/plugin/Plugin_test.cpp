/*
 * Loads plugin modules through Open. It takes a folder, file name, entry symbol, ABI version and
 * table size, and returns a Loaded holding either the module's table or an error message. One test
 * opens both modules from the build folder. The other checks that each unusable case yields a null
 * table and a message naming the file and reason.
 */
#include "platform/plugin/Plugin.h"

#include <gtest/gtest.h>

#include "httpClient/CurlTable.h"
#include "platform/pdf/PdfEngineTable.h"
#include "support/TestSupport.h"

namespace {

using platform::plugin::Loaded;
using platform::plugin::Open;

// The defaults are the PDF engine's own entry and ABI version, so a case overrides only the
// argument it means to break.
Loaded OpenPdfEngine(const std::string& folder, const char* entry = kMirtavoPdfEngineEntry,
                     uint32_t abiVersion = MirtavoPdfEngine::kAbiVersion) {
  return Open(folder, kMirtavoPdfEngineFile, entry, abiVersion, sizeof(MirtavoPdfEngine));
}

TEST(PluginModule, BuildFolderHoldsBothModules) {
  Loaded pdf = OpenPdfEngine(platform::plugin::Folder());
  ASSERT_NE(pdf.table, nullptr) << pdf.error;
  EXPECT_EQ(static_cast<const MirtavoPdfEngine*>(pdf.table)->abiVersion, MirtavoPdfEngine::kAbiVersion);

  Loaded http = Open(platform::plugin::Folder(), kMirtavoCurlTableFile, kMirtavoCurlTableEntry,
                     MirtavoCurlTable::kAbiVersion, sizeof(MirtavoCurlTable));
  ASSERT_NE(http.table, nullptr) << http.error;
}

// A module that cannot be used is refused with a message naming the file and the reason; the
// caller turns it into a failed conversion.
TEST(PluginModule, RefusesWhatItCannotUse) {
  testsupport::ScratchDir dir;
  // 256 'x' bytes under the module's file name give the loader a file that is not a valid shared
  // object.
  dir.Write(kMirtavoPdfEngineFile, std::string(256, 'x'));
  const std::string build = platform::plugin::Folder();
  struct Case {
    const char* name;
    Loaded got;
    std::string expectedStart;
    std::string expectedPart;
  };
  const Case cases[] = {
      {"missing file", OpenPdfEngine(dir.path() + "/none"), "cannot load " + dir.path() + "/none/" + kMirtavoPdfEngineFile + ": ",
       "No such file"},
      {"not a shared object", OpenPdfEngine(dir.path()), "cannot load " + dir.path() + "/" + kMirtavoPdfEngineFile + ": ",
       "invalid ELF header"},
      {"no entry", OpenPdfEngine(build, kMirtavoCurlTableEntry), "cannot load " + build + "/" + kMirtavoPdfEngineFile,
       ": no entry mirtavo_curl_table"},
      {"other version", OpenPdfEngine(build, kMirtavoPdfEngineEntry, MirtavoPdfEngine::kAbiVersion + 1),
       "cannot load " + build + "/" + kMirtavoPdfEngineFile, ": built for another version of the library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.table, nullptr);
    // rfind from position 0 matches only at the start, so this is a prefix check. The reason part
    // may appear anywhere after it.
    EXPECT_EQ(c.got.error.rfind(c.expectedStart, 0), 0u) << c.got.error;
    EXPECT_NE(c.got.error.find(c.expectedPart), std::string::npos) << c.got.error;
  }
}

}  // namespace
