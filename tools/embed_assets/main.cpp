// Build-time embedder of the front-end files.
//
// Reads every file of a built front-end folder, brotli-compresses each distinct
// content once (quality 11, window fitted to the file), and writes:
//   <out>/<name>.bin    the compressed bodies, one after another
//   <out>/<name>.gperf  the key list for gperf (key -> entry index)
//   <out>/<name>.cpp    the entry table, the script-source hashes and the
//                       table function; it includes <name>_keys.h (gperf's output)
//                       and pulls the .bin in with .incbin
//   a depfile naming every file and folder read, so that any change re-runs it.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compress.h"
#include "digest.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path input;
  fs::path output_dir;
  std::string name;
  std::string function;  // qualified name of the table function
  fs::path depfile;
  std::string depfile_target;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "embed_assets: " << message << "\n";
  std::exit(1);
}

Options parse_args(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail("missing value after " + arg);
      return argv[++i];
    };
    if (arg == "--input") o.input = value();
    else if (arg == "--output-dir") o.output_dir = value();
    else if (arg == "--name") o.name = value();
    else if (arg == "--function") o.function = value();
    else if (arg == "--depfile") o.depfile = value();
    else if (arg == "--depfile-target") o.depfile_target = value();
    else fail("unknown argument " + arg);
  }
  if (o.input.empty() || o.output_dir.empty() || o.name.empty() || o.function.empty())
    fail("usage: embed_assets --input DIR --output-dir DIR --name NAME --function ns::fn [--depfile F --depfile-target T]");
  return o;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) fail("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& p, std::string_view data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) fail("cannot write " + p.string());
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) fail("cannot write " + p.string());
}

// A C/C++ (and gperf) string literal with every byte outside printable ASCII escaped.
std::string c_literal(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::string make_escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse_args(argc, argv);
  std::error_code ec;
  if (!fs::is_directory(opt.input, ec)) fail("not a folder: " + opt.input.string());
  fs::create_directories(opt.output_dir, ec);
  if (ec) fail("cannot create " + opt.output_dir.string() + ": " + ec.message());

  struct File {
    std::string key;
    fs::path path;
    std::size_t body = 0;
  };
  std::vector<File> files;
  std::vector<fs::path> folders{opt.input};
  for (auto it = fs::recursive_directory_iterator(opt.input, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory()) {
      folders.push_back(it->path());
    } else if (it->is_regular_file()) {
      std::string rel = fs::relative(it->path(), opt.input).generic_string();
      files.push_back({"/" + rel, it->path(), 0});
    }
  }
  if (ec) fail("cannot list " + opt.input.string() + ": " + ec.message());
  if (files.empty()) fail("no files in " + opt.input.string());
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  // Identical files share one body.
  std::vector<std::string> raw_bodies;
  std::map<std::string, std::size_t> body_of_content;
  std::vector<std::string> script_hashes;
  for (File& f : files) {
    std::string raw = read_file(f.path);
    if (f.key.ends_with(".js")) script_hashes.push_back(quillory::tools::script_hash(raw));
    auto [it, inserted] = body_of_content.try_emplace(raw, raw_bodies.size());
    if (inserted) raw_bodies.push_back(std::move(raw));
    f.body = it->second;
  }
  std::sort(script_hashes.begin(), script_hashes.end());

  std::vector<std::future<std::string>> jobs;
  for (const std::string& raw : raw_bodies)
    jobs.push_back(std::async(std::launch::async, [&raw] { return quillory::tools::compress_body(raw); }));
  std::string blob;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // offset, length per body
  for (auto& job : jobs) {
    std::string body = job.get();
    spans.emplace_back(blob.size(), body.size());
    blob += body;
  }

  const fs::path bin = opt.output_dir / (opt.name + ".bin");
  const fs::path gperf = opt.output_dir / (opt.name + ".gperf");
  const fs::path cpp = opt.output_dir / (opt.name + ".cpp");
  const std::string keys_class = opt.name + "_keys";
  const std::string blob_symbol = opt.name + "_blob";

  write_file(bin, blob);

  std::ostringstream g;
  g << "%language=C++\n"
    << "%define class-name " << keys_class << "\n"
    << "%define lookup-function-name find\n"
    << "%define slot-name key\n"
    << "%define initializer-suffix ,0\n"
    << "%struct-type\n%readonly-tables\n%compare-strncmp\n%switch=1\n"
    << "struct " << keys_class << "_slot { const char* key; unsigned entry; };\n%%\n";
  for (std::size_t i = 0; i < files.size(); ++i) g << c_literal(files[i].key) << ", " << i << "\n";
  g << "%%\n";
  write_file(gperf, g.str());

  std::string ns, fn = opt.function;
  if (auto pos = opt.function.rfind("::"); pos != std::string::npos) {
    ns = opt.function.substr(0, pos);
    fn = opt.function.substr(pos + 2);
  }
  std::string incbin = fs::absolute(bin).string();
  std::string incbin_escaped;
  for (char c : incbin) {
    if (c == '"' || c == '\\') incbin_escaped += '\\';
    incbin_escaped += c;
  }

  std::ostringstream c;
  c << "// Generated from " << opt.input.generic_string() << "; do not edit.\n"
    << "#include <cstring>\n#include <string>\n#include <vector>\n\n"
    << "#include \"quillory/config/asset_table.h\"\n\n"
    << "#pragma GCC diagnostic push\n#pragma GCC diagnostic ignored \"-Wmissing-field-initializers\"\n"
    << "#pragma GCC diagnostic ignored \"-Wimplicit-fallthrough\"\n"
    << "#pragma GCC diagnostic ignored \"-Wunused-parameter\"\n"
    << "#include \"" << opt.name << "_keys.h\"\n#pragma GCC diagnostic pop\n\n"
    << "__asm__(\".section .rodata\\n\"\n"
    << "        \".balign 16\\n\"\n"
    << "        \".hidden " << blob_symbol << "\\n\"\n"
    << "        \".globl " << blob_symbol << "\\n\"\n"
    << "        \"" << blob_symbol << ":\\n\"\n"
    << "        \".incbin \\\"" << incbin_escaped << "\\\"\\n\"\n"
    << "        \".byte 0\\n\"\n"
    << "        \".previous\\n\");\n"
    << "extern \"C\" const char " << blob_symbol << "[];\n\n"
    << "namespace {\n\n"
    << "using quillory::config::AssetEntry;\n\n"
    << "// " << files.size() << " files, " << raw_bodies.size() << " stored bodies, " << blob.size()
    << " bytes stored.\n"
    << "const AssetEntry kEntries[] = {\n";
  for (const File& f : files) {
    auto [off, len] = spans[f.body];
    c << "    {std::string_view(" << c_literal(f.key) << ", " << f.key.size() << "), std::string_view(" << blob_symbol
      << " + " << off << ", " << len << ")},\n";
  }
  c << "};\n\n"
    << "const AssetEntry* lookup(std::string_view key) {\n"
    << "  const auto* slot = " << keys_class << "::find(key.data(), key.size());\n"
    << "  return slot == nullptr ? nullptr : &kEntries[slot->entry];\n"
    << "}\n\n"
    << "}  // namespace\n\n";
  if (!ns.empty()) c << "namespace " << ns << " {\n\n";
  c << "quillory::config::AssetTable " << fn << "() {\n"
    << "  std::vector<std::string> script_hashes = {\n";
  for (const std::string& h : script_hashes) c << "      " << c_literal(h) << ",\n";
  c << "  };\n"
    << "  return quillory::config::AssetTable(kEntries, &lookup, std::move(script_hashes));\n"
    << "}\n";
  if (!ns.empty()) c << "\n}  // namespace " << ns << "\n";
  write_file(cpp, c.str());

  if (!opt.depfile.empty()) {
    std::ostringstream d;
    d << make_escape(opt.depfile_target.empty() ? cpp.string() : opt.depfile_target) << ":";
    for (const fs::path& p : folders) d << " \\\n  " << make_escape(fs::absolute(p).string());
    for (const File& f : files) d << " \\\n  " << make_escape(fs::absolute(f.path).string());
    d << "\n";
    write_file(opt.depfile, d.str());
  }
  return 0;
}
