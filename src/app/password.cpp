/*
 * Copies the typed text out before wiping the buffer, and compares unit keys so that repeated
 * calls for one unit keep the text.
 */
#include "app/password.hpp"

#include <string.h>  // explicit_bzero: a wipe the optimiser cannot drop

namespace app::dialogs {

std::string Password::take() {
  // `strnlen` stays within the buffer even when no NUL is found.
  std::string text(buffer_.data(), ::strnlen(buffer_.data(), buffer_.size()));
  wipe();
  return text;
}

void Password::wipe() { ::explicit_bzero(buffer_.data(), buffer_.size()); }

bool Password::follow(std::string_view unit_key) {
  if (unit_key == unit_) return false;
  wipe();
  unit_ = std::string(unit_key);
  return true;
}

}  // namespace app::dialogs
