// One mail message parsed into what the mail reader shows: subject, date, address lists, the
// plain-text and HTML bodies and the attachments. The parser keeps no state between calls, so
// any number of threads may parse at once; every size it allocates is bounded by the input, and
// nesting, header counts and decoded text are capped (see the constants below).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "errorsXe/Error.h"
#include "platform/timefmt/Zone.h"

namespace fileText::eml {

// Multipart bodies nested deeper than this are not opened: the part stays one leaf.
inline constexpr int kMaxNesting = 50;
// More header lines than this in one header block fail the block.
inline constexpr size_t kMaxHeaders = 10000;

struct RawHeader {
  std::string Key;    // as written, up to the colon
  std::string Value;  // folded lines joined, CR LF pairs removed
};

struct MailboxAddr {
  std::string name, local, domain;
  std::string Email() const { return local + "@" + domain; }
  std::string Name() const { return name.empty() ? Email() : name; }
};

struct GroupAddr {
  std::string name;
  std::vector<MailboxAddr> boxes;
  std::string Email() const { return {}; }
  std::string Name() const { return name; }
};

using Address = std::variant<MailboxAddr, GroupAddr>;
std::string EmailOf(const Address& address);
std::string NameOf(const Address& address);

// A header block with lookups that ignore letter case; names kept in the canonical form
// ("content-type" becomes "Content-Type").
class Headers {
 public:
  void Add(std::string key, std::string value) { fields_.emplace_back(std::move(key), std::move(value)); }
  // The first value of the name, or nullptr.
  const std::string* First(std::string_view name) const;
  void Remove(std::string_view name);
  // Continues the last value with a folded line.
  void AppendToLast(std::string_view more) {
    if (fields_.empty() || more.empty()) return;
    std::string& value = fields_.back().second;
    if (!value.empty()) value.push_back(' ');
    value.append(more);
  }
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// One leaf of a MIME body.
struct Part {
  std::string Type;      // the whole Content-Type value as written
  std::string Charset;   // the text after "charset=" up to the end of the value, or "UTF-8"
  std::string Transfer;  // Content-Transfer-Encoding, empty when absent
  std::string Location;  // Content-Location, empty when absent (web archives)
  // The content: quoted-printable already decoded; base64 not (mail) or decoded (web archives).
  // A view into the parsed bytes, or into `storage` when decoding made new bytes.
  std::string_view Data;
  std::shared_ptr<const std::string> storage;
  Headers Header;

  // Makes `bytes` the content, held by the part.
  void Own(std::string bytes) {
    storage = std::make_shared<const std::string>(std::move(bytes));
    Data = *storage;
  }
};

struct Attachment {
  std::string Filename;
  // The content as the part holds it (quoted-printable already decoded): a view into the parsed
  // message, or into `storage`. Base64 is decoded only when asked for, as a message converts
  // only its first few attachments.
  std::string_view Raw;
  std::shared_ptr<const std::string> storage;
  bool base64 = false;
  // A carried message without a file name of its own, listed under its subject: never opened,
  // so it takes none of the places of the attachments that are converted.
  bool listedOnly = false;
  // The decoded content; damaged base64 keeps the bytes before the damage.
  std::string Data() const;
};

struct Mail {
  platform::timefmt::Time Date = ZeroTime();
  std::vector<Address> From, ReplyTo, To, Cc, Bcc;
  std::string Subject;
  std::string Text;
  std::string Html;
  std::vector<Attachment> Attachments;

  // January 1 of year 1, 00:00:00 UTC: the date of a message without a usable Date header.
  static platform::timefmt::Time ZeroTime();
};

struct MailResult {
  Mail mail;
  errorsXe::Error err;
};

// The whole message. On a failure of the header block the record is empty; on a failure of the
// body it holds the headers read before it. The attachments view `message`, which must outlive
// them.
MailResult Parse(std::string_view message);

struct RawResult {
  std::vector<RawHeader> headers;
  std::string_view body;  // a view into the message
  errorsXe::Error err;
};
// Cuts the top header block into headers and finds the body ("unexpected EOF" when no empty
// line ends the block).
RawResult ParseRaw(std::string_view message);

MailResult Process(const std::vector<RawHeader>& headers, std::string_view body);

// The sixteen mail date layouts; the zero time when none reads the whole value.
platform::timefmt::Time ParseDate(std::string_view value);

// Address lists: the addresses read before the first bad piece; an unreadable token empties
// the list.
struct AddressListResult {
  std::vector<Address> list;
  errorsXe::Error err;
};
AddressListResult parseAddressList(std::string_view value);

// Each address as its decoded name and "<" address ">", joined by `separator`.
std::string JoinAddress(const std::vector<Address>& addresses, std::string_view separator);

}  // namespace fileText::eml
