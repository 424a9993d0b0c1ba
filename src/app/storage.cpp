#include "app/storage.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"

namespace app {

Storage Storage::open(std::filesystem::path file) {
  Storage s;
  s.file_ = file;
  std::ifstream in(file, std::ios::binary);
  if (!in) return s;
  std::stringstream text;
  text << in.rdbuf();
  auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) {
    spdlog::warn("the window storage {} is unreadable; it starts empty", file.string());
    return s;
  }
  for (const auto& [key, value] : json.items())
    if (value.is_string()) s.entries_.emplace(key, value.get<std::string>());
  return s;
}

std::optional<std::string> Storage::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void Storage::set(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second == value) return;
  entries_.insert_or_assign(std::string(key), std::move(value));
  dirty_ = true;
}

std::expected<void, std::error_code> Storage::flush() {
  if (!file_ || !dirty_) return {};
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : entries_) json[key] = value;
  // Invalid UTF-8 in a stored text is replaced rather than allowed to throw.
  auto text = json.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  auto done = base::replace_file(*file_, text, "nouveau");
  if (done) dirty_ = false;
  return done;
}

}  // namespace app
