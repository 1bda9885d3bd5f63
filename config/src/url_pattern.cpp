// URL patterns in constructor-string form, compiled once into per-component
// matchers. Only literals, "*" and named segment groups are supported; that
// covers every pattern of the grant table and refuses the rest loudly.
#include <quillory/config/url_pattern.h>

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quillory::config {
namespace {

struct Part {
  enum class Kind { Literal, Any, Segment };
  Kind kind;
  std::string text;  // literal text
};

struct Component {
  std::vector<Part> parts;
  char segment_delimiter = 0;  // the character a named group never crosses

  bool matches(std::string_view s) const {
    // Positions where the parts from some index on are known not to match; a
    // later attempt from the same place gives up at once. Without it, runs of
    // "*" and named groups try every split of the text again and again.
    std::vector<bool> failed;
    return match_from(0, 0, s, failed);
  }

 private:
  bool match_from(std::size_t i, std::size_t at, std::string_view whole, std::vector<bool>& failed) const {
    if (i == parts.size()) return at == whole.size();
    const std::string_view s = whole.substr(at);
    const Part& p = parts[i];
    switch (p.kind) {
      case Part::Kind::Literal:
        return s.substr(0, p.text.size()) == p.text && match_from(i + 1, at + p.text.size(), whole, failed);
      case Part::Kind::Any:
      case Part::Kind::Segment:
        break;
    }
    // Common tails: "*" at the end, or "*" then a final literal.
    if (p.kind == Part::Kind::Any && i + 1 == parts.size()) return true;
    if (p.kind == Part::Kind::Any && i + 2 == parts.size() && parts[i + 1].kind == Part::Kind::Literal)
      return s.size() >= parts[i + 1].text.size() && s.ends_with(parts[i + 1].text);
    if (failed.empty()) failed.resize(parts.size() * (whole.size() + 1));
    const std::size_t slot = i * (whole.size() + 1) + at;
    if (failed[slot]) return false;
    // "*" takes any run (the empty one too); a named group at least one character, never its delimiter.
    for (std::size_t n = p.kind == Part::Kind::Any ? 0 : 1; n <= s.size(); ++n) {
      if (p.kind == Part::Kind::Segment && segment_delimiter && s[n - 1] == segment_delimiter) break;
      if (match_from(i + 1, at + n, whole, failed)) return true;
    }
    failed[slot] = true;
    return false;
  }
};

[[noreturn]] void refuse(std::string_view source, std::string_view why) {
  throw std::invalid_argument(fmt::format("URL pattern `{}` does not compile: {}", source, why));
}

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// Finds the first unescaped character of `stops` at or after `from`.
std::size_t find_unescaped(std::string_view s, std::string_view stops, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (stops.find(s[i]) != std::string_view::npos) return i;
  }
  return std::string_view::npos;
}

std::size_t rfind_unescaped(std::string_view s, char stop) {
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == stop) found = i;
  }
  return found;
}

using Canonicalise = std::string (*)(std::string_view literal, std::string_view source);


std::string lower_protocol(std::string_view s, std::string_view source) {
  std::string out;
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
      refuse(source, "invalid scheme character");
    out += c;
  }
  return out;
}

std::string lower_host(std::string_view s, std::string_view source) {
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) refuse(source, "host literals must be ASCII");
    if (u <= 0x20 || c == '#' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' || c == '@' ||
        c == '[' || c == '\\' || c == ']' || c == '^' || c == '|' || c == '%')
      refuse(source, "invalid domain character");
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += c;
  }
  return out;
}

std::string digits_only(std::string_view s, std::string_view source) {
  for (char c : s)
    if (c < '0' || c > '9') refuse(source, "invalid port number");
  return std::string(s);
}

// Literal text as the URL parser would serialise it: characters outside
// printable ASCII and the few the parser escapes are percent-encoded.
std::string encode_like_parser(std::string_view s, std::string_view) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`' || c == '{' || c == '}') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Component compile_component(std::string_view text, char delimiter, Canonicalise canon, std::string_view source) {
  Component component;
  component.segment_delimiter = delimiter;
  std::string literal;
  auto flush = [&] {
    if (!literal.empty()) component.parts.push_back({Part::Kind::Literal, canon(literal, source)});
    literal.clear();
  };
  bool after_group = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 >= text.size()) refuse(source, "pattern ends with an escape");
      // A parsed address holds a "?" only inside its query, where it needs no escape:
      // an escaped one elsewhere could never match.
      if (text[i + 1] == '?') refuse(source, "an escaped \"?\" is not supported");
      literal += text[++i];
      after_group = false;
    } else if (c == '*') {
      flush();
      component.parts.push_back({Part::Kind::Any, {}});
      after_group = true;
    } else if (c == ':' && i + 1 < text.size() && is_name_start(text[i + 1])) {
      flush();
      ++i;
      while (i + 1 < text.size() && is_name_char(text[i + 1])) ++i;
      component.parts.push_back({Part::Kind::Segment, {}});
      after_group = true;
    } else if (c == '(' || c == ')' || c == '{' || c == '}') {
      refuse(source, "regular-expression and grouped parts are not supported");
    } else if ((c == '+' || c == '?') && after_group) {
      refuse(source, "modifiers are not supported");
    } else {
      literal += c;
      after_group = false;
    }
  }
  flush();
  return component;
}

bool all_literal(const Component& c) {
  return std::all_of(c.parts.begin(), c.parts.end(), [](const Part& p) { return p.kind == Part::Kind::Literal; });
}

bool is_literal(const Component& c, std::string_view text) {
  return c.parts.size() == 1 && c.parts[0].kind == Part::Kind::Literal && c.parts[0].text == text;
}

Component any_component() { return Component{{{Part::Kind::Any, {}}}, 0}; }
Component empty_component() { return Component{}; }

// True when a host has an empty label: it starts with a dot or holds two in a row.
// A trailing dot (the fully qualified form) is not an empty label.
bool has_empty_label(std::string_view host) {
  return host.starts_with('.') || host.find("..") != std::string_view::npos;
}

}  // namespace

struct UrlPattern::Compiled {
  Component protocol, username, password, hostname, port, pathname, search, hash;
  // Whether the host pattern holds a "*" or a named group.
  bool host_wildcard = false;
};

UrlPattern::UrlPattern(std::string_view source) : source_(source), compiled_(std::make_unique<Compiled>()) {
  Compiled& c = *compiled_;
  std::string_view s = source;

  std::size_t colon = find_unescaped(s, ":/?#");
  if (colon == std::string_view::npos || s[colon] != ':' || colon == 0)
    refuse(source, "a pattern without a scheme needs a base address");
  c.protocol = compile_component(s.substr(0, colon), 0, lower_protocol, source);
  std::string_view rest = s.substr(colon + 1);

  std::optional<std::string_view> username, password, hostname, port, pathname, search, hash;
  if (auto h = find_unescaped(rest, "#"); h != std::string_view::npos) {
    hash = rest.substr(h + 1);
    rest = rest.substr(0, h);
  }
  if (auto q = find_unescaped(rest, "?"); q != std::string_view::npos) {
    // A "?" right after "*" or a group is a modifier, which is not supported.
    if (q > 0 && rest[q - 1] == '*') refuse(source, "modifiers are not supported");
    std::size_t n = q;
    while (n > 0 && is_name_char(rest[n - 1])) --n;
    if (n < q && n > 0 && rest[n - 1] == ':' && is_name_start(rest[n]))
      refuse(source, "modifiers are not supported");
    search = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = find_unescaped(rest, "/");
    std::string_view authority = rest.substr(0, slash);
    if (slash != std::string_view::npos) pathname = rest.substr(slash);
    if (auto at = rfind_unescaped(authority, '@'); at != std::string_view::npos) {
      std::string_view userinfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      std::size_t pc = find_unescaped(userinfo, ":");
      username = userinfo.substr(0, pc);
      if (pc != std::string_view::npos) password = userinfo.substr(pc + 1);
    }
    // The port separator is a ":" that does not start a named group.
    std::size_t port_colon = std::string_view::npos;
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      char ch = authority[i];
      if (ch == '\\') { ++i; continue; }
      if (ch == '[') in_brackets = true;
      else if (ch == ']') in_brackets = false;
      else if (ch == ':' && !in_brackets && !(i + 1 < authority.size() && is_name_start(authority[i + 1]))) {
        port_colon = i;
        break;
      }
    }
    hostname = authority.substr(0, port_colon);
    if (port_colon != std::string_view::npos) port = authority.substr(port_colon + 1);
    if (hostname->empty()) refuse(source, "empty host");
  } else {
    pathname = rest;
  }

  c.username = username && !username->empty() ? compile_component(*username, 0, encode_like_parser, source)
                                               : any_component();
  c.password = password && !password->empty() ? compile_component(*password, 0, encode_like_parser, source)
                                               : any_component();
  if (hostname) {
    if (hostname->front() == '[') refuse(source, "IPv6 hosts are not supported");
    c.hostname = compile_component(*hostname, '.', lower_host, source);
    for (const Part& p : c.hostname.parts) c.host_wildcard = c.host_wildcard || p.kind != Part::Kind::Literal;
    // A host without a port accepts only the scheme's default port.
    c.port = port && !port->empty() ? compile_component(*port, 0, digits_only, source) : empty_component();
    // An explicit default port is the same as none.
    if (c.port.parts.size() == 1 && c.port.parts[0].kind == Part::Kind::Literal &&
        c.protocol.parts.size() == 1 && c.protocol.parts[0].kind == Part::Kind::Literal) {
      auto def = default_port(c.protocol.parts[0].text);
      if (def && std::to_string(*def) == c.port.parts[0].text) c.port = empty_component();
    }
  } else {
    c.hostname = any_component();
    c.port = any_component();
  }
  c.pathname = pathname && !pathname->empty() && *pathname != "/"
                   ? compile_component(*pathname, '/', encode_like_parser, source)
                   : any_component();
  // A data: address is its media type, a comma and the data; written out in full
  // without the comma, it is no such address.
  if (!hostname && is_literal(c.protocol, "data") && all_literal(c.pathname) &&
      std::none_of(c.pathname.parts.begin(), c.pathname.parts.end(),
                   [](const Part& p) { return p.text.find(',') != std::string::npos; }))
    refuse(source, "a data: address needs a comma");
  c.search = search && !search->empty() ? compile_component(*search, 0, encode_like_parser, source)
                                        : any_component();
  c.hash = hash && !hash->empty() ? compile_component(*hash, 0, encode_like_parser, source) : any_component();
}

UrlPattern::~UrlPattern() = default;
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;

bool UrlPattern::matches(const Url& url) const {
  const Compiled& c = *compiled_;
  if (!c.protocol.matches(url.scheme)) return false;
  // A wildcard in the host stands for whole labels: ".gov.uk" and "a..gov.uk"
  // parse as hosts, but neither is a subdomain of anything.
  if (c.host_wildcard && url.host && has_empty_label(*url.host)) return false;
  if (!c.hostname.matches(url.host ? std::string_view(*url.host) : std::string_view())) return false;
  if (!c.port.matches(url.port ? std::string_view(std::to_string(*url.port)) : std::string_view())) return false;
  return c.username.matches(url.username) && c.password.matches(url.password) && c.pathname.matches(url.path) &&
         c.search.matches(url.query ? std::string_view(*url.query) : std::string_view()) &&
         c.hash.matches(url.fragment ? std::string_view(*url.fragment) : std::string_view());
}

bool UrlPattern::matches(std::string_view address) const {
  auto parsed = parse_url(address);
  return parsed.url && matches(*parsed.url);
}

}  // namespace quillory::config
