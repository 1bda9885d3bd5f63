// Start-up benchmark, run by hand under a display (e.g. xvfb-run -a):
//   startup_bench [rounds] [settle seconds]
// Each round starts, in turn (the order turning each round), three programs: the
// shell probe as the claimant gets it, the shell probe with the engine's drawing
// left to its default (the environment sets the engine's own compositing switch,
// WEBKIT_FORCE_COMPOSITING_MODE=0, which the shell defers to and the engine takes
// as unset), and the minimal WebKitGTK probe. For each it measures the time from
// exec to the first finished load and to the first frame that shows the page, the
// UI process's peak RSS at that frame, and the memory of the whole process tree
// (UI, web and network processes) as the sum of their PSS, the highest sampled
// over the settle time after the first paint. Prints medians and ratios.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Program {
  const char* name;
  const char* file;
  const char* env;  // NAME=VALUE set for this program only, or nullptr
};

struct Sample {
  double load_ms = 0;
  double paint_ms = 0;
  long rss_kb = 0;
  long tree_pss_kb = 0;
};

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The process `root` and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
      if (pid <= 0) continue;
      std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
      std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      auto close = stat.rfind(')');  // the name may hold spaces and parentheses
      if (close == std::string::npos) continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2) children.emplace(ppid, pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    auto [first, last] = children.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

// The summed proportional set size of the processes, in kB: each shared page is
// counted once across them all, split between the processes that map it.
long tree_pss_kb(const std::vector<pid_t>& tree) {
  long total = 0;
  for (pid_t pid : tree) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Pss:", 0) == 0) {
        total += std::atol(line.c_str() + 4);
        break;
      }
    }
  }
  return total;
}

void end_tree(pid_t root) {
  for (pid_t pid : process_tree(root)) kill(pid, SIGKILL);
  kill(-root, SIGKILL);
  waitpid(root, nullptr, 0);
}

bool run_once(const std::string& dir, const Program& program, double settle_s, Sample& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  std::string path = dir + program.file;
  long long start = now_ns();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipefd[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    close(pipefd[0]);
    if (program.env) putenv(const_cast<char*>(program.env));
    execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  std::string text;
  long long loaded = 0, painted = 0;
  long rss = 0;
  const long long deadline = start + 120LL * 1000000000LL;
  while ((!loaded || !painted) && now_ns() < deadline) {
    pollfd p{pipefd[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = read(pipefd[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (auto at = text.find("\nloaded "); !loaded && (at != std::string::npos || text.rfind("loaded ", 0) == 0))
      std::sscanf(text.c_str() + (at == std::string::npos ? 0 : at + 1), "loaded %lld", &loaded);
    if (auto at = text.find("\npainted "); !painted && (at != std::string::npos || text.rfind("painted ", 0) == 0))
      std::sscanf(text.c_str() + (at == std::string::npos ? 0 : at + 1), "painted %lld %ld", &painted, &rss);
  }
  long peak_pss = 0;
  if (loaded && painted) {
    long long settle_end = now_ns() + static_cast<long long>(settle_s * 1e9);
    do {
      peak_pss = std::max(peak_pss, tree_pss_kb(process_tree(pid)));
      usleep(100000);
    } while (now_ns() < settle_end);
  }
  end_tree(pid);
  close(pipefd[0]);
  if (!loaded || !painted) return false;
  out.load_ms = static_cast<double>(loaded - start) / 1e6;
  out.paint_ms = static_cast<double>(painted - start) / 1e6;
  out.rss_kb = rss;
  out.tree_pss_kb = peak_pss;
  return true;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
  double settle_s = argc > 2 ? std::atof(argv[2]) : 2.0;
  std::string dir = std::string(argv[0]).substr(0, std::string(argv[0]).rfind('/') + 1);
  const Program programs[] = {
      {"shell", "startup_shell_probe", nullptr},
      {"shell, engine default", "startup_shell_probe", "WEBKIT_FORCE_COMPOSITING_MODE=0"},
      {"minimal", "startup_minimal_probe", nullptr},
  };
  constexpr int kPrograms = sizeof programs / sizeof programs[0];
  std::vector<Sample> samples[kPrograms];
  std::printf("load average before: %s\n", load_average().c_str());
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < kPrograms; ++k) {
      int which = (round + k) % kPrograms;
      Sample s;
      if (!run_once(dir, programs[which], settle_s, s)) {
        std::fprintf(stderr, "%s did not report its first load and paint (is a display available?)\n",
                     programs[which].name);
        return 1;
      }
      samples[which].push_back(s);
    }
  }
  std::printf("load average after: %s\n", load_average().c_str());
  std::printf("rounds: %d, settle %.1f s; medians:\n", rounds, settle_s);
  std::printf("%-24s %14s %14s %18s %16s\n", "program", "load (ms)", "paint (ms)", "UI peak RSS (MB)",
              "tree PSS (MB)");
  double paint[kPrograms], pss[kPrograms];
  for (int k = 0; k < kPrograms; ++k) {
    std::vector<double> load_ms, paint_ms, rss, tree;
    for (const auto& s : samples[k]) {
      load_ms.push_back(s.load_ms);
      paint_ms.push_back(s.paint_ms);
      rss.push_back(s.rss_kb / 1024.0);
      tree.push_back(s.tree_pss_kb / 1024.0);
    }
    paint[k] = median(paint_ms);
    pss[k] = median(tree);
    std::printf("%-24s %14.0f %14.0f %18.0f %16.0f\n", programs[k].name, median(load_ms), paint[k], median(rss),
                pss[k]);
  }
  std::printf("first paint: shell/engine default %.2f, shell/minimal %.2f\n", paint[0] / paint[1], paint[0] / paint[2]);
  std::printf("tree PSS: shell/engine default %.2f, shell/minimal %.2f\n", pss[0] / pss[1], pss[0] / pss[2]);
  return 0;
}
