// Model directories for the speaker-model tests: the filter-design projects of a sub and of a
// head, a small WAV impulse response and a 96 × 64 BMP logo, all made here, a sound model.toml
// of two sides (sub and head per side), and loading a directory held in memory or written to a
// folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "design/hfd/design.hpp"
#include "design/hfd/fixtures.hpp"
#include "products/models/model_file.hpp"
#include "test_support/files.hpp"

namespace models_test {

// A chain of `biquads` for output `g`, with its delay.
inline std::string chain_of(int g, const std::vector<hfd::HfdBiquad>& biquads, int delay_us) {
  std::string blocks;
  for (std::size_t i = 0; i < biquads.size(); ++i) {
    const auto& q = biquads[i];
    blocks += hfd_test::biquad(fmt::format("b{}{}", g, i), fmt::format("BQ {}", i + 1), g, q.b0, q.b1, q.b2, q.a1, q.a2);
  }
  return hfd_test::chain(g, blocks, std::to_string(delay_us));
}

inline std::string device(int fusion_amp) {
  return fmt::format("fusionamp=\"{}\" procsamplingrate=\"93750\"", fusion_amp);
}

// A sub on a two-output module (two coils alike, low-pass 100 Hz), its outputs delayed by
// `delay_us` (320 µs: 30 samples), configured in the given presets.
inline std::string sub_project(int delay_us = 320, std::vector<int> presets = {1}) {
  std::string body;
  for (int p : presets)
    body += hfd_test::preset(p, chain_of(1, {hfd_test::lp(100), hfd_test::lp(100)}, delay_us) +
                                    chain_of(2, {hfd_test::lp(100), hfd_test::lp(100)}, delay_us));
  return hfd_test::project_with(body, device(8));
}

// A two-way head on an FA253: woofer on outputs 1 and 3, tweeter on output 2.
inline std::string head_project(std::vector<int> presets = {1}) {
  std::string body;
  for (int p : presets) {
    const auto woofer = std::vector{hfd_test::lp(2200), hfd_test::lp(2200), hfd_test::hp(40)};
    body += hfd_test::preset(p, chain_of(1, woofer, 64) +
                                    chain_of(2, {hfd_test::hp(2200), hfd_test::hp(2200)}, 100) +
                                    chain_of(3, woofer, 64));
  }
  return hfd_test::project_with(body, device(6));
}

inline void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A mono 16-bit WAV at 48 kHz: an impulse and a short tail.
inline std::string wav() {
  const std::vector<std::int16_t> samples = {16384, 4096, -2048, 1024, 0, 0, 0, 0};
  const auto data = static_cast<std::uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  put_le(out, 36 + data, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, 48000, 4);
  put_le(out, 96000, 4);
  put_le(out, 2, 2);
  put_le(out, 16, 2);
  out += "data";
  put_le(out, data, 4);
  for (std::int16_t s : samples) put_le(out, static_cast<std::uint16_t>(s), 2);
  return out;
}

// A 96 × 64 24-bit bottom-up BMP of one colour.
inline std::string bmp() {
  constexpr std::uint32_t pixels = 96 * 64 * 3;
  std::string out = "BM";
  put_le(out, 54 + pixels, 4);
  put_le(out, 0, 4);
  put_le(out, 54, 4);
  put_le(out, 40, 4);
  put_le(out, 96, 4);
  put_le(out, 64, 4);
  put_le(out, 1, 2);
  put_le(out, 24, 2);
  for (int i = 0; i < 6; ++i) put_le(out, 0, 4);
  for (std::uint32_t i = 0; i < pixels; i += 3) out += "\x20\x60\xC0";
  return out;
}

// Two sides, each a sub on an FA502 and a head on an FA253; the subs' base serves presets 1 and
// 2 from project preset 1.
inline std::string model_toml(std::string_view version = "1.0", std::string_view extra = "") {
  return fmt::format(R"(name = "BrevalOrne"
variant = "2.2"
version = "{0}"
canonical_name = "BrevalOrne_2.2_v{0}"
name_patterns = ["brevalorne"]
logo = "logo.bmp"
no_boost_below_hz = 25
{1}
[bases.sub]
file = "sub.xml"
presets = [1, 2]
from = 1

[bases.head]
file = "head.xml"
presets = [1]

[eq_groups.subs]
response = "subs.wav"
band_limit_db = -12

[eq_groups.heads]

[[slots]]
id = "head-left"
amp = "FA253"
base = "head"
name = "BrevalOrne_HeadL"
eq_group = "heads"
outputs = [
  {{ side = "left", way = "woofer", driver = "woofer left" }},
  {{ side = "left", way = "tweeter", driver = "tweeter left" }},
  {{ side = "left", way = "woofer", driver = "woofer left" }},
]

[[slots]]
id = "sub-left"
amp = "FA502"
base = "sub"
name = "BrevalOrne_SubL"
eq_group = "subs"
master = true
[[slots.outputs]]
side = "left"
way = "sub"
driver = "sub left a"
[[slots.outputs]]
side = "left"
way = "sub"
driver = "sub left b"

[[slots]]
id = "head-right"
amp = "FA253"
base = "head"
name = "BrevalOrne_HeadR"
eq_group = "heads"
outputs = [
  {{ side = "right", way = "woofer", driver = "woofer right" }},
  {{ side = "right", way = "tweeter", driver = "tweeter right" }},
  {{ side = "right", way = "woofer", driver = "woofer right" }},
]

[[slots]]
id = "sub-right"
amp = "FA502"
base = "sub"
name = "BrevalOrne_SubR"
eq_group = "subs"
outputs = [
  {{ side = "right", way = "sub", driver = "sub right a" }},
  {{ side = "right", way = "sub", driver = "sub right b" }},
]

[anechoic]
sub = "sub.wav"
head = "head.wav"
)",
                     version, extra);
}

// `text` (by default the sound model.toml) with `from` replaced by `to`; `from` must be there.
inline std::string edited_toml(std::string_view from, std::string_view to, std::string text = model_toml()) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A directory held in memory: file names and contents, in order.
struct Directory {
  std::vector<std::pair<std::string, std::string>> files;

  std::vector<model_file::File> view() const {
    std::vector<model_file::File> out;
    for (const auto& [name, content] : files)
      out.push_back({name, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())});
    return out;
  }
  std::expected<models::ModelRef, std::string> load(std::string_view name = "brevalorne") const {
    const auto v = view();
    return model_file::load(name, v);
  }
  std::string* find(std::string_view name) {
    for (auto& [n, content] : files)
      if (n == name) return &content;
    return nullptr;
  }
};

// The sound directory with its model.toml text.
inline Directory sound(std::string toml = model_toml()) {
  return Directory{{{"model.toml", std::move(toml)},
                    {"sub.xml", sub_project()},
                    {"head.xml", head_project()},
                    {"subs.wav", wav()},
                    {"sub.wav", wav()},
                    {"head.wav", wav()},
                    {"logo.bmp", bmp()}}};
}

// Every file of a folder (not its sub-folders), by name, in name order.
inline Directory read_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  Directory out;
  for (const auto& p : paths) out.files.emplace_back(p.filename().string(), test_support::read_file(p));
  return out;
}

inline void write_folder(const std::filesystem::path& folder, const Directory& directory) {
  for (const auto& [name, content] : directory.files) test_support::write_file(folder / name, content);
}

}  // namespace models_test
