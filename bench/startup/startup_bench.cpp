// Start-up benchmark, run by hand under a display (e.g. xvfb-run -a):
//   startup_bench [runs]
// Starts the shell probe and the minimal WebKitGTK probe in turn, measures the
// time from exec to the first finished load of the window and each process's
// peak RSS, and prints the medians and the shell/minimal ratios (target <= 1.15).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

struct Sample {
  double ms = 0;
  long rss_kb = 0;
};

long long now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool run_once(const std::string& program, Sample& out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return false;
  long long start = now_ns();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    close(pipefd[0]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipefd[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  auto at = text.rfind("loaded ");
  if (at == std::string::npos) return false;
  long long loaded = 0;
  long rss = 0;
  if (std::sscanf(text.c_str() + at, "loaded %lld %ld", &loaded, &rss) != 2) return false;
  out.ms = static_cast<double>(loaded - start) / 1e6;
  out.rss_kb = rss;
  return true;
}

template <typename T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 9;
  std::string dir = std::string(argv[0]).substr(0, std::string(argv[0]).rfind('/') + 1);
  std::vector<double> shell_ms, minimal_ms;
  std::vector<long> shell_rss, minimal_rss;
  for (int i = 0; i < runs; ++i) {
    Sample s, m;
    if (!run_once(dir + "startup_shell_probe", s) || !run_once(dir + "startup_minimal_probe", m)) {
      std::fprintf(stderr, "a probe did not report its first load (is a display available?)\n");
      return 1;
    }
    shell_ms.push_back(s.ms);
    minimal_ms.push_back(m.ms);
    shell_rss.push_back(s.rss_kb);
    minimal_rss.push_back(m.rss_kb);
  }
  double sm = median(shell_ms), mm = median(minimal_ms);
  long sr = median(shell_rss), mr = median(minimal_rss);
  std::printf("runs: %d\n", runs);
  std::printf("exec to first load finished: shell %.1f ms, minimal %.1f ms, ratio %.3f\n", sm, mm, sm / mm);
  std::printf("peak RSS: shell %ld kB, minimal %ld kB, ratio %.3f\n", sr, mr, static_cast<double>(sr) / mr);
  return 0;
}
