/*
 * Turns a link choice into its settings name and back; reading takes only the two listed names and
 * passes on the reader's error otherwise.
 */
#include "app/device.hpp"

#include "notation.hpp"

namespace app::device {

std::string to_notation(Link link) { return link == Link::PerUnit ? "PerUnit" : "Same"; }

std::expected<Link, std::string> link_from_notation(const notation::Value& value) {
  auto name = notation::as_variant(value, "Link", {"Same", "PerUnit"});
  if (!name) return std::unexpected(name.error());
  return *name == "PerUnit" ? Link::PerUnit : Link::Same;
}

}  // namespace app::device
