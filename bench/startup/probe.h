#pragma once
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <webkit2/webkit2.h>

namespace quillory::bench {

// Prints "loaded <monotonic ns> <peak RSS kB>" at the first finished load, then ends the process.
inline void report_on_finish(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::fprintf(stderr, "loaded %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
               usage.ru_maxrss);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace quillory::bench
