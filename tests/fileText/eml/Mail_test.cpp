// The header block, the body walk and attachments of the mail parser.
#include "fileText/eml/Mail.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fileText/eml/Decode.h"
#include "fileText/eml/Multipart.h"

namespace fileText::eml {
namespace {

TEST(ParseRaw, CutsHeadersAndFindsTheBodyWithEitherLineEnd) {
  // Both line endings must give the same headers and body. The one difference, in the folded
  // value, is pinned by the ternary below.
  for (std::string nl : {"\r\n", "\n"}) {
    std::string message = "Subject: a" + nl + " folded" + nl + "X-Two:\tb" + nl + nl + "body" + nl;
    RawResult raw = ParseRaw(message);
    ASSERT_FALSE(raw.err);
    ASSERT_EQ(raw.headers.size(), 2u);
    EXPECT_EQ(raw.headers[0].Key, "Subject");
    // The line break of a fold goes with CR LF; a lone LF stays.
    EXPECT_EQ(raw.headers[0].Value, nl == "\n" ? "a\n folded" : "a folded");
    // The tab after "X-Two:" is stripped like a blank, so the value is just "b".
    EXPECT_EQ(raw.headers[1].Value, "b");
    // The body starts after the empty line and keeps its final line end.
    EXPECT_EQ(raw.body, "body" + nl);
  }
}

TEST(ParseRaw, OddBlocks) {
  // A header block with no empty line after it, including empty input, fails with "unexpected
  // EOF".
  EXPECT_EQ(ParseRaw("Subject: no end\r\n").err.message(), "unexpected EOF");
  EXPECT_EQ(ParseRaw("").err.message(), "unexpected EOF");
  // A blank before the colon stays part of the key, so the header is not recognised.
  EXPECT_EQ(Parse("Subject : x\r\n\r\n").mail.Subject, "");
  // An empty value is empty with either line end, and the next header stays its own.
  for (std::string nl : {"\r\n", "\n"}) {
    // "Subject:" has an empty value, and "X:" holds only blanks before a folded continuation. Only
    // the first two headers are checked here, to show that an empty value does not swallow the
    // next line.
    RawResult empty = ParseRaw("Subject:" + nl + "To: a@b" + nl + "X:  " + nl + " folded" + nl + nl);
    ASSERT_EQ(empty.headers.size(), 3u) << (nl == "\n" ? "LF" : "CRLF");
    EXPECT_EQ(empty.headers[0].Value, "");
    EXPECT_EQ(empty.headers[1].Key, "To");
    EXPECT_EQ(empty.headers[1].Value, "a@b");
  }
  // A line without a colon runs into the next key.
  RawResult raw = ParseRaw("junk\r\nSubject: x\r\n\r\n");
  ASSERT_EQ(raw.headers.size(), 1u);
  // The key runs up to the first colon, across the line end, so the junk line and the line end
  // become part of the key.
  EXPECT_EQ(raw.headers[0].Key, "junk\r\nSubject");
}

TEST(ParseRaw, CapsTheNumberOfHeaders) {
  std::string message;
  // The loop runs through kMaxHeaders inclusive, so it writes kMaxHeaders + 1 fields, one more
  // than allowed.
  for (size_t i = 0; i <= kMaxHeaders; ++i) message += "X: y\n";
  message += "\nbody";
  EXPECT_EQ(ParseRaw(message).err.message(), "too many header fields");
}

TEST(Process, MessageWithoutContentTypeKeepsItsWholeBody) {
  // Without a Content-Type, all 20000 bytes come back unchanged as Text.
  std::string body(20000, 'x');
  MailResult parsed = Parse("Subject: s\r\n\r\n" + body);
  ASSERT_FALSE(parsed.err);
  EXPECT_EQ(parsed.mail.Text, body);
}

// Header lines for one non-multipart message, its raw body, and the Text and Html it must give.
// The test adds the blank line that ends the headers.
struct SinglePartCase {
  const char* name;
  std::string headers;
  std::string body;
  std::string text, html;
};
void PrintTo(const SinglePartCase& c, std::ostream* os) { *os << c.name; }

class SinglePart : public testing::TestWithParam<SinglePartCase> {};

TEST_P(SinglePart, TheLeafTypeDecides) {
  MailResult parsed = Parse(GetParam().headers + "\r\n" + GetParam().body);
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  EXPECT_EQ(parsed.mail.Text, GetParam().text);
  EXPECT_EQ(parsed.mail.Html, GetParam().html);
}

// 7bit keeps the body's CRLF as it is. Without a transfer encoding, the charset alone converts the
// bytes, as in the Latin-9 case, where byte A4 must give the euro sign. In quoted-printable,
// "=\r\n" is a soft break and joins the lines. The charset may be quoted, as "gbk" is. A text/html
// leaf fills Html and leaves Text empty.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SinglePart,
    testing::Values(
        SinglePartCase{"Plain7bit", "Content-Type: text/plain\r\nContent-Transfer-Encoding: 7bit\r\n", "hi\r\n",
                       "hi\r\n", ""},
        SinglePartCase{"PlainNoEncoding", "Content-Type: text/plain; charset=utf-8\r\n", "caf\xC3\xA9", "café", ""},
        SinglePartCase{"PlainLatin9", "Content-Type: text/plain; charset=iso-8859-15\r\n", "5 \xA4", "5 €", ""},
        SinglePartCase{"PlainBase64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n",
                       "aGVsbG8=\r\n", "hello", ""},
        SinglePartCase{"HtmlQuotedPrintable",
                       "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                       "<p>caf=C3=A9 =\r\nsoft</p>", "", "<p>café soft</p>"},
        SinglePartCase{"HtmlGbkBase64", "Content-Type: text/html; charset=\"gbk\"\r\nContent-Transfer-Encoding: base64\r\n",
                       "1tDOxA==", "", "中文"}),
    [](const testing::TestParamInfo<SinglePartCase>& info) { return info.param.name; });

std::string Multipart(const std::string& parts) {
  // Boundary b1 is quoted in the parameter. The preamble before the first delimiter must be
  // skipped. Each string passed in has to start with "--b1\r\n" and end with a line end, so that
  // the closing "--b1--" begins its own line.
  return "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\npreamble\r\n" + parts + "--b1--\r\n";
}

TEST(Process, TheFirstTextPartThatIsNoAttachmentIsTheBody) {
  // The first part is text/plain but has an attachment disposition. The second is the first text
  // that is not an attachment, so it becomes Text. The third plain part is neither body nor
  // attachment and disappears. The HTML part has a name parameter, so it is taken as an
  // attachment, not as Html.
  const std::string message = Multipart(
      "--b1\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nattached\r\n"
      "--b1\r\nContent-Type: text/plain\r\n\r\nfirst body\r\n"
      "--b1\r\nContent-Type: text/plain\r\n\r\nsecond body\r\n"
      "--b1\r\nContent-Type: text/html; name=page.html\r\n\r\n<p>named</p>\r\n");
  MailResult parsed = Parse(message);
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  EXPECT_EQ(parsed.mail.Text, "first body");
  EXPECT_EQ(parsed.mail.Html, "");
  ASSERT_EQ(parsed.mail.Attachments.size(), 2u);
  EXPECT_EQ(parsed.mail.Attachments[0].Filename, "notes.txt");
  // The part's data stops before the CRLF that precedes the next delimiter, because that line end
  // belongs to the delimiter.
  EXPECT_EQ(parsed.mail.Attachments[0].Data(), "attached");
  EXPECT_EQ(parsed.mail.Attachments[1].Filename, "page.html");
}

struct NameCase {
  const char* name;
  std::string disposition;
  std::string expected;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class AttachmentName : public testing::TestWithParam<NameCase> {};

TEST_P(AttachmentName, IsReadInEveryForm) {
  // Each case puts its own Content-Disposition into a single base64 part whose body must decode to
  // "ABC".
  const std::string message = Multipart("--b1\r\nContent-Type: application/octet-stream\r\nContent-Disposition: " +
                                        GetParam().disposition + "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n");
  MailResult parsed = Parse(message);
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  ASSERT_EQ(parsed.mail.Attachments.size(), 1u);
  EXPECT_EQ(parsed.mail.Attachments[0].Filename, GetParam().expected);
  EXPECT_EQ(parsed.mail.Attachments[0].Data(), "ABC");
}

// Extended names follow the charset'language'percent form. Continued names join their numbered
// pieces in order: "*0*" is percent-decoded and "*1" is a plain quoted string. An encoded word
// inside a quoted filename is decoded. With no filename at all, the name falls back to
// "attachment". A path is kept exactly as written.
INSTANTIATE_TEST_SUITE_P(
    Forms, AttachmentName,
    testing::Values(NameCase{"Quoted", "attachment; filename=\"two words.pdf\"", "two words.pdf"},
                    NameCase{"Bare", "attachment; filename=plain.pdf", "plain.pdf"},
                    NameCase{"Extended", "attachment; filename*=utf-8''%E4%B8%AD%E6%96%87.pdf", "中文.pdf"},
                    NameCase{"ExtendedGbk", "attachment; filename*=gbk'zh'%D6%D0%CE%C4.doc", "中文.doc"},
                    NameCase{"Continued", "attachment;\r\n filename*0*=utf-8''a%20;\r\n filename*1=\"b.pdf\"", "a b.pdf"},
                    NameCase{"EncodedWord", "attachment; filename=\"=?utf-8?B?5Lit5paH?=.xlsx\"", "中文.xlsx"},
                    NameCase{"Iso88591AsGbk", "attachment; filename=\"=?iso-8859-1?B?xOO6ww==?=.txt\"", "你好.txt"},
                    NameCase{"Missing", "attachment", "attachment"},
                    NameCase{"PathKeptForShow", "attachment; filename=\"../../x.pdf\"", "../../x.pdf"}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// Carried messages named by their subject are only listed; one with a file name of its own is
// an attachment like any other.
TEST(Process, CarriedMessagesWithoutAFileNameAreListedOnly) {
  // The first CRLF ends the part's Content-Type line, the second ends the part's headers, and then
  // a whole inner message with Subject "Inner" follows.
  const std::string carried = "\r\n\r\nSubject: Inner\r\n\r\nwords\r\n";
  MailResult parsed = Parse(Multipart(
      "--b1\r\nContent-Type: message/rfc822" + carried +
      "--b1\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment" + carried +
      "--b1\r\nContent-Type: message/rfc822\r\nContent-Disposition: attachment; filename=\"own.eml\"" + carried +
      "--b1\r\nContent-Type: message/rfc822; name=\"typed.eml\"" + carried +
      "--b1\r\nContent-Type: message/delivery-status\r\n\r\nAction: failed\r\n"
      "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment\r\n\r\n%PDF\r\n"));
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  std::vector<std::pair<std::string, bool>> listed;
  for (const Attachment& attachment : parsed.mail.Attachments) listed.emplace_back(attachment.Filename, attachment.listedOnly);
  // Without its own file name, a carried message is named after its subject plus ".eml" and is
  // only listed, even with an attachment disposition. A filename on the disposition, or a name
  // parameter on the Content-Type, makes it a real attachment. The delivery status has no Subject,
  // so it falls back to "attachment.eml". The PDF has no name and becomes a real attachment called
  // "attachment".
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{{"Inner.eml", true},
                                                               {"Inner.eml", true},
                                                               {"own.eml", false},
                                                               {"typed.eml", false},
                                                               {"attachment.eml", true},
                                                               {"attachment", false}}));
}

TEST(Process, PartsWithoutContentTypeAreAsciiText) {
  // The empty line right after the delimiter means the part has no headers at all, yet its content
  // still becomes Text.
  MailResult parsed = Parse(Multipart("--b1\r\n\r\nno type\r\n"));
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  EXPECT_EQ(parsed.mail.Text, "no type");
}

TEST(Process, ImagesWithoutAttachmentDispositionLeaveNoTrace) {
  // An image without an attachment disposition is dropped: it is neither a body nor an attachment.
  MailResult parsed = Parse(Multipart("--b1\r\nContent-Type: image/png\r\n\r\nPNG\r\n"));
  ASSERT_FALSE(parsed.err);
  EXPECT_TRUE(parsed.mail.Attachments.empty());
}

TEST(Process, NestedBodiesFlattenAndDeepNestingStops) {
  // The inner body uses bare LFs inside a CRLF outer body. Its plain and html leaves still fill
  // Text and Html, as if they were not nested.
  std::string nested = Multipart(
      "--b1\r\nContent-Type: multipart/alternative; boundary=b2\r\n\r\n"
      "--b2\nContent-Type: text/plain\n\nplain\n--b2\nContent-Type: text/html\n\n<b>html</b>\n--b2--\n\r\n");
  MailResult parsed = Parse(nested);
  ASSERT_FALSE(parsed.err) << parsed.err.message();
  EXPECT_EQ(parsed.mail.Text, "plain");
  EXPECT_EQ(parsed.mail.Html, "<b>html</b>");

  std::string deep = "Content-Type: multipart/mixed; boundary=d0\r\n\r\n";
  std::string tail;
  // Each level's part opens the next boundary. The tail is built in front of itself, so the
  // closing delimiters come innermost first. Each closing delimiter is preceded by a CRLF so that
  // it starts a line.
  for (int i = 0; i < 200; ++i) {
    deep += "--d" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=d" + std::to_string(i + 1) + "\r\n\r\n";
    tail = "\r\n--d" + std::to_string(i) + "--\r\n" + tail;
  }
  deep += "--d200\r\nContent-Type: text/plain\r\n\r\ndeepest\r\n--d200--" + tail;
  MailResult deepParsed = Parse(deep);
  // With 200 levels, the text at the bottom lies beyond the nesting limit. It is skipped without
  // an error, so Text stays empty.
  EXPECT_FALSE(deepParsed.err);
  EXPECT_EQ(deepParsed.mail.Text, "");
}

TEST(Process, BodiesCutBeforeTheirClosingBoundaryKeepThePartsRead) {
  // Bare line feeds, the data ending inside a header line of the second part.
  MailResult inHeader = Parse("Content-Type: multipart/mixed; boundary=b\n\n--b\nContent-Type: text/plain\n\nfirst\n"
                              "--b\nContent-Disposition: attachment; filename=\"a.txt\"\nContent-Type: text/pl");
  ASSERT_FALSE(inHeader.err) << inHeader.err.message();
  EXPECT_EQ(inHeader.mail.Text, "first");
  ASSERT_EQ(inHeader.mail.Attachments.size(), 1u);
  EXPECT_EQ(inHeader.mail.Attachments[0].Filename, "a.txt");
  EXPECT_EQ(inHeader.mail.Attachments[0].Data(), "");
  // An unclosed nested body inside a closed outer one ends where the outer part ends.
  MailResult nested = Parse("Content-Type: multipart/mixed; boundary=o\r\n\r\n--o\r\n"
                            "Content-Type: multipart/alternative; boundary=i\r\n\r\n--i\r\n"
                            "Content-Type: text/plain\r\n\r\ninner\r\n--o--\r\n");
  ASSERT_FALSE(nested.err) << nested.err.message();
  EXPECT_EQ(nested.mail.Text, "inner");
  // A delimiter line alone, cut before its line end, starts no part; the headers stay.
  MailResult firstOnly = Parse("Subject: kept\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b");
  EXPECT_FALSE(firstOnly.err) << firstOnly.err.message();
  EXPECT_EQ(firstOnly.mail.Subject, "kept");
  EXPECT_EQ(firstOnly.mail.Text, "");
  EXPECT_TRUE(firstOnly.mail.Attachments.empty());
}

// Nested bodies `levels` deep whose innermost ends on a delimiter and a line of blanks; the plain
// text follows in the outermost body.
std::string InnermostEndsInBlanks(int levels) {
  // For levels 2 the result is: "--b0" opens the part that holds b1, "--b1" opens the part that
  // holds b2, and then comes "--b2\r\n \t", followed by "\r\n--b1--". Boundary b0 is never closed
  // in the tail (i starts at 0 and is skipped), because its body continues with the plain text
  // part after the nested bodies.
  std::string head, tail;
  for (int i = 0; i < levels; ++i) {
    head += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/related; boundary=b" + std::to_string(i + 1) + "\r\n\r\n";
    if (i > 0) tail = "\r\n--b" + std::to_string(i) + "--" + tail;
  }
  return "Content-Type: multipart/mixed; boundary=b0\r\n\r\n" + head + "--b" + std::to_string(levels) + "\r\n \t" +
         tail + "\r\n--b0\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b0--\r\n";
}

TEST(Process, ADelimiterWithOnlyBlanksAfterItOpensNoPartAtAnyDepth) {
  // kMaxNesting - 1 is the deepest level the test uses, so the innermost body is still walked and
  // not skipped for being too deep.
  for (int levels : {1, 2, kMaxNesting - 1}) {
    MailResult parsed = Parse(InnermostEndsInBlanks(levels));
    ASSERT_FALSE(parsed.err) << levels << ": " << parsed.err.message();
    EXPECT_EQ(parsed.mail.Text, "plain") << levels;
  }
}

// How a multipart body ends after its first part "first": the leaves read and the error.
struct EndingCase {
  const char* name;
  std::string ending;
  std::vector<std::string> leaves;  // the content of each leaf
  std::string error = {};
};

void PrintTo(const EndingCase& ending, std::ostream* os) { *os << ending.name; }

class BodyEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(BodyEnding, GivesThePartsWrittenAndNoMore) {
  const std::string body = "--b\r\nContent-Type: text/plain\r\n\r\nfirst\r\n" + GetParam().ending;
  // This calls bodyToParts directly with the mail rules, so only the leaves' Data is seen. Type
  // and disposition handling play no part here.
  PartsResult parsed = bodyToParts("multipart/mixed; boundary=b", body, WalkRules::kMail);
  EXPECT_EQ(parsed.err.message(), GetParam().error);
  std::vector<std::string> leaves;
  for (const Part& part : parsed.parts) leaves.emplace_back(part.Data);
  EXPECT_EQ(leaves, GetParam().leaves);
}

// With no delimiter after it, the first part runs to the end, keeping the CRLF before "more". A
// delimiter followed only by blanks or line ends, or cut off, opens no part. Content after an
// empty line gives a part with no headers. A part cut inside its header still counts, with empty
// data.
INSTANTIATE_TEST_SUITE_P(
    Endings, BodyEnding,
    testing::Values(EndingCase{"ClosingDelimiter", "--b--\r\n", {"first"}},
                    EndingCase{"Cut", "more", {"first\r\nmore"}},
                    EndingCase{"DelimiterWithItsLineEnd", "--b\r\n", {"first"}},
                    EndingCase{"DelimiterWithABareLineFeed", "--b\n", {"first"}},
                    EndingCase{"DelimiterWithoutItsLineEnd", "--b", {"first"}},
                    EndingCase{"DelimiterAndACarriageReturn", "--b\r", {"first"}},
                    EndingCase{"DelimiterAndBlanks", "--b \t\r\n", {"first"}},
                    // Blanks and line ends alone after the delimiter open no part either.
                    EndingCase{"DelimiterThenAnEmptyLine", "--b\r\n\r\n", {"first"}},
                    EndingCase{"DelimiterThenALineOfBlanks", "--b\r\n \t", {"first"}},
                    EndingCase{"DelimiterThenBlankLines", "--b\n \n\t\r\n\r\n", {"first"}},
                    EndingCase{"DelimiterThenAnEmptyLineAndContent", "--b\r\n\r\nsecond", {"first", "second"}},
                    EndingCase{"DelimiterThenABlankLineAndAPart", "--b\r\n \r\nContent-Type: text/html\r\n\r\nsecond",
                               {"first", "second"}},
                    EndingCase{"DelimiterThenPartOfAHeader", "--b\r\nContent-Type: text/ht", {"first", ""}}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(BodyToParts, ABodyEndingOnItsFirstDelimiterHasNoPartAndNoError) {
  // A delimiter followed only by blanks and line ends, with or without a preamble before it, is
  // not an error, and it still yields no parts.
  for (const char* body : {"--b\r\n", "--b\n", "preamble\r\n--b\r\n", "--b", "--b\r", "--b \t\r\n \r\n\r\n",
                           "preamble\n--b\n\t"}) {
    PartsResult parsed = bodyToParts("multipart/mixed; boundary=b", body, WalkRules::kMail);
    EXPECT_FALSE(parsed.err) << body << ": " << parsed.err.message();
    EXPECT_TRUE(parsed.parts.empty()) << body;
  }
}

TEST(BodyToParts, ABodyWithoutADelimiterFails) {
  // "--bx" and "-- b" do not match boundary b, so these bodies have no delimiter at all and fail
  // with the EOF error from NextPart.
  for (const char* body : {"", "preamble\r\n", "--bx\r\n", "-- b\r\n"}) {
    PartsResult parsed = bodyToParts("multipart/mixed; boundary=b", body, WalkRules::kMail);
    EXPECT_EQ(parsed.err.message(), "multipart: NextPart: EOF") << body;
    EXPECT_TRUE(parsed.parts.empty()) << body;
  }
}

TEST(BodyToParts, APartWithTooManyHeaderFieldsFailsAlsoWhereTheDataEnd) {
  std::string fields;
  // As in ParseRaw, kMaxHeaders + 1 fields is one too many. With or without a body after them, the
  // error comes back and no parts are kept.
  for (size_t i = 0; i <= kMaxHeaders; ++i) fields += "X: y\r\n";
  for (const std::string& tail : {std::string("\r\nbody\r\n--b--\r\n"), std::string()}) {
    PartsResult parsed = bodyToParts("multipart/mixed; boundary=b", "--b\r\n" + fields + tail, WalkRules::kMail);
    EXPECT_EQ(parsed.err.message(), "too many header fields");
    EXPECT_TRUE(parsed.parts.empty());
  }
}

TEST(Process, BodyFailuresKeepTheHeaders) {
  MailResult noBoundaryLine = Parse("Subject: kept\r\nContent-Type: multipart/mixed; boundary=b1\r\n\r\n"
                                    "no boundary line\r\n");
  // A multipart body without any delimiter fails, but the Subject read from the headers is kept.
  EXPECT_EQ(noBoundaryLine.err.message(), "multipart: NextPart: EOF");
  EXPECT_EQ(noBoundaryLine.mail.Subject, "kept");
  // A type with nothing before the slash has no media type, and a multipart type without a
  // boundary parameter cannot be split.
  EXPECT_EQ(Parse("Content-Type: /x\r\n\r\n").err.message(), "mime: no media type");
  EXPECT_EQ(Parse("Content-Type: multipart/mixed\r\n\r\nbody").err.message(), "multipart specified without boundary");
}

TEST(Decoders, QuotedPrintableAndBase64Edges) {
  // "=3D" decodes to "=". The invalid escape "=XY" is kept as written. The blanks before the line
  // end are dropped. The soft break "=\r\n" joins "c" and "d", and the lone "=" at the very end is
  // removed.
  EXPECT_EQ(QuotedPrintableDecode("a=3Db =XY \t\r\nc=\r\nd=").bytes, "a=b =XY\r\ncd");
  // A control byte in quoted-printable input is an error, while 8-bit bytes, as in the next line,
  // pass through unchanged.
  EXPECT_TRUE(QuotedPrintableDecode("a\x01").err);
  EXPECT_EQ(QuotedPrintableDecode("\xC3\xA9\n").bytes, "\xC3\xA9\n");
  // Line ends inside base64 are skipped.
  EXPECT_EQ(Base64Decode("SGVs\r\nbG8=").bytes, "Hello");
  BytesResult bad = Base64Decode("SGVsbG8gd*9y");
  EXPECT_TRUE(bad.err);
  // At a bad character the err flag is set, but the bytes of the complete groups before it are
  // kept.
  EXPECT_EQ(bad.bytes, "Hello ");
  // Base64 that is missing its padding fails, and so does data that goes on after the padding.
  EXPECT_TRUE(Base64Decode("SGVsbA").err);
  EXPECT_TRUE(Base64Decode("SGU=SGVs").err);
}

TEST(Decoders, CharsetLabels) {
  // Invalid UTF-8 under a UTF-8 label is returned unchanged, not replaced.
  EXPECT_EQ(decoderUTF8("UTF-8", "\xFF").bytes, "\xFF");
  // Parameters after the semicolon in the label are ignored.
  EXPECT_EQ(decoderUTF8("utf-8; format=flowed", "caf\xC3\xA9").bytes, "café");
  EXPECT_EQ(decoderUTF8("windows-1252", "caf\xE9").bytes, "café");
  EXPECT_EQ(decoderUTF8("big5", "\xA4\xA4").bytes, "中");
  // An unknown label: the bytes decide (valid UTF-8 here).
  EXPECT_EQ(decoderUTF8("x-unknown", "caf\xC3\xA9 au lait").bytes, "café au lait");
  EXPECT_EQ(decoderUTF8("x-unknown", "").err.message(), "EOF");
}

}  // namespace
}  // namespace fileText::eml
