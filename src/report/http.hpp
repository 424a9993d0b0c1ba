// The process-wide set-up of the HTTP client library, done once before its first use.
#pragma once

namespace report::http {

// Safe to call from any thread, any number of times. The library's clean-up at exit is left to
// the process, so set it up before any owner of threads that use it is made: what is set up first
// is torn down last.
void init();

}  // namespace report::http
