// Project files for the reader's tests: the hand-written fixtures under tests/fixtures/hfd, and
// small projects built around a preset body.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "test_support/files.hpp"

namespace hfd_test {

inline std::filesystem::path fixture_dir() { return test_support::fixtures() / "hfd"; }

inline std::string fixture(std::string_view name) {
  return test_support::read_file(fixture_dir() / std::string(name));
}

// A project with one device holding the given presets' XML.
inline std::string project_with(std::string_view presets, std::string_view device_attributes = "fusionamp=\"6\"",
                                std::string_view project_attributes = "version=\"524\"") {
  return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project {}>\n<device {}>\n{}</device>\n</project>\n",
                     project_attributes, device_attributes, presets);
}

// A complete output chain for group `g`: impulse, the given blocks, a delay and a gain.
inline std::string chain(int g, std::string_view blocks = "", std::string_view delay_us = "0",
                         std::string_view gain_children = "<gain value=\"0\"/>") {
  return fmt::format(
      "<processobj id=\"i{0}\" title=\"Out {0}\" processtype=\"ptImpulse\" groupid=\"{0}\"/>\n{1}"
      "<processobj id=\"d{0}\" title=\"Delay {0}\" processtype=\"ptDelay\" groupid=\"{0}\"><delay value=\"{2}\"/></processobj>\n"
      "<processobj id=\"g{0}\" title=\"Gain {0}\" processtype=\"ptGain\" groupid=\"{0}\">{3}</processobj>\n",
      g, blocks, delay_us, gain_children);
}

// A biquad block with the given id, title, group and coefficients.
inline std::string biquad(std::string_view id, std::string_view title, int g, double b0 = 1, double b1 = 0,
                          double b2 = 0, double a1 = 0, double a2 = 0, std::string_view extra = "") {
  return fmt::format(
      "<processobj id=\"{}\" title=\"{}\" processtype=\"ptBiquad\" groupid=\"{}\"{}><b0 value=\"{}\"/><b1 value=\"{}\"/>"
      "<b2 value=\"{}\"/><a1 value=\"{}\"/><a2 value=\"{}\"/></processobj>\n",
      id, title, g, extra, b0, b1, b2, a1, a2);
}

inline std::string preset(int index, std::string_view body) {
  return fmt::format("<preset index=\"{}\">\n{}</preset>\n", index, body);
}

}  // namespace hfd_test
