// The reader of binary PowerPoint presentations (".ppt", ".dps"): follows the chain of saved
// edits to the persist directories, collects the slide references of the document container,
// then walks the document container's records and each slide's, writing the text of every
// text atom that a style atom follows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fileText/TextReader.h"
#include "fileText/doc/mscfb/Mscfb.h"

namespace fileText {

class PptReader : public TextReader {
 public:
  // Records of the format, kept inside the reader so their names stay its own.
  struct RecordHeader {
    uint8_t recVer = 0;
    uint16_t recInstance = 0;
    uint16_t recType = 0;
    uint32_t recLen = 0;
  };

  struct PSR_CurrentUserAtom {
    uint32_t size = 0, magic = 0, offsetToCurrentEdit = 0;
    uint16_t lenUserName = 0, docFileVersion = 0;
    uint8_t majorVersion = 0, minorVersion = 0;
  };

  struct PSR_UserEditAtom {
    int32_t lastSlideID = 0;
    uint32_t version = 0, offsetLastEdit = 0, offsetPersistDirectory = 0, documentRef = 0, maxPersistWritten = 0;
    int16_t lastViewType = 0;
  };

  TextResult ToText(const std::string& path) override;
  // The text of a presentation read from `source`.
  TextResult ParsePpt(doc::mscfb::Source& source);

  // Bounds on what a file can make the walks do.
  static constexpr int kMaxSlideListDepth = 32;
  // The slide walks together read at most this many times the document stream.
  static constexpr uint64_t kSlideWalkFactor = 32;

 private:
  struct ParseContext {
    RecordHeader rh;
    uint64_t nCur = 0;
  };

  errorsXe::Error parseContexts();
  errorsXe::Error readCurrentUser();
  void persistDirectory();
  void readSlideList();
  uint64_t parseSlideList(int depth);
  void readText();
  bool findNextSlide(uint32_t& offset);
  // Runs one container walk, stopped at that container's end when `withinContainer`; false
  // when its budget ran out.
  bool parse(uint32_t offset, uint64_t* budget, bool withinContainer);
  // Walks each slide reference stored before the document container, within its bounds;
  // false when the budget ran out.
  bool walkContainersBefore(uint32_t documentAt, uint64_t& budget);
  // Writes the pending text of a block no style atom has ended.
  void writeUnstyledText();
  bool readRecordHeader(RecordHeader& rh);
  // Reads `len` bytes at the position into `body`; a read the stream cannot hold fails
  // without allocating.
  errorsXe::Error readBody(doc::mscfb::File& f, uint64_t len, std::string& body);
  errorsXe::Error skip(uint32_t len);
  uint32_t getPersistObjStreamPos(uint32_t id) const;
  void fillBufferWithText(std::string_view body);
  void fillBufferWithText2(std::string_view body);

  doc::mscfb::File* docStm_ = nullptr;
  doc::mscfb::File* currentUserStm_ = nullptr;
  PSR_CurrentUserAtom currentUserAtom_;
  bool haveLastUserEdit_ = false;
  PSR_UserEditAtom lastUserEdit_;
  std::vector<std::string> entryList_;  // persist directory bodies, newest edit first
  std::unordered_map<uint32_t, uint32_t> persist_;
  std::vector<uint32_t> slideRefs_;
  std::vector<ParseContext> cntexts_;
  uint32_t curSlideNum_ = 0;
  util::CText builder_;
  std::string tmpBuf_;
  errorsXe::Error lastErr_;
  bool isLineend_ = false;
  std::unordered_set<uint32_t> walked_;
};

}  // namespace fileText
