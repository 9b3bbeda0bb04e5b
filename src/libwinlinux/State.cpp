#include "libwinlinux/State.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "config/BaseConfig.h"
#include "fileText/TextReader.h"
#include "libwinlinux/Hooks.h"
#include "util/Files.h"

namespace libwinlinux {
namespace {

// The last-error store.
struct Refs {
  std::mutex m;
  std::string lastErrText;
  char* lastErrPointer = nullptr;

  ~Refs() { std::free(lastErrPointer); }
};

std::atomic<std::shared_ptr<Refs>>& Store() {
  static std::atomic<std::shared_ptr<Refs>> store;
  return store;
}

}  // namespace

void setLasthErr(const std::string& message) {
  std::shared_ptr<Refs> refs = Store().load();
  if (!refs) return;
  std::lock_guard<std::mutex> hold(refs->m);
  refs->lastErrText = message;
}

std::string getLastErr() {
  std::shared_ptr<Refs> refs = Store().load();
  if (!refs) return {};
  std::lock_guard<std::mutex> hold(refs->m);
  return refs->lastErrText;
}

char* copyLastErr() {
  std::shared_ptr<Refs> refs = Store().load();
  if (!refs) return nullptr;
  std::lock_guard<std::mutex> hold(refs->m);
  if (refs->lastErrText.empty()) return nullptr;
  char* copy = NewCString(refs->lastErrText);
  if (!copy) return nullptr;
  std::free(refs->lastErrPointer);
  refs->lastErrPointer = copy;
  return copy;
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
  Store().store(std::make_shared<Refs>());
  httpClient::ReloadSettings();
}

void unload() {
  DropBatchQueue();
  Store().store(nullptr);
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
