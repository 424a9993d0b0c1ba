// The crash handler and the fatal stop. A panic is an unrecoverable internal error: a failed
// internal check (`crash::check`, `crash::panic`), an exception escaping a thread's body or the
// main thread, `std::terminate`, or a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT).
// Each is logged as "panic in thread {}: {}" with a stack trace. On a thread started with
// base::spawn it ends that thread only; on the main thread, which runs the window, it ends the
// process after `fatal` has composed the stop message in the system locale's language.
#pragma once

#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "text/i18n.hpp"

namespace crash {

// The display hook of the fatal stop message (it shows nothing on this platform).
using Tell = void (*)(std::string_view text);

// Installs the handlers for the whole process, once, after the logger: the thread escape
// handler, the terminate handler and the fatal-signal handlers, each chaining to the one it
// replaces.
void install(Tell tell);

// Logs "the app stops: {reason}", composes the four-language stop text naming the log file and
// hands the system locale's text to `tell`. Returns; ending the process is the caller's affair.
void fatal(std::string_view reason, Tell tell);

// The stop text in `lang`: the product, the reason and, when there is one, the log file.
std::string stop_text(i18n::Lang lang, std::string_view reason,
                      const std::optional<std::filesystem::path>& log);

// A failed internal check: logged with a stack trace of this very place; then ends this thread
// (a thread of base::spawn) or, on the main thread, the process.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());
inline void check(bool ok, std::string_view message,
                  std::source_location where = std::source_location::current()) {
  if (!ok) panic(message, where);
}

}  // namespace crash
