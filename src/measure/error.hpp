// What a measurement can fail with and what it warns about: `MeasureError` for a take, a rig, a
// calibration file or a measurement file; `Warning` for findings that do not refuse a take;
// `session::Level` and `session::SessionError` for a refused level check and the end of a whole
// run. Texts exist in four languages and are picked by the current language when displayed, so a
// stored error follows a later change of language. Log lines use the debug forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json_fwd.hpp>

#include "link/error.hpp"
#include "text/i18n.hpp"

namespace measure {

struct MeasureError {
  struct Device {  // what the audio device facility reported
    std::string text;
    friend bool operator==(const Device&, const Device&) = default;
  };
  struct NoInput {
    friend bool operator==(const NoInput&, const NoInput&) = default;
  };
  struct Dropout {
    std::uint64_t underruns = 0;
    std::uint64_t overflows = 0;
    std::uint64_t xruns = 0;
    friend bool operator==(const Dropout&, const Dropout&) = default;
  };
  struct Stopped {
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  struct SwitchTimeout {
    std::size_t segment = 0;
    friend bool operator==(const SwitchTimeout&, const SwitchTimeout&) = default;
  };
  // Fewer than two reference chirps, or a self-timed program without a usable sweep.
  struct NoReference {
    friend bool operator==(const NoReference&, const NoReference&) = default;
  };
  struct Chirp {
    std::size_t segment = 0;
    double pnr_db = 0.0;
    friend bool operator==(const Chirp&, const Chirp&) = default;
  };
  struct Drift {
    double ppm = 0.0;
    friend bool operator==(const Drift&, const Drift&) = default;
  };
  struct Residual {
    double us = 0.0;
    friend bool operator==(const Residual&, const Residual&) = default;
  };
  struct Clipped {
    std::uint64_t samples = 0;
    friend bool operator==(const Clipped&, const Clipped&) = default;
  };
  struct Processed {  // milliseconds of digital silence found inside the sweeps
    double silent_ms = 0.0;
    friend bool operator==(const Processed&, const Processed&) = default;
  };
  struct SubSilent {
    double heard_db = 0.0;
    friend bool operator==(const SubSilent&, const SubSilent&) = default;
  };
  struct Calibration {  // the calibration file's problem
    std::string text;
    friend bool operator==(const Calibration&, const Calibration&) = default;
  };
  // A calibration point that no microphone has (see `cal::plausible`): the lowest such frequency.
  struct CalibrationRange {
    double freq_hz = 0.0;
    double db = 0.0;
    friend bool operator==(const CalibrationRange&, const CalibrationRange&) = default;
  };
  struct File {  // "{path}: {reason}"
    std::string text;
    // The same text in each language, where the reason is more than the system's own words.
    std::optional<i18n::Message> said = std::nullopt;
    friend bool operator==(const File&, const File&) = default;
  };

  using Value = std::variant<Device, NoInput, Dropout, Stopped, SwitchTimeout, NoReference, Chirp, Drift,
                             Residual, Clipped, Processed, SubSilent, Calibration, CalibrationRange, File>;
  Value value;

  template <class T>
    requires std::is_constructible_v<Value, T&&>
  MeasureError(T&& case_value) : value(std::forward<T>(case_value)) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  // The user text in the current language.
  std::string text() const;
  // The user text in each language, for a reason kept and shown later.
  i18n::Message message() const;
  // In the language of that number (above 3: French).
  std::string text_in(std::uint8_t lang) const;
  // "Chirp { segment: 3, pnr_db: 12.5 }", "Stopped", "File(\"a.wav: …\")".
  std::string debug() const;

  friend bool operator==(const MeasureError&, const MeasureError&) = default;
};

struct Warning {
  struct Drift {
    double ppm = 0.0;
    friend bool operator==(const Drift&, const Drift&) = default;
  };
  struct Clipped {
    std::uint64_t samples = 0;
    friend bool operator==(const Clipped&, const Clipped&) = default;
  };
  using Value = std::variant<Drift, Clipped>;
  Value value;

  template <class T>
    requires std::is_constructible_v<Value, T&&>
  Warning(T&& case_value) : value(std::forward<T>(case_value)) {}

  std::string text() const;
  std::string debug() const;

  friend bool operator==(const Warning&, const Warning&) = default;
};

// {"Drift":{"ppm":12.5}} or {"Clipped":{"samples":3}}.
nlohmann::ordered_json to_json(const Warning& warning);

namespace session {

// Why a level check refused to go on.
struct Level {
  struct Silent {
    friend bool operator==(const Silent&, const Silent&) = default;
  };
  struct Clipped {  // the input peak, dBFS
    double peak_db = 0.0;
    friend bool operator==(const Clipped&, const Clipped&) = default;
  };
  struct Weak {  // the peak-to-noise ratio, dB
    double pnr_db = 0.0;
    friend bool operator==(const Weak&, const Weak&) = default;
  };
  using Value = std::variant<Silent, Clipped, Weak>;
  Value value;

  template <class T>
    requires std::is_constructible_v<Value, T&&>
  Level(T&& case_value) : value(std::forward<T>(case_value)) {}

  std::string debug() const;
  friend bool operator==(const Level&, const Level&) = default;
};

// What ends a whole measurement run.
struct SessionError {
  struct Open {  // the audio rig could not open
    MeasureError error;
    friend bool operator==(const Open&, const Open&) = default;
  };
  struct Play {  // playing a program failed, or the run was stopped
    MeasureError error;
    friend bool operator==(const Play&, const Play&) = default;
  };
  struct Mutes {  // a mute operation failed; `path` names the unit as the link does
    std::string path;
    amplink::LinkError error;
    friend bool operator==(const Mutes&, const Mutes&) = default;
  };
  struct Level {  // the level check refused
    session::Level level;
    friend bool operator==(const Level&, const Level&) = default;
  };
  struct Probe {  // writing or checking a probe failed
    std::string path;
    amplink::LinkError error;
    friend bool operator==(const Probe&, const Probe&) = default;
  };
  struct SubSilent {
    double heard_db = 0.0;
    friend bool operator==(const SubSilent&, const SubSilent&) = default;
  };
  using Value = std::variant<Open, Play, Mutes, Level, Probe, SubSilent>;
  Value value;

  template <class T>
    requires std::is_constructible_v<Value, T&&>
  SessionError(T&& case_value) : value(std::forward<T>(case_value)) {}

  template <class T>
  const T* as() const {
    return std::get_if<T>(&value);
  }

  // The user text in the current language.
  std::string text() const;
  // "Play(Stopped)", "Level(Weak { pnr_db: 12.0 })", "Mutes { path: \"…\", error: LinkError { … } }".
  std::string debug() const;

  friend bool operator==(const SessionError&, const SessionError&) = default;
};

}  // namespace session
}  // namespace measure
