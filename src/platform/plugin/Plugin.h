// Private plug-in modules of the library: engines whose third-party libraries are costly to map
// (the PDF engine, the HTTP client) live in their own shared objects beside the library and are
// loaded the first time a conversion needs them. Each module exports one C function that
// returns a table of C functions, so no C++ type crosses between the library and the module.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace platform::plugin {

// The result of loading one module: the table its entry function returned, or why there is none.
struct Loaded {
  const void* table = nullptr;
  std::string error;  // empty when `table` is set
};

// Every table starts with this header, so a module built for another layout is refused.
struct TableHeader {
  uint32_t abiVersion;
  uint32_t size;  // sizeof the whole table
};

// Loads `folder` + "/" + `fileName` and calls its entry function `entryName`, of C type
// `const void* entry(void)`, which returns a pointer to a table starting with a TableHeader. The module is never
// unloaded: its code may run until the process ends. Fails with a message naming the file
// when it is missing or broken, lacks the entry, or gives a table of another version or size.
Loaded Open(const std::string& folder, const char* fileName, const char* entryName, uint32_t abiVersion,
            uint32_t tableSize);

// The folder the modules, and the programs the library runs, are looked up in: the one set by
// UsePluginFolder, else the folder of the real file this code was linked into (the shared
// library, found while it was being loaded; or the program for a static host). Never the
// search path.
std::string Folder();

// Points the lookup at another folder. For programs that link the static core (tests,
// fuzzers), whose own folder holds no modules; call it before the first conversion.
void UsePluginFolder(std::string folder);

// One module per process: loaded at the first Get, under a lock, and kept until the process
// ends; a failure is kept too, and every later Get reports it again.
template <typename Table>
class Module {
 public:
  Module(const char* fileName, const char* entryName) : fileName_(fileName), entryName_(entryName) {}
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The table, or null when the module cannot be used (Error says why). Thread-safe.
  const Table* Get() {
    std::call_once(once_, [this] {
      loaded_ = Open(Folder(), fileName_, entryName_, Table::kAbiVersion, sizeof(Table));
    });
    return static_cast<const Table*>(loaded_.table);
  }
  // Why the module cannot be used; read only after Get returned null.
  const std::string& Error() const { return loaded_.error; }

 private:
  const char* fileName_;
  const char* entryName_;
  std::once_flag once_;
  Loaded loaded_;
};

}  // namespace platform::plugin
