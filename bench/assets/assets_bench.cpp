// Lookup + decoding throughput of the embedded-file table, in bytes of output
// per second. Target: at least 250 MB/s for the largest file.
//
//   build/bench/assets/quillory_assets_bench
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "compress.h"
#include "quillory/config/asset_table.h"

namespace {

using quillory::config::AssetTable;

// About 1 MB of minified-looking script: identifiers, numbers, strings and
// punctuation drawn at random, so that it compresses roughly as a real bundle does.
std::string generated_script(std::size_t size) {
  std::mt19937 rng(2024);
  static const char* const kWords[] = {"function", "return",  "const",  "let",     "if",        "else",
                                       "null",     "this",    "props",  "state",   "children",  "useState",
                                       "useEffect", "create", "element", "value",  "onPress",   "style"};
  std::vector<std::string> idents;
  for (int i = 0; i < 3000; ++i) {
    std::string id;
    int len = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < len; ++k) id += static_cast<char>("abcdefghijklmnopqrstuvwxyzABCDEFGHIJ_$"[rng() % 38]);
    idents.push_back(id);
  }
  std::string out;
  out.reserve(size + 64);
  while (out.size() < size) {
    switch (rng() % 6) {
      case 0: out += kWords[rng() % std::size(kWords)]; out += ' '; break;
      case 1: out += idents[rng() % idents.size()]; out += "=" + idents[rng() % idents.size()] + ";"; break;
      case 2: out += idents[rng() % idents.size()] + "(" + std::to_string(rng() % 100000) + ")"; break;
      case 3: out += "\"" + idents[rng() % idents.size()] + "-" + idents[rng() % idents.size()] + "\","; break;
      case 4: out += "{" + idents[rng() % idents.size()] + ":" + idents[rng() % idents.size()] + "}"; break;
      default: out += ".then(function(e){return e." + idents[rng() % idents.size()] + "})"; break;
    }
  }
  out.resize(size);
  return out;
}

std::string compress(const std::string& raw) { return quillory::tools::compress_body(raw); }

const std::string kScriptKey = "/static/js/entry-0123456789abcdef0123456789abcdef.js";

const AssetTable& script_table() {
  static const AssetTable table = [] {
    std::string raw = generated_script(1'115'288);
    return AssetTable::from_compressed({{"/index.html", compress("<!DOCTYPE html><html></html>")},
                                        {kScriptKey, compress(raw)}});
  }();
  return table;
}

void BM_GetGeneratedScript(benchmark::State& state) {
  const AssetTable& table = script_table();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto body = table.get(kScriptKey);
    bytes += body->size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["stored"] = static_cast<double>(table.compressed(kScriptKey)->size());
}
BENCHMARK(BM_GetGeneratedScript)->Unit(benchmark::kMillisecond);

void BM_RespondGeneratedScript(benchmark::State& state) {
  const AssetTable& table = script_table();
  const std::string url = "quillory://localhost" + kScriptKey;
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto r = table.respond(url);
    bytes += r.body.size();
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_RespondGeneratedScript)->Unit(benchmark::kMillisecond);

// The largest file of the table compiled into this build.
void BM_GetLargestEmbedded(benchmark::State& state) {
  static const AssetTable table = quillory::config::embedded_asset_table();
  std::string_view largest;
  std::size_t largest_size = 0;
  for (std::string_view key : table.keys()) {
    std::size_t n = table.get(key)->size();
    if (n >= largest_size) largest = key, largest_size = n;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto body = table.get(largest);
    bytes += body->size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.SetLabel(std::string(largest));
}
BENCHMARK(BM_GetLargestEmbedded);

}  // namespace

BENCHMARK_MAIN();
