#include "libwinlinux/HttpRoad.h"

namespace libwinlinux {

// Downloads are not built yet.
fileText::Conversion httpFileToString(const std::string&, const std::string&, uint32_t, const std::string&) {
  fileText::Conversion c;
  c.code = fileText::kDownloadFailed;
  c.err = errorsXe::Error::Plain("downloads are not supported in this build");
  return c;
}

}  // namespace libwinlinux
