#include "app/app.hpp"

#include <spdlog/spdlog.h>

#include "notation.hpp"

namespace app {
namespace {

// The language kept under "app"; nothing when absent or unreadable.
std::optional<i18n::Lang> stored_lang(const Storage* storage) {
  if (!storage) return std::nullopt;
  auto text = storage->get(App::STORAGE_KEY);
  if (!text) return std::nullopt;
  auto value = notation::parse(*text);
  if (!value) {
    spdlog::warn("the stored settings are unreadable ({}); the defaults apply", value.error());
    return std::nullopt;
  }
  auto record = notation::RecordReader::open(*value, "Settings");
  if (!record) return std::nullopt;
  auto field = record->take("lang");
  if (!field || !*field) return std::nullopt;
  auto lang = i18n::lang_from_notation(**field);
  if (!lang) {
    spdlog::warn("the stored language is unreadable ({}); the system's applies", lang.error());
    return std::nullopt;
  }
  return *lang;
}

}  // namespace

App App::create(const Storage* storage, const Args& args) {
  App app;
  app.args = args;
  app.admin = args.admin;
  app.lang = stored_lang(storage).value_or(i18n::system());
  i18n::set_current(app.lang);
  if (auto base = args.checked_base_file(); !base) app.base_note = base.error();
  return app;
}

void App::logic(Viewport& viewport) { viewport.request_repaint_after(REPAINT_AFTER); }

void App::save(Storage& storage) const {
  storage.set(STORAGE_KEY,
              notation::RecordWriter().field("lang", i18n::to_notation(lang)).finish());
}

void App::on_exit() {}

}  // namespace app
