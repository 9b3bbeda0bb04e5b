#include "fileText/mind/MindText.h"

#include "fileText/Package.h"
#include "fileText/mind/JsonText.h"
#include "fileText/mind/MapJsonText.h"
#include "fileText/mind/XmlText.h"
#include "util/Text.h"

namespace fileText {

using platform::zip::Archive;
using platform::zip::Entry;

// A member is the format's when its name holds `word` (case included) and its extension in
// lower case is `ext`. An empty `bodyName` means the members are JSON.
struct MindFormat {
  std::string_view word, ext, bodyName;
  LabelTable labels;
};

namespace {

const MindFormat kEmmx{"page", ".xml", "page", {{"tp", "*"}, {"title", "*"}, {"Text", "\n\r"}}};
const MindFormat kXmind{"content", ".xml", "sheet", {{"title", "*"}, {"topic", "\n\r"}}};
const MindFormat kGmind{"content", ".json", "", {{"text", "*"}, {"data", "\n\r"}}};
constexpr std::string_view kXmindMapMember = "content.json";

}  // namespace

TextResult MindText::ToText(const std::string& path) {
  builder_.clear();
  budget_ = ReadBudget(readLimit_);
  mapMemberOf_ = nullptr;
  const std::string ext = util::LowerExt(path);
  ZipEntryHandler handler;
  if (ext == ".emmx") handler = [this](Archive& a, const Entry& e) { return praseEmmxZipFile(a, e); };
  else if (ext == ".xmind") handler = [this](Archive& a, const Entry& e) { return praseXmindZipFile(a, e); };
  else if (ext == ".gmind") handler = [this](Archive& a, const Entry& e) { return praseGmindZipFile(a, e); };
  else return {{}, errorsXe::Error::Plain("unknow error")};
  errorsXe::Error err = ListZipFile(path, handler);
  return {std::move(builder_), err};
}

ListStep MindText::praseEmmxZipFile(Archive& archive, const Entry& entry) { return walkMember(kEmmx, archive, entry); }
ListStep MindText::praseGmindZipFile(Archive& archive, const Entry& entry) { return walkMember(kGmind, archive, entry); }

// Current versions keep the map in content.json, beside a content.xml that only says the file
// needs a newer program; older ones have content.xml alone.
ListStep MindText::praseXmindZipFile(Archive& archive, const Entry& entry) {
  if (mapMemberOf_ != &archive) {
    mapMemberOf_ = &archive;
    mapMember_.reset();
    for (const Entry& e : archive.entries()) {
      if (!e.isFolder && e.name == kXmindMapMember) {
        mapMember_ = e.index;
        break;
      }
    }
  }
  if (!mapMember_) return walkMember(kXmind, archive, entry);
  if (entry.index != *mapMember_) return {};
  std::string content;
  if (ListStep read = readMember(archive, entry, content); !read.goOn) return read;
  MapJsonText walker(entry.name);
  errorsXe::Error err = walker.parse(content);
  AppendCapped(builder_, walker.text());
  return {!err, err};
}

ListStep MindText::readMember(Archive& archive, const Entry& entry, std::string& content) {
  if (auto err = budget_.Check()) return {false, err};
  errorsXe::Error readErr = archive.ReadAll(entry, content, kMaxTextBytes);
  budget_.Spend(content.size());
  // A member that gives no byte at all could not be opened, which ends the listing; one that
  // fails part way is walked as far as it was read.
  if (readErr && content.empty()) return {false, readErr};
  return {};
}

ListStep MindText::walkMember(const MindFormat& format, Archive& archive, const Entry& entry) {
  if (entry.name.find(format.word) == std::string::npos || util::LowerExt(entry.name) != format.ext) return {};
  std::string content;
  if (ListStep read = readMember(archive, entry, content); !read.goOn) return read;
  if (format.bodyName.empty()) {
    JsonText walker = NewJsonText(entry.name, format.labels);
    (void)walker.parse(content);
    AppendCapped(builder_, walker.text());
  } else {
    XmlText walker = NewXmlText(std::string(format.bodyName), format.labels);
    (void)walker.parseBody(content);
    AppendCapped(builder_, walker.text());
  }
  return {};
}

}  // namespace fileText
