// The JSON map of XMind packages: maps generated here, their keys in any order, given again or
// mixed with keys that are no part of the map, against the text the map itself calls for; and
// what a map in its usual order costs in memory.
#include "fileText/mind/MapJsonText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace fileText {
namespace {

// A title as written in JSON and as it reads.
struct Title {
  const char* json;
  const char* text;
};

const Title kTitles[] = {{"a", "a"},
                         {"", ""},
                         {"two words", "two words"},
                         {"caf\xC3\xA9", "caf\xC3\xA9"},
                         {"q\\\"uote\\\\", "q\"uote\\"},
                         {"\\u263A\\n", "\xE2\x98\xBA\n"},
                         {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},
                         {"cut \\ud83d", "cut \xEF\xBF\xBD"},
                         {"\\ude00\\ud83d\\ud83d\\ude00", "\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80"}};

struct Topic {
  std::optional<Title> title;
  std::vector<Topic> attached, detached;
};

struct Sheet {
  std::optional<Title> title;
  std::optional<Topic> root;
};

class MapMaker {
 public:
  explicit MapMaker(unsigned seed) : rng_(seed) {}

  std::vector<Sheet> Map() {
    std::vector<Sheet> sheets(pick(3) + 1);
    for (Sheet& sheet : sheets) {
      if (pick(4)) sheet.title = title();
      if (pick(4)) sheet.root = topic(0);
    }
    return sheets;
  }

  // The members of an object in a random order; a member may first be given with another
  // value, which the later one replaces.
  std::string Object(std::vector<std::pair<std::string, std::string>> members, const std::string& stale) {
    members.emplace_back("\"id\"", "\"x\"");
    members.emplace_back("\"notes\"", "{\"title\": \"no\", \"children\": {\"attached\": [{\"title\": \"no\"}]}}");
    std::shuffle(members.begin(), members.end(), rng_);
    std::vector<std::string> written;
    for (const auto& [key, value] : members) {
      if (key != "\"id\"" && key != "\"notes\"" && pick(5) == 0) {
        // an earlier value of the same key, somewhere before it
        const size_t at = pick(static_cast<unsigned>(written.size()) + 1);
        written.insert(written.begin() + static_cast<std::ptrdiff_t>(at), key + ": " + stale);
      }
      written.push_back(key + ": " + value);
    }
    std::string out = "{";
    for (size_t i = 0; i < written.size(); ++i) out += (i ? ", " : "") + written[i];
    return out + "}";
  }

  std::string Json(const std::vector<Sheet>& sheets) {
    std::string out = "[";
    for (size_t i = 0; i < sheets.size(); ++i) {
      std::vector<std::pair<std::string, std::string>> members;
      if (sheets[i].title) members.emplace_back("\"title\"", quoted(*sheets[i].title));
      if (sheets[i].root) members.emplace_back("\"rootTopic\"", Json(*sheets[i].root));
      out += (i ? ", " : "") + Object(members, "{\"title\": \"stale\"}");
    }
    return out + "]";
  }

  std::string Json(const Topic& t) {
    std::vector<std::pair<std::string, std::string>> members, lists;
    if (t.title) members.emplace_back("\"title\"", quoted(*t.title));
    if (!t.attached.empty() || pick(2)) lists.emplace_back("\"attached\"", list(t.attached));
    if (!t.detached.empty() || pick(2)) lists.emplace_back("\"detached\"", list(t.detached));
    lists.emplace_back("\"summary\"", "[{\"title\": \"no\"}]");
    if (!t.attached.empty() || !t.detached.empty() || pick(2))
      members.emplace_back("\"children\"", Object(lists, "[{\"title\": \"stale\"}]"));
    return Object(members, "{\"attached\": [{\"title\": \"stale\"}]}");
  }

  static std::string Text(const std::vector<Sheet>& sheets) {
    std::string out;
    for (const Sheet& sheet : sheets) {
      if (sheet.title) out += std::string(sheet.title->text) + " ";
      if (sheet.root) out += Text(*sheet.root);
    }
    return out;
  }

  static std::string Text(const Topic& t) {
    std::string out = "\n\r";
    if (t.title) out += std::string(t.title->text) + " ";
    for (const Topic& c : t.attached) out += Text(c);
    for (const Topic& c : t.detached) out += Text(c);
    return out;
  }

 private:
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  Title title() { return kTitles[pick(std::size(kTitles))]; }
  static std::string quoted(const Title& t) { return std::string("\"") + t.json + "\""; }
  Topic topic(int depth) {
    Topic t;
    if (pick(4)) t.title = title();
    if (depth < 4) {
      for (unsigned n = pick(4); n > 0; --n) t.attached.push_back(topic(depth + 1));
      for (unsigned n = pick(3) / 2; n > 0; --n) t.detached.push_back(topic(depth + 1));
    }
    return t;
  }
  std::string list(const std::vector<Topic>& topics) {
    std::string out = "[";
    for (size_t i = 0; i < topics.size(); ++i) out += (i ? ", " : "") + Json(topics[i]);
    return out + "]";
  }

  std::mt19937 rng_;
};

TEST(XmindJsonMaps, KeysInAnyOrderGiveTheMapsOrder) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    MapMaker maker(seed);
    const std::vector<Sheet> map = maker.Map();
    const std::string json = maker.Json(map);
    MapJsonText walker("content.json");
    ASSERT_FALSE(walker.parse(json)) << json;
    ASSERT_EQ(walker.text(), MapMaker::Text(map)) << "seed " << seed << ": " << json;
  }
}

// A document cut anywhere keeps the map read up to the cut, in the map's order.
TEST(XmindJsonMaps, CutDocumentsKeepWhatWasRead) {
  MapMaker maker(7);
  const std::string json = R"([{"rootTopic": {"children": {"detached": [{"title": "d"}], "attached": )"
                           R"([{"children": {"attached": [{"title": "aa"}]}, "title": "a"}]}, "title": "r"}, )"
                           R"("title": "s"}])";
  const std::vector<std::pair<size_t, std::string>> cuts = {
      {json.find("\"d\"") + 2, "\n\r\n\r"},
      {json.find("\"aa\"}") + 4, "\n\r\n\r\n\raa \n\rd "},
      {json.find("\"a\"}") + 3, "\n\r\n\ra \n\raa \n\rd "},
      {json.find("\"r\"}") + 3, "\n\rr \n\ra \n\raa \n\rd "},
      {json.size(), "s \n\rr \n\ra \n\raa \n\rd "}};
  for (const auto& [cut, text] : cuts) {
    MapJsonText walker("content.json");
    EXPECT_FALSE(walker.parse(std::string_view(json).substr(0, cut)));
    EXPECT_EQ(walker.text(), text) << json.substr(0, cut);
  }
}

// The high-water mark of the resident memory, after it was set back to the present.
struct ResidentPeak {
  static bool Reset() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
  }
  static long Kilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
  }
};

// Two million untitled topics in the usual order: no entry is kept for each of them, so the
// walk needs little beyond its text (two bytes a topic).
TEST(XmindJsonMaps, UntitledTopicsKeepNoEntryEach) {
  constexpr size_t kTopics = 2'000'000;
  std::string json = R"([{"rootTopic": {"children": {"attached": [)";
  json.reserve(json.size() + 3 * kTopics + 8);
  for (size_t i = 0; i < kTopics; ++i) json += i ? ",{}" : "{}";
  json += "]}}}]";
  if (!ResidentPeak::Reset()) GTEST_SKIP() << "the peak of resident memory cannot be set back here";
  const long before = ResidentPeak::Kilobytes("VmRSS:");
  MapJsonText walker("content.json");
  EXPECT_FALSE(walker.parse(json));
  const long grown = ResidentPeak::Kilobytes("VmHWM:") - before;
  EXPECT_EQ(walker.text().size(), 2 * (kTopics + 1));
  // the text and its growth take about 8 MB; an entry of 16 bytes a topic alone would be 32 MB
  EXPECT_LT(grown, 24 * 1024) << "kilobytes";
}

}  // namespace
}  // namespace fileText
