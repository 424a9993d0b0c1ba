// The text typed into the password question. It lives in one fixed buffer that never moves or
// grows, so no copy of a password is left behind in freed memory, and it is wiped after every
// answer and whenever the question turns to another unit: one unit's password never pre-fills
// another's question. The question's view edits it; nothing else reads it but `take`.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace app::dialogs {

class Password {
 public:
  // The amplifiers take at most 16 bytes; the rest leaves room for what the user mistypes.
  static constexpr std::size_t CAPACITY = 64;

  Password() = default;
  Password(const Password&) = delete;
  Password& operator=(const Password&) = delete;
  ~Password() { wipe(); }

  // The buffer the text field edits, NUL-terminated, `CAPACITY` bytes.
  char* data() { return buffer_.data(); }
  std::size_t capacity() const { return buffer_.size(); }
  bool empty() const { return buffer_[0] == '\0'; }

  // The typed text, handed over once: the buffer is wiped.
  std::string take();
  // Overwrites every byte, past the text too.
  void wipe();
  // Wipes the buffer when the question now shown is for another unit than the text was typed
  // for; true then.
  bool follow(std::string_view unit_key);

 private:
  std::array<char, CAPACITY> buffer_{};
  std::string unit_;
};

}  // namespace app::dialogs
