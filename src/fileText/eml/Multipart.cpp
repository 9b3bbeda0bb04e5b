#include "fileText/eml/Multipart.h"

#include <string.h>

#include <memory>

#include "fileText/TextReader.h"
#include "fileText/eml/Decode.h"
#include "fileText/eml/MediaType.h"
#include "httpClient/Params.h"
#include "util/Text.h"

namespace fileText::eml {
namespace {

constexpr const char* kNextPartEof = "multipart: NextPart: EOF";

std::string_view TrimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) v.remove_suffix(1);
  return v;
}

// The line at `pos`, its line feed included.
std::string_view LineAt(std::string_view data, size_t pos) {
  size_t lf = data.find('\n', pos);
  return data.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf + 1 - pos);
}

std::string_view SkipBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  return v;
}

// Nothing but blanks, tabs and line ends: what may follow the last delimiter of a body without
// making a part of it.
bool OnlyWhiteSpace(std::string_view rest) { return rest.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The bytes that may follow a boundary where one ends a part: nothing, a blank, a line end or "--".
bool EndsBoundary(std::string_view after) {
  if (after.empty()) return true;
  const char c = after.front();
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return true;
  return after.size() >= 2 && after[0] == '-' && after[1] == '-';
}

// memmem's search stays linear whatever the boundary, where a naive search is not.
size_t Find(std::string_view hay, std::string_view needle, size_t from) {
  if (from > hay.size()) return std::string_view::npos;
  const void* at = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return at ? static_cast<size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
}

// Decoded bytes of one walk: quoted-printable copies of nested bodies could otherwise multiply
// with the nesting.
struct Budget {
  size_t used = 0;
  void Take(size_t bytes) {
    used += bytes;
    CheckTextSize(used);
  }
};

// `owner` holds the bytes `data` views, when they are not the caller's (a decoded part).
// `sink`, when given, takes each leaf of this level as it is found instead of the result.
PartsResult Walk(std::string_view contentType, std::string_view data, WalkRules rules, int depth, Budget& budget,
                 const std::shared_ptr<const std::string>& owner, const LeafSink* sink = nullptr) {
  PartsResult result;
  auto keep = [&](Part&& part) {
    if (!sink) {
      result.parts.push_back(std::move(part));
      return;
    }
    (*sink)(std::move(part));
    ++result.handed;
  };
  MediaType media;
  if (errorsXe::Error err = ParseMediaType(contentType, media)) {
    result.err = err;
    return result;
  }
  const std::string* boundary = media.Param("boundary");
  if (!boundary || boundary->empty()) {
    result.err = errorsXe::Error::Plain("multipart specified without boundary");
    return result;
  }
  if (depth >= kMaxNesting) {
    result.err = errorsXe::Error::Plain("multipart nested too deeply");
    return result;
  }
  MultipartReader reader(data, *boundary);
  for (;;) {
    Headers headers;
    std::string_view raw;
    errorsXe::Error err;
    MultipartReader::Step step = reader.Next(headers, raw, err);
    if (step == MultipartReader::Step::kEnd) return result;
    if (step == MultipartReader::Step::kError) {
      result.err = err;
      return result;
    }
    std::shared_ptr<const std::string> decoded;
    std::string_view content = raw;
    if (const std::string* cte = headers.First("Content-Transfer-Encoding");
        cte && EqualNoCase(*cte, "quoted-printable")) {
      BytesResult qp = QuotedPrintableDecode(raw);
      budget.Take(qp.bytes.size());
      decoded = std::make_shared<const std::string>(std::move(qp.bytes));
      content = *decoded;
      headers.Remove("Content-Transfer-Encoding");
      if (qp.err && rules == WalkRules::kWebArchive) {
        result.err = qp.err;
        return result;
      }
    }
    const std::string* declared = headers.First("Content-Type");
    const std::string type = declared ? *declared : std::string("text/plain; charset=us-ascii");

    const std::shared_ptr<const std::string>& contentOwner = decoded ? decoded : owner;
    PartsResult nested = Walk(type, content, rules, depth + 1, budget, contentOwner);
    if (!nested.err) {
      for (Part& part : nested.parts) keep(std::move(part));
      continue;
    }
    if (rules == WalkRules::kWebArchive && type.find("text/plain") == std::string::npos &&
        type.find("text/html") == std::string::npos)
      continue;
    Part leaf;
    leaf.Type = type;
    leaf.Charset = CharsetOfType(type);
    if (const std::string* cte = headers.First("Content-Transfer-Encoding")) leaf.Transfer = *cte;
    if (rules == WalkRules::kWebArchive) {
      if (const std::string* location = headers.First("Content-Location")) leaf.Location = *location;
    }
    // A web archive's base64 parts are decoded here; everything else stays a view of the mail.
    if (rules == WalkRules::kWebArchive && EqualNoCase(leaf.Transfer, "base64")) {
      BytesResult bytes = Base64Decode(content);
      budget.Take(bytes.bytes.size());
      leaf.Own(std::move(bytes.bytes));
    } else {
      leaf.Data = content;
      leaf.storage = contentOwner;
    }
    leaf.Header = std::move(headers);
    keep(std::move(leaf));
  }
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t i = from; i + needle.size() <= text.size(); ++i)
    if (EqualNoCase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return FindNoCase(text, needle) != std::string_view::npos;
}

const std::string* Headers::First(std::string_view name) const {
  for (const auto& [key, value] : fields_)
    if (EqualNoCase(key, name)) return &value;
  return nullptr;
}

void Headers::Remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return EqualNoCase(field.first, name); });
}

BlockEnd ReadHeaderBlock(std::string_view data, size_t& pos, Headers& out, errorsXe::Error& err) {
  size_t count = 0;
  bool lastKept = false;
  while (pos < data.size()) {
    std::string_view line = LineAt(data, pos);
    // A last line without its line end is read too: the data end inside the block.
    const bool ended = line.back() == '\n';
    pos += line.size();
    std::string_view content = ended ? line.substr(0, line.size() - 1) : line;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    if (content.empty()) return BlockEnd::kEmptyLine;
    if (content.front() == ' ' || content.front() == '\t') {
      if (lastKept) out.AppendToLast(TrimBlanks(content));
      continue;
    }
    size_t colon = content.find(':');
    lastKept = colon != std::string_view::npos && colon > 0;
    if (!lastKept) continue;
    if (++count > kMaxHeaders) {
      err = errorsXe::Error::Plain("too many header fields");
      return BlockEnd::kFailed;
    }
    out.Add(httpClient::CanonicalHeaderKey(std::string(TrimBlanks(content.substr(0, colon)))), std::string(TrimBlanks(content.substr(colon + 1))));
  }
  return BlockEnd::kDataEnd;
}

MultipartReader::MultipartReader(std::string_view data, std::string_view boundary)
    : data_(data), dash_("--" + std::string(boundary)), nlDash_("\r\n" + dash_) {}

bool MultipartReader::IsDelimiter(std::string_view line) const {
  if (line.substr(0, dash_.size()) != dash_) return false;
  std::string_view rest = SkipBlanks(line.substr(dash_.size()));
  return rest == "\r\n" || rest == "\n";
}

bool MultipartReader::IsCutDelimiter(std::string_view line) const {
  if (line.substr(0, dash_.size()) != dash_) return false;
  std::string_view rest = SkipBlanks(line.substr(dash_.size()));
  return rest.empty() || rest == "\r";
}

bool MultipartReader::IsClose(std::string_view line) const {
  if (line.substr(0, dash_.size()) != dash_) return false;
  std::string_view rest = line.substr(dash_.size());
  if (rest.substr(0, 2) != "--") return false;
  rest = SkipBlanks(rest.substr(2));
  return rest.empty() || rest == "\r\n" || rest == "\n";
}

MultipartReader::Step MultipartReader::Next(Headers& headers, std::string_view& content, errorsXe::Error& err) {
  for (;;) {
    if (pos_ >= data_.size()) {
      // A cut message: the parts read so far are the body, the last one ending with the data.
      if (partsRead_ > 0) return Step::kEnd;
      err = errorsXe::Error::Plain(kNextPartEof);
      return Step::kError;
    }
    std::string_view line = LineAt(data_, pos_);
    if (IsClose(line)) {
      pos_ = data_.size();
      return Step::kEnd;
    }
    if (IsDelimiter(line) || IsCutDelimiter(line)) {
      // A first delimiter ended by a bare line feed: the parts end with bare line feeds too.
      if (partsRead_ == 0 && (line.size() < 2 || line[line.size() - 2] != '\r')) nlDash_ = "\n" + dash_;
      pos_ += line.size();
      if (!OnlyWhiteSpace(data_.substr(pos_))) break;
      // The data end on the delimiter, or with blank lines after it: no part follows it, also
      // when it is the first, so a message cut there keeps its headers.
      pos_ = data_.size();
      return Step::kEnd;
    }
    if (partsRead_ > 0) {
      err = errorsXe::Error::Plain("multipart: unexpected line in Next()");
      return Step::kError;
    }
    pos_ += line.size();  // the preamble
  }
  switch (ReadHeaderBlock(data_, pos_, headers, err)) {
    case BlockEnd::kFailed: return Step::kError;
    case BlockEnd::kDataEnd:
      // The data end inside the part's header block: the part keeps what was read and no content.
      ++partsRead_;
      content = {};
      return Step::kPart;
    case BlockEnd::kEmptyLine: break;
  }
  ++partsRead_;
  // An empty part: the delimiter follows the header block at once.
  if (data_.compare(pos_, dash_.size(), dash_) == 0 && EndsBoundary(data_.substr(pos_ + dash_.size()))) {
    content = {};
    return Step::kPart;
  }
  size_t from = pos_;
  for (;;) {
    size_t at = Find(data_, nlDash_, from);
    if (at == std::string_view::npos) {
      content = data_.substr(pos_);
      pos_ = data_.size();
      return Step::kPart;
    }
    if (EndsBoundary(data_.substr(at + nlDash_.size()))) {
      content = data_.substr(pos_, at - pos_);
      pos_ = at + nlDash_.size() - dash_.size();
      return Step::kPart;
    }
    from = at + 1;
  }
}

PartsResult bodyToParts(std::string_view contentType, std::string_view data, WalkRules rules) {
  Budget budget;
  return Walk(contentType, data, rules, 0, budget, nullptr);
}

PartsResult WalkLeaves(std::string_view contentType, std::string_view data, WalkRules rules, const LeafSink& onLeaf) {
  Budget budget;
  return Walk(contentType, data, rules, 0, budget, nullptr, &onLeaf);
}

std::string CharsetOfType(std::string_view contentType) {
  const size_t at = FindNoCase(contentType, "charset=");
  return at == std::string_view::npos ? std::string("UTF-8") : stdCharset(contentType.substr(at + 8));
}

}  // namespace fileText::eml
