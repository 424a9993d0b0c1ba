// The modal dialog of the main window: at most one is shown, held by the application state. Any
// view opens one by setting it (which replaces the one shown); the main window's frame draws it
// and clears it when it asks to close. Only the kinds and what they carry live here.
#pragma once

#include <expected>
#include <string>
#include <variant>

namespace app {
namespace dialog {

// The outcome of installing or removing a test profile: the installed profile's name, or a text
// (a refusal, or empty once the test profiles were removed).
struct TestProfile {
  std::expected<std::string, std::string> outcome;
  friend bool operator==(const TestProfile&, const TestProfile&) = default;
};
struct FactorySettings {
  friend bool operator==(const FactorySettings&, const FactorySettings&) = default;
};
struct EqDefaults {
  friend bool operator==(const EqDefaults&, const EqDefaults&) = default;
};
struct About {
  friend bool operator==(const About&, const About&) = default;
};
struct Systems {
  friend bool operator==(const Systems&, const Systems&) = default;
};
struct Diagnostic {
  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};
struct Report {
  friend bool operator==(const Report&, const Report&) = default;
};
struct Products {
  friend bool operator==(const Products&, const Products&) = default;
};
struct KeptMeasurements {
  friend bool operator==(const KeptMeasurements&, const KeptMeasurements&) = default;
};
struct MicGuide {
  friend bool operator==(const MicGuide&, const MicGuide&) = default;
};

}  // namespace dialog

using Dialog = std::variant<dialog::TestProfile, dialog::FactorySettings, dialog::EqDefaults, dialog::About,
                            dialog::Systems, dialog::Diagnostic, dialog::Report, dialog::Products,
                            dialog::KeptMeasurements, dialog::MicGuide>;

}  // namespace app
