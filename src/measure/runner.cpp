/*
 * Converts a take's account and the rig's statistics to JSON and back. The writers put null where
 * an optional value is absent, and the readers turn null back into absence. Reading stops at the
 * first field that is missing or malformed and returns that error as text, so no partly filled
 * result gets out. `take_from_json` reads the nested statistics through `rig_stats_from_json`,
 * while the samples stay out of both directions.
 */
#include "measure/runner.hpp"

#include "measure/json.hpp"

namespace measure::runner {

namespace {

// Keeps both positions, so {true, absent} becomes [true, null] and the direction of each flag is
// not lost.
json::Json pair(const std::array<std::optional<bool>, 2>& flags) {
  json::Json out = json::Json::array();
  for (const auto& flag : flags) out.push_back(flag ? json::Json(*flag) : json::Json(nullptr));
  return out;
}

// The inverse of `pair`: exactly two elements, each a boolean or null. [true] is refused for its
// length, [null, false] gives {absent, false}.
std::expected<std::array<std::optional<bool>, 2>, std::string> pair_from_json(const json::Json& j) {
  if (!j.is_array()) return std::unexpected(json::invalid_type(j, "a tuple of size 2"));
  if (j.size() != 2) return std::unexpected("invalid length " + std::to_string(j.size()) + ", expected a tuple of size 2");
  std::array<std::optional<bool>, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    // The array starts with both flags absent, so a null needs no assignment.
    if (j[i].is_null()) continue;
    auto flag = json::to_bool(j[i]);
    if (!flag) return std::unexpected(flag.error());
    out[i] = *flag;
  }
  return out;
}

// `read` converts the JSON value to the field's type. `field` is assigned only on success and
// keeps its former value when the key is missing or the conversion fails.
template <class T, class Read>
std::expected<void, std::string> read_required(const json::Json& j, std::string_view key, T& field, Read&& read) {
  auto value = json::required(j, key, read);
  if (!value) return std::unexpected(value.error());
  field = *value;
  return {};
}

}  // namespace

json::Json to_json(const RigStats& stats) {
  json::Json j = json::Json::object();
  j["underruns"] = stats.underruns;
  j["overflows"] = stats.overflows;
  j["xruns"] = stats.xruns;
  j["last_xrun_frame"] = stats.last_xrun_frame ? json::Json(*stats.last_xrun_frame) : json::Json(nullptr);
  j["raw"] = pair(stats.raw);
  j["exclusive"] = pair(stats.exclusive);
  j["input_peak"] = json::number(stats.input_peak);
  j["clipped"] = stats.clipped;
  return j;
}

std::expected<RigStats, std::string> rig_stats_from_json(const json::Json& j) {
  if (auto ok = json::expect_object(j, "struct RigStats"); !ok) return std::unexpected(ok.error());
  RigStats stats;
  // Pointers to the members let one loop fill three counters of the same type; the first error
  // leaves the function.
  for (auto [key, field] : {std::pair{"underruns", &stats.underruns}, std::pair{"overflows", &stats.overflows},
                            std::pair{"xruns", &stats.xruns}}) {
    if (auto ok = read_required(j, key, *field, json::to_u64); !ok) return std::unexpected(ok.error());
  }
  // Missing and null both leave the frame absent, but a value of the wrong type is still an error.
  if (const json::Json* last = json::find(j, "last_xrun_frame"); last && !last->is_null()) {
    auto frame = json::to_u64(*last);
    if (!frame) return std::unexpected(frame.error());
    stats.last_xrun_frame = *frame;
  }
  // These flags follow the same rule: absence is accepted, a malformed pair is not.
  for (auto [key, field] : {std::pair{"raw", &stats.raw}, std::pair{"exclusive", &stats.exclusive}}) {
    if (const json::Json* flags = json::find(j, key); flags && !flags->is_null()) {
      auto value = pair_from_json(*flags);
      if (!value) return std::unexpected(value.error());
      *field = *value;
    }
  }
  if (auto ok = read_required(j, "input_peak", stats.input_peak, json::to_f64); !ok) return std::unexpected(ok.error());
  if (auto ok = read_required(j, "clipped", stats.clipped, json::to_u64); !ok) return std::unexpected(ok.error());
  return stats;
}

json::Json to_json(const Take& take) {
  json::Json j = json::Json::object();
  j["out_rate"] = take.out_rate;
  j["in_rate"] = take.in_rate;
  j["starts"] = take.starts;
  j["stats"] = to_json(take.stats);
  return j;
}

std::expected<Take, std::string> take_from_json(const json::Json& j) {
  if (auto ok = json::expect_object(j, "struct Take"); !ok) return std::unexpected(ok.error());
  Take take;
  if (auto ok = read_required(j, "out_rate", take.out_rate, json::to_u32); !ok) return std::unexpected(ok.error());
  if (auto ok = read_required(j, "in_rate", take.in_rate, json::to_u32); !ok) return std::unexpected(ok.error());
  auto starts = json::require(j, "starts");
  if (!starts) return std::unexpected(starts.error());
  if (!(*starts)->is_array()) return std::unexpected(json::invalid_type(**starts, "a sequence"));
  // `require` yields a pointer into `j`, hence the double dereference; the elements are read in
  // place, without copying the array.
  for (const json::Json& start : **starts) {
    auto frame = json::to_u64(start);
    if (!frame) return std::unexpected(frame.error());
    take.starts.push_back(*frame);
  }
  // Passing the statistics' reader makes an error inside them fail the whole take.
  if (auto ok = read_required(j, "stats", take.stats, rig_stats_from_json); !ok) return std::unexpected(ok.error());
  return take;
}

}  // namespace measure::runner
