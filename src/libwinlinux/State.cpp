#include "libwinlinux/State.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"
#include "libwinlinux/Hooks.h"
#include "util/Files.h"

namespace libwinlinux {
namespace {

// The last error is kept per thread, so a thread reads the message of its own most recent
// failure and the copy LastErr hands it is touched by no other thread. Load and Unload start a
// new store by changing the generation: a message stored under another generation reads as
// none, without reaching into other threads' storage.
std::atomic<uint64_t> storeGeneration{0};  // 0: no store (before Load, after Unload)
std::atomic<uint64_t> generationsMade{0};

struct ThreadLastError {
  uint64_t generation = 0;
  std::string lastErrText;
  char* lastErrPointer = nullptr;  // the copy LastErr handed out last; freed with the thread

  ~ThreadLastError() { std::free(lastErrPointer); }
};

ThreadLastError& Mine() {
  thread_local ThreadLastError mine;
  return mine;
}

// The calling thread's message of the current store, or null.
const std::string* CurrentText() {
  const ThreadLastError& mine = Mine();
  const uint64_t generation = storeGeneration.load();
  if (generation == 0 || mine.generation != generation || mine.lastErrText.empty()) return nullptr;
  return &mine.lastErrText;
}

}  // namespace

void setLasthErr(const std::string& message) {
  const uint64_t generation = storeGeneration.load();
  if (generation == 0) return;
  ThreadLastError& mine = Mine();
  mine.lastErrText = message;
  mine.generation = generation;
}

std::string getLastErr() {
  const std::string* text = CurrentText();
  return text ? *text : std::string();
}

char* copyLastErr() {
  const std::string* text = CurrentText();
  if (!text) return nullptr;
  char* copy = NewCString(*text);
  if (!copy) return nullptr;
  ThreadLastError& mine = Mine();
  std::free(mine.lastErrPointer);
  mine.lastErrPointer = copy;
  return copy;
}

KeepLastErr::KeepLastErr() {
  const ThreadLastError& mine = Mine();
  generation_ = mine.generation;
  text_ = mine.lastErrText;
}

KeepLastErr::~KeepLastErr() {
  ThreadLastError& mine = Mine();
  mine.generation = generation_;
  mine.lastErrText = std::move(text_);
}

std::string TempPathFromArgument(const std::string& argument) {
  std::string path = argument;
  if (path.back() != '\\' && path.back() != '/') path += '/';
  return util::NormalizeSeparators(path);
}

void loadBase(const std::string& tempPath) {
  auto settings = std::make_shared<config::BaseConfig>(config::LoadBaseConfig());
  if (!tempPath.empty()) settings->TempPath = TempPathFromArgument(tempPath);
  (void)util::CreateDir(settings->TempPath);
  // A running batch is stopped before the settings it started with are replaced.
  ResetBatchQueue();
  config::SetCurrent(std::move(settings));
  storeGeneration.store(++generationsMade);
  httpClient::ReloadSettings();
}

void unload() {
  DropBatchQueue();
  storeGeneration.store(0);
  httpClient::DropSettings();
  config::SetCurrent(nullptr);
  ::malloc_trim(0);
}

char* NewCString(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

char* ConversionResult(uint32_t code, util::CText&& text, const std::string& message) {
  if (code == fileText::kOk && text.size() > fileText::kMaxTextBytes) {
    code = fileText::kReaderFailed;
    setLasthErr("text of " + std::to_string(text.size()) + " bytes is too large to return (limit " +
                std::to_string(fileText::kMaxTextBytes) + " bytes)");
    return NewCString("@ErrCode:" + std::to_string(code));
  }
  if (code == fileText::kOk) return util::HandOver(std::move(text));
  setLasthErr(message);
  return NewCString("@ErrCode:" + std::to_string(code));
}

}  // namespace libwinlinux
