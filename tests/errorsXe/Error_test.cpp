/*
 * Tests errorsXe::Error values: New keeps its message unchanged and records a call stack of at
 * most 32 frames, starting at the caller; Plain records no stack; a default Error is false and has
 * an empty message. Format renders the message, then each frame as name, path and line, and it
 * also renders a quoted, escaped form.
 */
#include "errorsXe/Error.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace {

using errorsXe::Error;

// noinline and the asm barrier keep each level as a real frame, so 40 levels produce more than the
// 32 frames that are kept.
[[gnu::noinline]] Error MakeDeep(int depth) {
  if (depth == 0) return Error::New("deep");
  Error e = MakeDeep(depth - 1);
  asm volatile("" ::: "memory");  // keeps the call from becoming a jump
  return e;
}

TEST(ErrorValue, MessageComesBackUnchanged) {
  for (const char* msg : {"", "a unsupported file format!", "line\nbreak \xFF"}) {
    Error e = Error::New(msg);
    EXPECT_TRUE(e);
    EXPECT_EQ(e.message(), msg);
    EXPECT_EQ(e.value()->Error(), msg);
    EXPECT_EQ(e.Format("%s"), msg);
    EXPECT_EQ(e.Format("%v"), msg);
  }
  Error plain = Error::Plain("Open \"x\" error!");
  EXPECT_FALSE(plain.has_stack());
  EXPECT_EQ(plain.Format("%+v"), "Open \"x\" error!");
  EXPECT_FALSE(Error());
  EXPECT_EQ(Error().message(), "");
}

TEST(ErrorValue, StackKeepsTheInnermost32Frames) {
  Error deep = MakeDeep(40);
  ASSERT_TRUE(deep.has_stack());
  const auto& frames = deep.value()->stack_->frames();
  // All 32 kept frames are MakeDeep levels, so the cap drops the outermost callers rather than the
  // innermost.
  ASSERT_EQ(frames.size(), 32u);
  for (const auto& f : frames) EXPECT_NE(f.name().find("MakeDeep"), std::string::npos) << f.name();

  // A chain shorter than 32 calls keeps all it has.
  size_t shortCount = 0;
  // A fresh thread has a short call chain, so its frame count falls below the cap.
  std::thread([&] { shortCount = Error::New("x").value()->stack_->frames().size(); }).join();
  EXPECT_GT(shortCount, 0u);
  EXPECT_LT(shortCount, 32u);
}

TEST(ErrorValue, LongFormListsEachFrameWithNamePathAndLine) {
  // This is the line after this one, where New is called, and the first frame must report it.
  const int line = __LINE__ + 1;
  Error e = Error::New("boom");
  const std::string text = e.Format("%+v");
  // "boom", then per frame: "\n" name "\n\t" path ":" line.
  EXPECT_TRUE(std::regex_match(text, std::regex("boom(\n[^\n]+\n\t[^\n]+:[0-9]+)+"))) << text;
  const auto& first = e.value()->stack_->frames().front();
  EXPECT_NE(first.name().find("LongFormListsEachFrameWithNamePathAndLine"), std::string::npos) << first.name();
  // %s gives the file name without its directories.
  EXPECT_EQ(first.Format("%s"), "Error_test.cpp");
  EXPECT_EQ(first.Format("%d"), std::to_string(line));
  EXPECT_EQ(first.Format("%v"), "Error_test.cpp:" + std::to_string(line));
  EXPECT_EQ(first.Format("%+v"), first.name() + "\n\t" + first.file() + ":" + std::to_string(line));
  // MarshalText joins the name and path with a space where %+v uses a newline and a tab.
  EXPECT_EQ(first.MarshalText(), first.name() + " " + first.file() + ":" + std::to_string(line));
  EXPECT_EQ(text.substr(0, 5 + first.Format("%+v").size()), "boom\n" + first.Format("%+v"));
  // An unknown verb renders as an empty string.
  EXPECT_EQ(e.Format("%x"), "");
  EXPECT_EQ(first.Format("%x"), "");
}

TEST(ErrorValue, UnknownFrameAndQuotedForm) {
  // Frame 0 resolves to no symbol, so its name and file fall back to unknown and its line to 0.
  errorsXe::Frame unknown(0);
  EXPECT_EQ(unknown.Format("%s"), "unknown");
  EXPECT_EQ(unknown.Format("%d"), "0");
  EXPECT_EQ(unknown.Format("%n"), "unknown");
  EXPECT_EQ(unknown.MarshalText(), "unknown");

  EXPECT_EQ(Error::New("a\"b\\\n\t\x01\x7f \xFF é\xC2\xA0\xF0\x9F\x98\x80").Format("%q"),
            "\"a\\\"b\\\\\\n\\t\\x01\\x7f \\xff é\\u00a0\xF0\x9F\x98\x80\"");
}

}  // namespace
