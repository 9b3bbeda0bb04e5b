#include "fileText/doc/DocText.h"

#include <fcntl.h>
#include <unistd.h>

#include "fileText/doc/ParseDoc.h"

namespace fileText::doc {

TextResult DocText::ToText(const std::string& path) {
  // An unopened file is read as a source whose every read fails ("invalid argument").
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  mscfb::FdSource source(fd);
  ParsedText parsed = ParseDoc(source);
  TextResult result;
  if (parsed.err) {
    result.err = std::move(parsed.err);
    return result;
  }
  result.text = std::move(parsed.text);
  return result;
}

}  // namespace fileText::doc
