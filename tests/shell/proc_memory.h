// What /proc says of this program's processes: the engine's page processes it
// started, and the resident memory of a process, now and at its peak.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace quillory::testing {

// Page processes (the engine's web processes) started by this program.
inline std::set<pid_t> page_processes() {
  std::set<pid_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* entry = readdir(proc)) {
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream after(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    after >> state >> parent;
    if (parent == getpid() && stat.substr(open + 1, close - open - 1) == "WebKitWebProces" && state != 'Z')
      out.insert(static_cast<pid_t>(std::stoi(stat.substr(0, open))));
  }
  closedir(proc);
  return out;
}

// A field of a process's status ("VmRSS", "VmHWM"), in bytes; 0 when it cannot be read.
inline std::size_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// The growth of a process's resident memory from its making to its peak since.
class Growth {
 public:
  explicit Growth(pid_t pid = getpid()) : pid_(pid) {
    // "5" resets the peak to the present resident size.
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    start_ = status_bytes(pid, "VmRSS");
  }
  std::size_t peak() const {
    const std::size_t hwm = status_bytes(pid_, "VmHWM");
    return hwm > start_ ? hwm - start_ : 0;
  }

 private:
  pid_t pid_;
  std::size_t start_ = 0;
};

}  // namespace quillory::testing
