#include "text/json_read.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace json_read {
namespace {

// The library's ordered object is a vector that it searches for every key it inserts, which
// makes n keys cost n² steps: members are appended here instead, with a hash index per open
// object to find a repeated key.
template <class Json>
constexpr bool ORDERED = requires { typename Json::object_t::Container; };

template <class Json>
class Builder {
 public:
  using number_integer_t = typename Json::number_integer_t;
  using number_unsigned_t = typename Json::number_unsigned_t;
  using number_float_t = typename Json::number_float_t;
  using string_t = typename Json::string_t;
  using binary_t = typename Json::binary_t;
  using object_t = typename Json::object_t;

  explicit Builder(const Bounds& bounds) : bounds_(bounds) {}

  bool null() {
    put(Json(nullptr));
    return true;
  }
  bool boolean(bool value) {
    put(Json(value));
    return true;
  }
  bool number_integer(number_integer_t value) {
    put(Json(value));
    return true;
  }
  bool number_unsigned(number_unsigned_t value) {
    put(Json(value));
    return true;
  }
  bool number_float(number_float_t value, const string_t&) {
    put(Json(value));
    return true;
  }
  bool string(string_t& value) {
    put(Json(std::move(value)));
    return true;
  }
  bool binary(binary_t& value) {
    put(Json::binary(std::move(value)));
    return true;
  }

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool key(string_t& name) {
    auto& top = open_.back();
    if (++top.keys > bounds_.keys) return refuse(fmt::format("more than {} keys in one object", bounds_.keys));
    auto& members = top.value->template get_ref<object_t&>();
    if constexpr (ORDERED<Json>) {
      const auto [at, fresh] = top.index.try_emplace(name, members.size());
      if (fresh) {
        members.object_t::Container::emplace_back(std::move(name), Json());
        slot_ = &members.back().second;
      } else {
        top.repeated.push_back(std::move(name));
        slot_ = &(members.begin() + static_cast<std::ptrdiff_t>(at->second))->second;
      }
    } else {
      const auto [at, fresh] = members.try_emplace(name);
      if (!fresh) top.repeated.push_back(std::move(name));
      slot_ = &at->second;
    }
    return true;
  }

  bool end_object() {
    auto& top = open_.back();
    if (!top.repeated.empty()) {
      Json names(std::move(top.repeated));
      auto& members = top.value->template get_ref<object_t&>();
      const std::string mark(REPEATED);
      if constexpr (ORDERED<Json>) {
        if (const auto at = top.index.find(mark); at != top.index.end()) {
          (members.begin() + static_cast<std::ptrdiff_t>(at->second))->second = std::move(names);
        } else {
          members.object_t::Container::emplace_back(mark, std::move(names));
        }
      } else {
        members[mark] = std::move(names);
      }
    }
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return refuse(e.what());
  }

  const std::string& error() const { return error_; }
  Json take() && { return std::move(root_); }

 private:
  struct Open {
    Json* value;
    std::size_t keys = 0;
    std::unordered_map<std::string, std::size_t> index;  // ordered objects only
    std::vector<std::string> repeated;
  };

  bool refuse(std::string why) {
    error_ = std::move(why);
    return false;
  }

  // Where a complete value goes: the root, the end of the open array, or the slot of the key
  // just read.
  Json& put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return root_;
    }
    Json& top = *open_.back().value;
    if (top.is_array()) {
      auto& items = top.template get_ref<typename Json::array_t&>();
      items.push_back(std::move(value));
      return items.back();
    }
    *slot_ = std::move(value);
    return *slot_;
  }

  bool open(Json&& empty) {
    if (open_.size() >= bounds_.depth) return refuse(fmt::format("nested deeper than {} levels", bounds_.depth));
    open_.push_back(Open{&put(std::move(empty)), 0, {}, {}});
    return true;
  }

  const Bounds& bounds_;
  Json root_;
  // The open arrays and objects, outermost first; a pointer stays valid because nothing is added
  // to a container while one of its members is open.
  std::vector<Open> open_;
  Json* slot_ = nullptr;
  std::string error_;
};

// Whether a number's text that no double holds is too large for one rather than too small: the
// power of ten of its first significant digit, exponent included, is above 0.
bool too_large(std::string_view number) {
  if (number.starts_with('-')) number.remove_prefix(1);
  const auto e = number.find_first_of("eE");
  long long exponent = 0;
  if (e != std::string_view::npos) {
    auto digits = number.substr(e + 1);
    const bool negative = digits.starts_with('-');
    if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    if (read.ec == std::errc::result_out_of_range) exponent = std::numeric_limits<long long>::max() / 2;
    if (negative) exponent = -exponent;
  }
  const auto mantissa = number.substr(0, e);
  const auto first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return false;
  const auto point = std::min(mantissa.find('.'), mantissa.size());
  const auto place = first < point ? static_cast<long long>(point - first - 1)
                                   : -static_cast<long long>(first - point);
  return place + exponent > 0;
}

// The text with every number beyond a double's range replaced by the largest double of its sign;
// nothing when it has none. Numbers are told from the digits inside strings by a walk that
// follows the strings and their escapes; anything else is left for the parser to judge.
std::optional<std::string> overflows_limited(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    std::size_t end = i + 1;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                 text[end] == 'e' || text[end] == 'E' || text[end] == '+' || text[end] == '-'))
      ++end;
    const auto number = text.substr(i, end - i);
    double value = 0;
    const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
    if (read.ptr == number.data() + number.size() && read.ec == std::errc::result_out_of_range &&
        too_large(number)) {
      if (!out) out.emplace();
      out->append(text.substr(copied, i - copied));
      out->append(fmt::format("{}", number.starts_with('-') ? std::numeric_limits<double>::lowest()
                                                            : std::numeric_limits<double>::max()));
      copied = end;
    }
    i = end - 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

template <class Json>
std::expected<Json, std::string> parse(std::string_view text, const Bounds& bounds) {
  std::optional<std::string> limited;
  if (bounds.overflow_to_largest && (limited = overflows_limited(text))) text = *limited;
  Builder<Json> builder(bounds);
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::unexpected(builder.error());
  } catch (const typename Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return std::move(builder).take();
}

std::optional<std::size_t> error_line(std::string_view text) {
  // A reader that keeps nothing: only where the syntax fails matters, in time linear in the text.
  struct Where final : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
      at = position;
      return false;
    }
    std::optional<std::size_t> at;
  } where;
  try {
    nlohmann::json::sax_parse(text.begin(), text.end(), &where);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  if (!where.at) return std::nullopt;
  // The parser counts the byte it stopped at from 1, and one past the end for a text cut short.
  const auto before = text.substr(0, std::min(*where.at > 0 ? *where.at - 1 : 0, text.size()));
  return static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
}

template <class Json>
std::optional<std::string> first_repeated(const Json& value) {
  const std::string mark(REPEATED);
  std::vector<const Json*> pending{&value};
  while (!pending.empty()) {
    const Json& j = *pending.back();
    pending.pop_back();
    if (!j.is_object() && !j.is_array()) continue;
    if (j.is_object()) {
      if (const auto marks = j.find(mark); marks != j.end() && marks->is_array()) {
        for (const auto& name : *marks) {
          if (name.is_string()) return name.template get<std::string>();
        }
      }
    }
    // Pushed last to first, so that members are looked at in their order.
    const auto first = pending.size();
    for (const auto& member : j) pending.push_back(&member);
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
  }
  return std::nullopt;
}

template <class Json>
std::optional<std::string> repeated_among(const Json& object, std::span<const std::string_view> names) {
  if (!object.is_object()) return std::nullopt;
  const auto marks = object.find(std::string(REPEATED));
  if (marks == object.end() || !marks->is_array()) return std::nullopt;
  for (const auto& name : *marks) {
    if (!name.is_string()) continue;
    const auto& text = name.template get_ref<const std::string&>();
    if (std::find(names.begin(), names.end(), text) != names.end()) return text;
  }
  return std::nullopt;
}

template std::expected<nlohmann::json, std::string> parse(std::string_view, const Bounds&);
template std::expected<nlohmann::ordered_json, std::string> parse(std::string_view, const Bounds&);
template std::optional<std::string> first_repeated(const nlohmann::json&);
template std::optional<std::string> first_repeated(const nlohmann::ordered_json&);
template std::optional<std::string> repeated_among(const nlohmann::json&, std::span<const std::string_view>);
template std::optional<std::string> repeated_among(const nlohmann::ordered_json&, std::span<const std::string_view>);

}  // namespace json_read
