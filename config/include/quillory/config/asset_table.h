// The embedded front-end files: brotli-compressed bodies keyed by absolute
// path, looked up through a perfect hash, decompressed on every request and
// served at the application's own origin.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillory::config {

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One stored file: its key ("/index.html") and its body, one complete brotli
// stream. Several entries may point at the same body bytes.
struct AssetEntry {
  std::string_view key;
  std::string_view body;
};

// Constant-time lookup of an entry by its exact key; nullptr when absent.
using AssetLookup = const AssetEntry* (*)(std::string_view key);

class AssetTable {
 public:
  // An empty table.
  AssetTable() = default;
  // A table over constant entries with their perfect-hash lookup (generated at build time).
  AssetTable(std::span<const AssetEntry> entries, AssetLookup lookup, std::vector<std::string> script_hashes);
  // A table that owns its entries: key -> compressed body. Used for tables made at run time.
  static AssetTable from_compressed(std::vector<std::pair<std::string, std::string>> entries,
                                    std::vector<std::string> script_hashes = {});

  AssetTable(AssetTable&&) noexcept = default;
  AssetTable& operator=(AssetTable&&) noexcept = default;
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;

  // The stored (compressed) body of a key, or nothing.
  std::optional<std::string_view> compressed(std::string_view key) const;
  // The decompressed body of a key; nothing when the key is absent or its body
  // does not decode to its end.
  std::optional<std::string> get(std::string_view key) const;
  // The own-origin file server's answer to a request for `request_url`.
  AssetResponse respond(std::string_view request_url) const;

  // Every key, in table order.
  std::vector<std::string_view> keys() const;
  // Script-source hashes ("'sha256-<base64>'"), one per script file, sorted.
  const std::vector<std::string>& script_hashes() const { return script_hashes_; }
  // Inline-script hashes per page key (empty: no page carries inline scripts).
  const std::map<std::string, std::vector<std::string>>& inline_script_hashes() const { return inline_hashes_; }

 private:
  std::span<const AssetEntry> entries_;
  AssetLookup lookup_ = nullptr;
  std::map<std::string, std::string, std::less<>> owned_;
  std::vector<std::string> script_hashes_;
  std::map<std::string, std::vector<std::string>> inline_hashes_;
};

// Decodes one complete brotli stream; nothing when it does not decode to its end.
std::optional<std::string> brotli_decompress(std::string_view compressed);

// The content type served for `path` (the requested path, without leading "/")
// with the decompressed `body`: ".svg" by extension, then file signatures, then the extension table.
std::string content_type_for(std::string_view path, std::string_view body);

// The table generated from the built front-end folder (library quillory_embedded_assets).
AssetTable embedded_asset_table();

}  // namespace quillory::config
