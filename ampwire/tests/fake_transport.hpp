// Test carriers for the amplifier client, in virtual time.
//
// FakeTransport plays a script: each step names the request it expects (by its leading bytes)
// and the reports that answer it after a delay; unsolicited reports can be queued at any time.
// When the script is empty it asks an optional responder (FakeDevice below) instead. Reads move
// the shared virtual clock to the next report's arrival or by the whole time-out, so a client's
// waits cost no real time. Mismatches are collected as problems rather than asserted, so the
// benchmark can use it too.
//
// FakeDevice answers like a small amplifier with real memories: status and SET, device
// information, configuration, storage sessions into EEPROM and flash (programming only clears
// bits, as in a real flash), erases and reads.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "ampwire/log.hpp"
#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"
#include "base/clock.hpp"
#include "base/hex.hpp"

namespace ampwire::fake {

using namespace std::chrono_literals;
using packet::Report;
using packet::Request;
using Duration = std::chrono::nanoseconds;

class FakeTransport {
 public:
  using Responder = std::function<std::vector<Report>(const Request&)>;
  struct Written {
    base::Clock::TimePoint at;
    Request request;
  };

  explicit FakeTransport(base::VirtualClock& clock) : s_(std::make_shared<State>(clock)) {}

  // The next request must start with `prefix`; `replies` arrive `delay` after it.
  FakeTransport& expect(std::vector<std::uint8_t> prefix, std::vector<Report> replies = {}, Duration delay = 0ns) {
    s_->script.push_back({std::move(prefix), std::move(replies), delay});
    return *this;
  }
  // The next request, whole.
  FakeTransport& expect_exact(const Request& r, std::vector<Report> replies = {}, Duration delay = 0ns) {
    return expect(std::vector<std::uint8_t>(r.bytes.begin(), r.bytes.end()), std::move(replies), delay);
  }
  // A report that arrives `delay` from now, asked for or not.
  void push(const Report& r, Duration delay = 0ns) { schedule(s_->clock.now() + delay, r); }
  void set_responder(Responder r) { s_->responder = std::move(r); }
  void fail_writes(bool on = true) { s_->fail_writes = on; }
  void fail_reads(bool on = true) { s_->fail_reads = on; }
  // The n-th write (counting from 1) and every later one fail.
  void fail_from_write(std::size_t n) { s_->fail_from_write = n; }

  const std::vector<Written>& written() const { return s_->written; }
  std::size_t writes() const { return s_->written.size(); }
  std::size_t reads() const { return s_->reads; }
  const std::vector<std::string>& problems() const { return s_->problems; }
  bool script_done() const { return s_->script.empty(); }
  std::size_t pending() const { return s_->pending.size(); }

  error::Result<void> write(const Request& r) {
    ++s_->write_attempts;
    if (s_->fail_writes || (s_->fail_from_write && s_->write_attempts >= s_->fail_from_write)) {
      return error::fail(error::Error::transport("write failed (test)"));
    }
    const auto now = s_->clock.now();
    s_->written.push_back({now, r});
    if (!s_->script.empty()) {
      Step step = std::move(s_->script.front());
      s_->script.erase(s_->script.begin());
      if (step.prefix.size() > r.bytes.size() || !std::equal(step.prefix.begin(), step.prefix.end(), r.bytes.begin())) {
        s_->problems.push_back("request " + std::to_string(s_->written.size()) + ": expected " +
                               base::to_hex(step.prefix) + ", got " + r.to_hex_trimmed());
      }
      for (const auto& reply : step.replies) schedule(now + step.delay, reply);
      return {};
    }
    if (s_->responder) {
      for (const auto& reply : s_->responder(r)) schedule(now, reply);
      return {};
    }
    s_->problems.push_back("unexpected request " + r.to_hex_trimmed());
    return {};
  }

  error::Result<std::optional<Report>> read(std::chrono::nanoseconds timeout) {
    ++s_->reads;
    if (s_->fail_reads) return error::fail(error::Error::transport("read failed (test)"));
    const auto now = s_->clock.now();
    if (!s_->pending.empty() && s_->pending.front().first <= now + timeout) {
      auto [at, report] = s_->pending.front();
      s_->pending.erase(s_->pending.begin());
      s_->clock.advance_to(at);
      return std::optional<Report>(report);
    }
    s_->clock.advance(timeout);
    return std::optional<Report>{};
  }

 private:
  struct Step {
    std::vector<std::uint8_t> prefix;
    std::vector<Report> replies;
    Duration delay;
  };
  struct State {
    explicit State(base::VirtualClock& c) : clock(c) {}
    base::VirtualClock& clock;
    std::vector<Step> script;
    std::vector<std::pair<base::Clock::TimePoint, Report>> pending;  // by arrival, stable
    std::vector<Written> written;
    std::vector<std::string> problems;
    Responder responder;
    std::size_t reads = 0;
    std::size_t write_attempts = 0;
    std::size_t fail_from_write = 0;
    bool fail_writes = false;
    bool fail_reads = false;
  };

  void schedule(base::Clock::TimePoint at, const Report& r) {
    auto& p = s_->pending;
    auto pos = std::find_if(p.begin(), p.end(), [&](const auto& e) { return e.first > at; });
    p.insert(pos, {at, r});
  }

  std::shared_ptr<State> s_;
};

// A status report of a platform with the given active preset and master volume (hundredths).
inline Report status_report(std::uint8_t preset = 1, std::int16_t volume = -2000) {
  Report r = Report::of({0x05, 0x00, preset});
  r.bytes[3] = static_cast<std::uint8_t>(volume & 0xFF);
  r.bytes[4] = static_cast<std::uint8_t>((volume >> 8) & 0xFF);
  r.bytes[12] = 0x01;  // preset 1: XLR
  r.bytes[13] = 0x02;  // preset 2: RCA
  r.bytes[14] = 0x01;
  r.bytes[21] = 0xE0;  // no startup volume
  r.bytes[22] = 0xB1;
  r.bytes[52] = r.bytes[3];  // actual volume = master
  r.bytes[53] = r.bytes[4];
  return r;
}

// A 06 01 reply: device type, protocol app.build and firmware major.minor.
inline Report device_info(std::uint8_t device_type, std::uint8_t app, std::uint8_t build, std::uint16_t major,
                          std::uint16_t minor) {
  Report r = Report::of({0x06, device_type, app, build, 0x00, 3, 15, 20, 10, 3, 2});
  r.bytes[15] = static_cast<std::uint8_t>(major & 0xFF);
  r.bytes[16] = static_cast<std::uint8_t>(major >> 8);
  r.bytes[17] = static_cast<std::uint8_t>(minor & 0xFF);
  r.bytes[18] = static_cast<std::uint8_t>(minor >> 8);
  return r;
}

// The ampwire log lines written while it lives.
class CapturedLog {
 public:
  CapturedLog() { log::logger()->sinks().push_back(sink_); }
  ~CapturedLog() {
    auto& sinks = log::logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  std::string text() const { return text_.str(); }
  std::size_t count(const std::string& needle) const {
    const std::string t = text();
    std::size_t n = 0;
    for (auto at = t.find(needle); at != std::string::npos; at = t.find(needle, at + needle.size())) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(text_);
};

// A small amplifier with memories, answering as FakeTransport's responder.
class FakeDevice {
 public:
  explicit FakeDevice(model::Model m = model::Model::Zev3_213)
      : model(m),
        status(status_report()),
        info(m == model::Model::Zev3_213 ? device_info(16, 5, 8, 5, 83) : device_info(32, 1, 5, 1, 25)),
        config(Report::of({0x66, 0x00})),
        eeprom(0x10000, 0xFF),
        flash(0x40000, 0xFF) {
    config.bytes[11] = 3;  // module type
  }

  model::Model model;
  Report status;
  Report info;
  Report config;
  std::vector<std::uint8_t> eeprom;
  std::vector<std::uint8_t> flash;
  // Called with the address and the bytes of every commit before they are programmed; a test
  // may change them to play a faulty memory.
  std::function<void(bool flash, std::uint32_t address, std::vector<std::uint8_t>& data)> on_program;
  bool answer_commits = true;
  std::size_t erases = 0;
  std::size_t commits = 0;

  std::vector<Report> answer(const Request& r) {
    const auto& b = r.bytes;
    switch (b[0]) {
      case 0x05:
        if (b[1] == 0x00) apply_set(r);
        return {status};
      case 0x06:
        if (b[1] == 0x01) return {info};
        if (b[1] == 0x02) return {status};
        if (b[1] == 0x03) return {config};
        return {};
      case 0x67: return {Report::of({0x67, 0x00})};
      case 0x08: return {Report::of({0x08, 0x01})};
      case 0x64: return storage(r);
      case 0x65: {
        const bool on_flash = b[5] != 0;
        const std::uint32_t a = b[2] | (b[3] << 8) | (on_flash ? (b[4] << 16) : 0);
        const auto& mem = on_flash ? flash : eeprom;
        Report out = Report::of({0x65, b[1]});
        for (std::size_t i = 0; i < b[1] && a + i < mem.size(); ++i) out.bytes[2 + i] = mem[a + i];
        return {out};
      }
      default: return {};
    }
  }

 private:
  void apply_set(const Request& r) {
    const bool is213 = model == model::Model::Zev3_213;
    for (std::size_t i = 2; i <= 36; ++i) {
      const bool copied = is213 ? ((i <= 4) || (i >= 6 && i <= 22) || (i >= 24 && i <= 31) || i == 35 || i == 36)
                                : (i <= 22 || (i >= 24 && i <= 33));
      if (copied) status.bytes[i] = r.bytes[i];
    }
    status.bytes[52] = status.bytes[3];
    status.bytes[53] = status.bytes[4];
  }

  std::vector<Report> storage(const Request& r) {
    const auto& b = r.bytes;
    switch (b[1]) {
      case 0x00: {
        session_flash_ = b[5] != 0;
        session_addr_ = b[2] | (b[3] << 8) | (session_flash_ ? (b[4] << 16) : 0);
        buffer_.clear();
        const std::uint16_t echo =
            session_flash_ ? static_cast<std::uint16_t>(0x0200 | b[4]) : static_cast<std::uint16_t>(session_addr_);
        return {Report::of({0x64, 0x00, static_cast<std::uint8_t>(echo & 0xFF), static_cast<std::uint8_t>(echo >> 8)})};
      }
      case 0x01:
        buffer_.insert(buffer_.end(), b.begin() + 3, b.begin() + 3 + b[2]);
        return {Report::of({0x64, 0x00})};
      case 0x02: {
        ++commits;
        if (on_program) on_program(session_flash_, session_addr_, buffer_);
        auto& mem = session_flash_ ? flash : eeprom;
        for (std::size_t i = 0; i < buffer_.size() && session_addr_ + i < mem.size(); ++i) {
          auto& cell = mem[session_addr_ + i];
          cell = session_flash_ ? static_cast<std::uint8_t>(cell & buffer_[i]) : buffer_[i];
        }
        buffer_.clear();
        if (!answer_commits) return {};
        return {Report::of({0x64, 0x00})};
      }
      case 0x04: {
        ++erases;
        const std::uint32_t a = (b[3] << 8) | (b[4] << 16);
        std::fill(flash.begin() + a, flash.begin() + std::min<std::size_t>(a + 0x1000, flash.size()), 0xFF);
        return {Report::of({0x64, 0x00})};
      }
      default: return {Report::of({0x64, 0x00})};
    }
  }

  std::vector<std::uint8_t> buffer_;
  std::uint32_t session_addr_ = 0;
  bool session_flash_ = false;
};

}  // namespace ampwire::fake
