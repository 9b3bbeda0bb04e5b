#include "platform/plugin/Plugin.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <memory>

namespace platform::plugin {
namespace {

struct FolderSetting {
  std::mutex lock;
  std::string chosen;
};

FolderSetting& Setting() {
  static FolderSetting setting;
  return setting;
}

std::string Dirname(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder of the real file holding this code, links resolved. Resolved while the library is
// being loaded, when a relative name the host gave dlopen still means what it meant then. Code
// linked into a program is the program's: its file is the one the system started, whatever
// name it was started by.
std::string OwnFolder() {
  Dl_info info{};
  link_map* map = nullptr;
  if (::dladdr1(reinterpret_cast<void*>(&OwnFolder), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map && map->l_name && *map->l_name && info.dli_fname && *info.dli_fname) {
    std::unique_ptr<char, decltype(&::free)> real(::realpath(info.dli_fname, nullptr), &::free);
    return Dirname(real ? real.get() : info.dli_fname);
  }
  std::unique_ptr<char, decltype(&::free)> program(::realpath("/proc/self/exe", nullptr), &::free);
  return program ? Dirname(program.get()) : std::string(".");
}

const std::string& OwnFolderAtStart() {
  static const std::string folder = OwnFolder();
  return folder;
}

[[maybe_unused]] const bool kOwnFolderResolved = (OwnFolderAtStart(), true);

}  // namespace

Loaded Open(const std::string& folder, const char* fileName, const char* entryName, uint32_t abiVersion,
            uint32_t tableSize) {
  const std::string path = folder + "/" + fileName;
  Loaded out;
  // RTLD_LOCAL keeps the module's libraries out of the host's symbol lookups.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The loader's message starts with the path already.
    const char* why = ::dlerror();
    out.error = "cannot load " + (why ? std::string(why) : path + ": unknown reason");
    return out;
  }
  using Entry = const void* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, entryName));
  if (!entry) {
    ::dlclose(handle);
    out.error = "cannot load " + path + ": no entry " + entryName;
    return out;
  }
  const auto* header = static_cast<const TableHeader*>(entry());
  if (!header || header->abiVersion != abiVersion || header->size != tableSize) {
    ::dlclose(handle);
    out.error = "cannot load " + path + ": built for another version of the library";
    return out;
  }
  out.table = header;
  return out;
}

std::string Folder() {
  FolderSetting& setting = Setting();
  std::lock_guard<std::mutex> guard(setting.lock);
  return setting.chosen.empty() ? OwnFolderAtStart() : setting.chosen;
}

void UsePluginFolder(std::string folder) {
  FolderSetting& setting = Setting();
  std::lock_guard<std::mutex> guard(setting.lock);
  setting.chosen = std::move(folder);
}

}  // namespace platform::plugin
