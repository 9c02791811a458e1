#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velorn::framework {

// One structured pattern of URLs a command may be given: scheme and host exactly (host "*" for any),
// any port or none, any path or only the root.
struct UrlScopePattern {
  std::string scheme;
  std::string host;  // "*" matches every host
  bool any_port = false;
  bool any_path = false;
};

// The permission table: which commands each window's page may call, resolved when the program is
// built, plus the URL scope of the opener.
class Acl {
 public:
  struct Grant {
    std::string command;         // e.g. "app_info", "plugin:window|show"
    std::string window_pattern;  // window label, "*" matching every window
  };

  Acl() = default;
  Acl(std::vector<Grant> grants, std::vector<UrlScopePattern> open_url_scope);

  bool allows(std::string_view window_label, std::string_view command) const;
  // The URL as it was parsed for the check, written out again, when the opener may open it; what is
  // handed on is then exactly what was checked, not a text another parser could read otherwise.
  std::optional<std::string> openable_url(std::string_view url) const;
  const std::vector<Grant>& grants() const { return grants_; }

  // The text a refused call is rejected with.
  static std::string refusal(std::string_view command);

 private:
  std::vector<Grant> grants_;
  std::vector<UrlScopePattern> open_url_scope_;
};

}  // namespace velorn::framework
