#include "quillory/config/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "quillory/config/origin.h"
#include "quillory/config/url.h"
#include "quillory/log/log.h"
#include "quillory/log/text.h"

namespace quillory::config {
namespace {

constexpr std::string_view kLogTarget = "quillory::assets";
constexpr std::size_t kDecodeStep = 4096;

// Replaces byte sequences that are not UTF-8 with U+FFFD, one replacement per
// maximal ill-formed subsequence.
std::string utf8_lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t got = 0;
    while (got < need && j < in.size()) {
      unsigned char d = byte(j);
      if (got == 0 ? (d < lo || d > hi) : (d < 0x80 || d > 0xBF)) break;
      ++j;
      ++got;
    }
    if (got == need) {
      out.append(in.substr(i, j - i));
    } else {
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

// The request's path when the address belongs to the own origin, else empty.
std::string_view own_path(std::string_view address) {
  if (!is_own_origin(address)) return {};
  std::size_t authority = address.find("//");
  if (authority == std::string_view::npos) return {};
  std::size_t slash = address.find('/', authority + 2);
  if (slash == std::string_view::npos) return {};
  return address.substr(slash);
}

// The request address's path, made ready for lookup (without leading "/").
std::string request_path(std::string_view request_url) {
  std::string_view address = request_url.substr(0, std::min(request_url.find_first_of("?#"), request_url.size()));
  std::string_view path = own_path(address);
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::string lookup_key(std::string_view path) {
  std::string key = "/";
  key.append(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_html(std::string_view body) {
  static constexpr std::array<std::string_view, 17> kSignatures = {
      "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",    "<DIV", "<FONT", "<TABLE",
      "<A",             "<STYLE", "<TITLE", "<B",   "<BODY",   "<BR", "<P",   "<!--"};
  std::size_t start = 0;
  while (start < body.size() &&
         (body[start] == ' ' || body[start] == '\t' || body[start] == '\n' || body[start] == '\r' || body[start] == '\f'))
    ++start;
  std::string_view rest = body.substr(start);
  for (std::string_view sig : kSignatures) {
    if (rest.size() <= sig.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < sig.size() && match; ++i) match = ascii_upper(rest[i]) == sig[i];
    if (match && (rest[sig.size()] == '>' || rest[sig.size()] == ' ')) return true;
  }
  return false;
}

std::optional<std::string_view> sniff(std::string_view body) {
  if (is_html(body)) return "text/html";
  if (body.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (body.starts_with(std::string_view("\x00\x01\x00\x00", 4))) return "application/font-sfnt";
  if (body.starts_with("wOF2")) return "font/woff2";
  if (body.starts_with(std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
  return std::nullopt;
}

std::string_view type_from_extension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view ext, type;
  };
  static constexpr std::array<Row, 18> kTable = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"woff2", "font/woff2"},
      {"", ""},
  }};
  for (const Row& row : kTable)
    if (!row.ext.empty() && row.ext == ext) return row.type;
  return "text/html";
}

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  out.resize(std::max<std::size_t>(compressed.size(), kDecodeStep));
  std::size_t produced = 0;
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::size_t left_in = compressed.size();
  // Input is handed over in steps of kDecodeStep bytes; output goes straight into the buffer.
  std::size_t avail_in = std::min(left_in, kDecodeStep);
  left_in -= avail_in;
  for (;;) {
    if (out.size() - produced < kDecodeStep) out.resize(out.size() * 2);
    std::size_t avail_out = out.size() - produced;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + produced);
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out,
                                                          nullptr);
    produced = out.size() - avail_out;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0 || left_in != 0) return std::nullopt;  // bytes after the end of the stream
      out.resize(produced);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (left_in == 0) return std::nullopt;  // the stream stops before its end
      std::size_t step = std::min(left_in, kDecodeStep);
      avail_in += step;
      left_in -= step;
      continue;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // corrupt data
  }
}

std::string content_type_for(std::string_view path, std::string_view body) {
  if (ends_with(path, ".svg")) return std::string(type_from_extension(path));
  if (auto sniffed = sniff(body)) return std::string(*sniffed);
  return std::string(type_from_extension(path));
}

AssetTable::AssetTable(std::span<const AssetEntry> entries, AssetLookup lookup, std::vector<std::string> script_hashes)
    : entries_(entries), lookup_(lookup), script_hashes_(std::move(script_hashes)) {}

AssetTable AssetTable::from_compressed(std::vector<std::pair<std::string, std::string>> entries,
                                       std::vector<std::string> script_hashes) {
  AssetTable table;
  for (auto& [key, body] : entries) table.owned_.insert_or_assign(std::move(key), std::move(body));
  table.script_hashes_ = std::move(script_hashes);
  return table;
}

std::optional<std::string_view> AssetTable::compressed(std::string_view key) const {
  if (lookup_ != nullptr) {
    if (const AssetEntry* e = lookup_(key)) return e->body;
    return std::nullopt;
  }
  auto it = owned_.find(key);
  if (it == owned_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  auto body = compressed(key);
  if (!body) return std::nullopt;
  return brotli_decompress(*body);
}

std::vector<std::string_view> AssetTable::keys() const {
  std::vector<std::string_view> out;
  if (lookup_ != nullptr) {
    for (const AssetEntry& e : entries_) out.push_back(e.key);
  } else {
    for (const auto& [key, body] : owned_) out.push_back(key);
  }
  return out;
}

AssetResponse AssetTable::respond(std::string_view request_url) const {
  const std::string path = request_path(request_url);
  std::string found_key = lookup_key(path);
  std::optional<std::string> body = get(found_key);
  if (!body) {
    QLOG(log::Level::Debug, kLogTarget, "Asset `{}` not found; fallback to {}.html", path, path);
    found_key = lookup_key(path + ".html");
    body = get(found_key);
  }
  if (!body) {
    QLOG(log::Level::Debug, kLogTarget, "Asset `{}` not found; fallback to {}/index.html", path, path);
    found_key = lookup_key(path + "/index.html");
    body = get(found_key);
  }
  if (!body) {
    QLOG(log::Level::Debug, kLogTarget, "Asset `{}` not found; fallback to index.html", path);
    found_key = "/index.html";
    body = get(found_key);
  }

  AssetResponse response;
  if (!body) {
    QLOG(log::Level::Error, kLogTarget, "AssetNotFound({})", log::debug_quote(path));
    response.status = 500;
    response.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kOwnOrigin)}};
    response.body = fmt::format("asset not found: {}", path);
    return response;
  }
  if (ends_with(found_key, ".html")) *body = utf8_lossy(*body);
  response.status = 200;
  response.headers = {{"Access-Control-Allow-Origin", std::string(kOwnOrigin)},
                      {"Content-Type", content_type_for(path, *body)}};
  response.body = std::move(*body);
  return response;
}

}  // namespace quillory::config
