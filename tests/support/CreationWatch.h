// Which names a piece of work creates in some folders, read from the kernel's notifications.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Records the names created in some folders. The kernel queues an event while the creating call
// runs, so once the work has returned, every name it made is in the queue.
class CreationWatch {
 public:
  explicit CreationWatch(const std::vector<std::string>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::string& folder : folders) folders_[::inotify_add_watch(fd_, folder.c_str(), IN_CREATE)] = folder;
  }
  ~CreationWatch() { ::close(fd_); }
  CreationWatch(const CreationWatch&) = delete;
  CreationWatch& operator=(const CreationWatch&) = delete;

  bool ok() const { return fd_ >= 0 && !folders_.count(-1); }
  // Each created name as its folder, "/" and the name, in the order made.
  std::vector<std::string> Created() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->len > 0) out.push_back(folders_[event->wd] + "/" + event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return out;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

}  // namespace testsupport
