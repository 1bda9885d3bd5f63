// A failed invariant in a fuzz target: print what broke, with the input, and abort
// so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillory::fuzz {

[[noreturn]] inline void fail(const char* what, std::string_view a, std::string_view b, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n  first:  \"%.*s\"\n  second: \"%.*s\"\n", file, line, what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

}  // namespace quillory::fuzz

// Checks `cond`; on failure shows the two texts that disagree.
#define FUZZ_CHECK(cond, a, b) \
  do { \
    if (!(cond)) ::quillory::fuzz::fail(#cond, (a), (b), __FILE__, __LINE__); \
  } while (0)
