// The preset level of the reader: blocks sorted into output chains by group, each chain's
// biquads ordered by their links, delays, gain and FIR objects read.
#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include <pugixml.hpp>

#include "design/hfd/parse.hpp"
#include "design/hfd/parse_preset_texts.hpp"
#include "text/i18n_format.hpp"

namespace hfd::parse {

using namespace parse_preset_texts;

namespace {

// The length test comes first, so a string shorter than the prefix fails without a comparison.
// After it, substr yields exactly as many characters as the prefix has, and iequals decides on
// those alone; what follows the prefix does not matter.
bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// The blanks a number's title may hold after its prefix: C's, vertical tab included.
bool title_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v'; }

std::string_view trim_start(std::string_view s) {
  // The title test needs only the leading blanks gone; `trim` also handles Unicode ones.
  const auto t = trim(s);
  // The pointer difference is the count of leading blanks that trim dropped, so this relies on
  // trim returning a view into the same buffer as s. Trailing blanks stay in the result.
  return s.substr(static_cast<std::size_t>(t.data() - s.data()));
}

// The children of a preset that parse_hfd_preset reads; check_children gets the list so that it
// can tell other names apart.
constexpr std::array<std::string_view, 2> PRESET_CHILDREN = {"eqActive", "processobj"};
// A listed name counts as known even where this level takes no value from it, as with posx and
// posy. A new attribute must be added here and in the array's size.
constexpr std::array<std::string_view, 7> BLOCK_ATTRIBUTES = {"id",     "title", "processtype", "groupid",
                                                              "posx",   "posy",  "enabled"};

// Children every kind accepts, then each kind's own.
std::vector<std::string_view> known_children(Kind kind) {
  // Being listed makes a child known, not used: f2 and q2 are accepted for a biquad although
  // read_biquad does not read them.
  std::vector<std::string_view> names = {"sources", "sinks"};
  switch (kind) {
    case Kind::Impulse:
      names.insert(names.end(), {"filename", "options", "description", "useinsum", "impulsedata", "outputname",
                                 "applymiccorr", "graphshowmeasuredrespons", "graphshowsum", "applicationSelect",
                                 "dspapp"});
      break;
    case Kind::Fir:
      names.insert(names.end(), {"filename", "input", "loaded", "ntaps", "maxtaps", "firobjectused", "coefficient"});
      break;
    case Kind::Biquad:
      names.insert(names.end(), {"filtertype", "f1", "f2", "gain", "q1", "q2", "spoles", "szeros", "zpoles",
                                 "zzeros", "sconst", "zconst", "b0", "b1", "b2", "a1", "a2", "shelfhl"});
      break;
    case Kind::Delay:
      names.insert(names.end(), {"delay", "maxdelay", "global"});
      break;
    case Kind::Gain:
      names.insert(names.end(), {"gain", "invert", "additionalgain", "mute"});
      break;
    // These kinds add nothing to the two shared names. The switch has no default, so a compiler
    // that checks enum switches can point out a newly added kind.
    case Kind::IO:
    case Kind::Other:
      break;
  }
  return names;
}

// The substitute is used only when attr yields nothing, which lets callers choose what a missing
// attribute looks like: empty text for parsing, "?" for display.
std::string_view raw(const Xml& block, std::string_view name, std::string_view absent) {
  return attr(block, name).value_or(absent);
}

Loc block_loc(const Loc& loc, const Xml& block) { return loc.block(raw(block, "title", "")); }

// "BQ 3", "bq+3", "Bq  3": the number after the prefix; nothing for any other title.
std::optional<std::uint32_t> title_number(const Xml& block) {
  // Trimming the ends first means that only blanks between the prefix and the number need the loop
  // below.
  auto t = trim(raw(block, "title", ""));
  if (!istarts_with(t, "bq")) return std::nullopt;
  t.remove_prefix(2);
  while (!t.empty() && title_blank(t.front())) t.remove_prefix(1);
  // One plus sign is accepted, directly before the digits: "bq +3" gives 3, but "bq + 3" gives
  // nothing because the blank after the sign is no digit.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  // A bare "BQ" must not count as number 0, which the loop below would return for empty text.
  if (t.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps n within 32 bits before the next multiplication, so the
    // 64-bit value cannot overflow however long the title is. 4294967295 passes, 4294967296 gives
    // nothing.
    if (n > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

// The blocks that share one valid group number, hence one output. The number is kept beside them
// because order_biquads compares it with the group of each linked block.
struct Chain {
  std::uint8_t group = 0;
  std::vector<Xml> blocks;  // file order
};

// The chain's biquads in signal order: the links from the impulse block when they reach every
// biquad of the group, else the "BQ n" titles, else the file order (each fallback noted).
std::vector<Xml> order_biquads(const Chain& chain, const std::vector<Xml>& biquads,
                               const std::unordered_map<std::string, Xml>& by_id, const Loc& loc,
                               std::vector<model::Diagnostic>& notes) {
  std::vector<Xml> linked;
  // A default Xml tests false, so a chain without an impulse block skips the walk below and leaves
  // the linked list empty.
  Xml current;
  // Taking the last impulse found is enough, since parse_chain has already refused a chain with
  // more than one.
  for (const auto& b : chain.blocks) {
    if (kind_of(b) == Kind::Impulse) current = b;
  }
  while (current) {
    const auto sinks = child(current, "sinks");
    const auto sink = sinks ? child(sinks, "sink") : Xml();
    const auto to = sink ? attr(sink, "connectedTo") : std::nullopt;
    if (!to) break;
    const auto found = by_id.find(std::string(trim(*to)));
    if (found == by_id.end()) break;
    const auto& next = found->second;
    const auto g = group_of(next);
    // The walk ends at a block of another kind, at one of another group, or at a biquad already
    // visited. The last test is what ends a loop: with links A to B to A, the list stops at A, B.
    if (kind_of(next) != Kind::Biquad || g.state != Group::State::Valid || g.number != chain.group ||
        std::find(linked.begin(), linked.end(), next) != linked.end()) {
      break;
    }
    linked.push_back(next);
    current = next;
  }
  // Each linked block is a distinct biquad of this group, so equal counts mean that the walk
  // reached them all. With five biquads and a link broken after the third, 3 differs from 5 and
  // the titles are tried.
  if (linked.size() == biquads.size()) return linked;

  std::vector<std::pair<std::uint32_t, Xml>> titled;
  for (const auto& b : biquads) {
    const auto n = title_number(b);
    // One title without a number leaves the list shorter than the biquads, so the size test below
    // fails and the file order is used.
    if (!n) break;
    titled.emplace_back(*n, b);
  }
  if (titled.size() == biquads.size()) {
    // Sorting by number, not by text, puts "BQ 2" before "BQ 10".
    std::stable_sort(titled.begin(), titled.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // After the sort equal numbers are neighbours, so looking at adjacent pairs finds a repeated
    // number. "BQ 1", "BQ 2", "BQ 2" gives no clear order and falls through to the file order.
    const bool distinct = std::adjacent_find(titled.begin(), titled.end(), [](const auto& a, const auto& b) {
                            return a.first == b.first;
                          }) == titled.end();
    if (distinct) {
      notes.push_back(model::Diagnostic::warn(loc.wrap(ORDER_FROM_TITLES)));
      std::vector<Xml> out;
      for (const auto& [n, b] : titled) out.push_back(b);
      return out;
    }
  }
  notes.push_back(model::Diagnostic::warn(loc.wrap(ORDER_FROM_FILE)));
  return biquads;
}

// Reads one biquad. The five coefficients are required and a bad one fails the read, while the
// filter type, f1, q1 and gain may be missing.
Result<HfdBiquad> read_biquad(const Xml& block, Notes& notes, const Loc& loc) {
  HfdBiquad q;
  // The pointers lead into q, so the loop fills the result directly and one error path serves all
  // five names.
  const std::pair<std::string_view, double*> coefficients[] = {
      {"b0", &q.b0}, {"b1", &q.b1}, {"b2", &q.b2}, {"a1", &q.a1}, {"a2", &q.a2}};
  for (const auto& [name, field] : coefficients) {
    auto v = notes.value_number(block, name, loc);
    if (!v) return std::unexpected(v.error());
    // Two layers are tested in turn: the outer result fails for a value that cannot be read, the
    // inner optional is empty when the element is absent.
    if (!*v) {
      return std::unexpected(loc.wrap(i18n::format(MISSING_COEFFICIENT, name)));
    }
    *field = **v;
  }
  auto on = enabled(block, true, loc);
  if (!on) return std::unexpected(on.error());
  q.enabled = *on;
  q.filter_type = std::string(trim(value(block, "filtertype").value_or("")));
  // Both a missing element and an unreadable number give an empty optional here, so these fields
  // cannot make the biquad fail.
  const auto optional_number = [&](std::string_view name) -> std::optional<double> {
    const auto v = value(block, name);
    if (!v) return std::nullopt;
    auto n = notes.number(*v);
    return n ? std::optional<double>(*n) : std::nullopt;
  };
  q.f1 = optional_number("f1");
  q.q1 = optional_number("q1");
  q.gain = optional_number("gain");
  return q;
}

// Builds one output channel. Blocks are first sorted by kind so that the counts can be checked,
// whatever their order in the file; errors abort the channel, while tolerated oddities go to
// preset_notes.
Result<HfdChannel> parse_chain(const Chain& chain, const std::unordered_map<std::string, Xml>& by_id,
                               Notes& notes, const Loc& preset_loc, std::vector<model::Diagnostic>& preset_notes) {
  const auto loc = preset_loc.output(chain.group);
  HfdChannel channel;
  channel.output = chain.group;
  std::vector<Xml> impulses, biquads, firs, delays, gains, others, ios;
  for (const auto& b : chain.blocks) {
    switch (kind_of(b)) {
      case Kind::Impulse: impulses.push_back(b); break;
      case Kind::Biquad: biquads.push_back(b); break;
      case Kind::Fir: firs.push_back(b); break;
      case Kind::Delay: delays.push_back(b); break;
      case Kind::Gain: gains.push_back(b); break;
      case Kind::Other: others.push_back(b); break;
      case Kind::IO: ios.push_back(b); break;
    }
  }

  // This must come before order_biquads, which expects at most one impulse block as the start of
  // the links.
  if (impulses.size() > 1) {
    return std::unexpected(loc.wrap(i18n::format(IMPULSE_BLOCKS, impulses.size())));
  }
  if (impulses.size() == 1) {
    const auto& impulse = impulses.front();
    // A name that is absent or only blanks leaves output_name at its initial value.
    if (const auto name = trim(value(impulse, "outputname").value_or("")); !name.empty()) {
      channel.output_name = std::string(name);
    }
    auto select = notes.value_int<std::uint8_t>(impulse, "applicationSelect", loc);
    if (!select) return std::unexpected(select.error());
    channel.application_select = *select;
    auto app = notes.value_int<std::uint8_t>(impulse, "dspapp", loc);
    if (!app) return std::unexpected(app.error());
    channel.dsp_app = *app;
  }

  if (!biquads.empty()) {
    for (const auto& b : order_biquads(chain, biquads, by_id, loc, preset_notes)) {
      auto q = read_biquad(b, notes, block_loc(loc, b));
      if (!q) return std::unexpected(q.error());
      channel.biquads.push_back(std::move(*q));
    }
  }

  // No FIR block is fine and leaves channel.fir unset; two or more are an error.
  if (firs.size() > 1) {
    return std::unexpected(loc.wrap(i18n::format(OUTPUT_FIRS, firs.size())));
  }
  if (firs.size() == 1) {
    auto fir = parse_hfd_fir(firs.front(), false, notes, block_loc(loc, firs.front()));
    if (!fir) return std::unexpected(fir.error());
    channel.fir = std::move(*fir);
  }

  // Tells whether a channel delay was seen. The value in delay_us cannot tell, since a delay of 0
  // is legitimate.
  bool channel_delay = false;
  for (const auto& d : delays) {
    const auto bloc = block_loc(loc, d);
    auto global = notes.value_bool(d, "global", bloc);
    if (!global) return std::unexpected(global.error());
    // The <global> element decides when present. Without it the title does: " GlobalDelay 1"
    // counts as global, with its leading blank skipped and case left to iequals.
    const bool is_global = global->value_or(istarts_with(trim_start(raw(d, "title", "")), "globaldelay"));
    auto on = enabled(d, true, bloc);
    if (!on) return std::unexpected(on.error());
    auto us = notes.value_number(d, "delay", bloc);
    if (!us) return std::unexpected(us.error());
    if (!*us) {
      return std::unexpected(bloc.wrap(NO_DELAY_ELEMENT));
    }
    if (is_global) {
      if (channel.global_delay) {
        return std::unexpected(loc.wrap(GLOBAL_DELAYS));
      }
      channel.global_delay = HfdGlobalDelay{**us, *on};
    } else {
      if (channel_delay) {
        return std::unexpected(loc.wrap(CHANNEL_DELAYS));
      }
      channel_delay = true;
      channel.delay_us = **us;
      channel.delay_enabled = *on;
    }
  }
  // A global delay alone does not satisfy this: each chain needs its own channel delay, even if
  // that one is disabled or 0.
  if (!channel_delay) {
    return std::unexpected(loc.wrap(NO_DELAY_BLOCK));
  }

  // Exactly one is required, so none is refused as well as two; front() below depends on it.
  if (gains.size() != 1) {
    return std::unexpected(loc.wrap(i18n::format(GAIN_BLOCKS, gains.size())));
  }
  {
    const auto& g = gains.front();
    const auto bloc = block_loc(loc, g);
    auto gain = notes.value_number(g, "gain", bloc);
    if (!gain) return std::unexpected(gain.error());
    // Unlike a missing <delay>, a missing <gain> is only noted. gain_db then keeps its initial
    // value, which the note describes as 0 dB.
    if (*gain) {
      channel.gain_db = **gain;
    } else {
      preset_notes.push_back(model::Diagnostic::warn(bloc.wrap(NO_GAIN_ELEMENT)));
    }
    auto on = enabled(g, true, bloc);
    if (!on) return std::unexpected(on.error());
    channel.gain_enabled = *on;
    auto additional = notes.value_number(g, "additionalgain", bloc);
    if (!additional) return std::unexpected(additional.error());
    channel.additional_gain_db = additional->value_or(0.0);
    auto invert = notes.value_bool(g, "invert", bloc);
    if (!invert) return std::unexpected(invert.error());
    channel.invert = invert->value_or(false);
    auto mute = notes.value_bool(g, "mute", bloc);
    if (!mute) return std::unexpected(mute.error());
    channel.mute = mute->value_or(false);
  }

  // These blocks have a valid group but no role in a channel, so they are reported instead of
  // dropped silently.
  for (const auto& b : others) preset_notes.push_back(ignored_block(loc, b));
  for (const auto& b : ios) preset_notes.push_back(ignored_block(loc, b));
  return channel;
}

}  // namespace

// Maps the trimmed processtype to a kind through iequals. A missing attribute reads as empty text,
// matches no entry and gives Other, as an unknown type does.
Kind kind_of(const Xml& block) {
  const auto t = trim(raw(block, "processtype", ""));
  static constexpr std::pair<std::string_view, Kind> KINDS[] = {
      {"ptImpulse", Kind::Impulse}, {"ptIO", Kind::IO},       {"ptFir", Kind::Fir},
      {"ptBiquad", Kind::Biquad},   {"ptDelay", Kind::Delay}, {"ptGain", Kind::Gain}};
  for (const auto& [name, kind] : KINDS) {
    if (iequals(t, name)) return kind;
  }
  return Kind::Other;
}

// Separates three cases: no group (attribute absent or "-1"), an invalid one, and a valid one from
// 1 to 8. parse_hfd_preset handles each differently, so an unreadable number must not pass as "no
// group".
Group group_of(const Xml& block) {
  const auto a = attr(block, "groupid");
  if (!a) return {};
  auto t = trim(*a);
  if (t == "-1") return {};
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return {Group::State::Invalid, 0};
  unsigned n = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return {Group::State::Invalid, 0};
    n = n * 10 + static_cast<unsigned>(c - '0');
    // Checked per digit, so n is at most 255 before the next step and cannot overflow: 2559 is the
    // largest value reached. Leading zeros are harmless, "007" gives 7.
    if (n > 255) return {Group::State::Invalid, 0};
  }
  // "0" and "9" are well-formed numbers but name no output, so they are invalid too.
  if (n < 1 || n > 8) return {Group::State::Invalid, 0};
  return {Group::State::Valid, static_cast<std::uint8_t>(n)};
}

// A missing type or group is shown as "?", while a missing title leaves the quoted part of the
// message empty.
model::Diagnostic ignored_block(const Loc& loc, const Xml& block) {
  const auto title = raw(block, "title", "");
  const auto type = raw(block, "processtype", "?");
  const auto group = raw(block, "groupid", "?");
  return model::Diagnostic::warn(loc.wrap(i18n::format(UNKNOWN_BLOCK, title, type, group)));
}

// Shared by output and input FIRs; input_default is what a block without <input> is taken for,
// false in parse_chain and true for a block without a group.
Result<HfdFir> parse_hfd_fir(const Xml& block, bool input_default, Notes& notes, const Loc& loc) {
  std::vector<std::pair<std::size_t, double>> taps;
  for (const auto& c : elements(block, "coefficient")) {
    const auto index_text = attr(c, "index");
    if (!index_text) {
      return std::unexpected(loc.wrap(COEFFICIENT_NO_INDEX));
    }
    auto index = notes.integer<std::size_t>(*index_text);
    if (!index) return std::unexpected(loc.wrap(index.error()));
    const auto value_text = attr(c, "value");
    if (!value_text) {
      return std::unexpected(loc.wrap(i18n::format(COEFFICIENT_NO_VALUE, *index)));
    }
    auto v = notes.number(*value_text);
    if (!v) return std::unexpected(loc.wrap(v.error()));
    taps.emplace_back(*index, *v);
  }
  // The coefficients may stand in the file in a different order, as the index and not the position
  // places them.
  std::stable_sort(taps.begin(), taps.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  HfdFir fir;
  fir.coefficients.reserve(taps.size());
  for (std::size_t p = 0; p < taps.size(); ++p) {
    // After sorting, index and position must agree, which catches gaps and repeats alike. Indices
    // 0, 1, 3 fail with index 3 at position 2; indices 0, 1, 1 fail with index 1 at position 2. An
    // empty list passes.
    if (taps[p].first != p) {
      return std::unexpected(loc.wrap(i18n::format(COEFFICIENT_GAP, taps[p].first, p)));
    }
    fir.coefficients.push_back(taps[p].second);
  }
  // A FIR that does not say whether it is enabled counts as disabled, whereas biquads, delays and
  // gains default to enabled.
  auto on = enabled(block, false, loc);
  if (!on) return std::unexpected(on.error());
  fir.enabled = *on;
  auto used = notes.value_bool(block, "firobjectused", loc);
  if (!used) return std::unexpected(used.error());
  fir.fir_object_used = used->value_or(false);
  auto loaded = notes.value_bool(block, "loaded", loc);
  if (!loaded) return std::unexpected(loaded.error());
  fir.loaded = loaded->value_or(false);
  auto input = notes.value_bool(block, "input", loc);
  if (!input) return std::unexpected(input.error());
  fir.input = input->value_or(input_default);
  fir.filename = std::string(value(block, "filename").value_or(""));
  // ntaps and maxtaps are kept as the file states them and are not compared here with the number
  // of coefficients read.
  auto ntaps = notes.value_int<std::size_t>(block, "ntaps", loc);
  if (!ntaps) return std::unexpected(ntaps.error());
  fir.ntaps = *ntaps;
  auto maxtaps = notes.value_int<std::size_t>(block, "maxtaps", loc);
  if (!maxtaps) return std::unexpected(maxtaps.error());
  fir.maxtaps = *maxtaps;
  return fir;
}

// Reads a preset in passes: index the blocks by id, sort them into chains, then parse the chains.
// The id map must be complete first, because a link may lead to a block further down the file.
Result<HfdPreset> parse_hfd_preset(const Xml& preset, std::uint8_t index, Notes& notes) {
  const auto loc = Loc::preset(index);
  HfdPreset out;
  out.index = index;
  check_children(notes, preset, PRESET_CHILDREN, "<preset>");
  auto eq = notes.value_bool(preset, "eqActive", loc);
  if (!eq) return std::unexpected(eq.error());
  out.eq_active = *eq;

  const auto blocks = elements(preset, "processobj");
  std::unordered_map<std::string, Xml> by_id;
  for (const auto& b : blocks) {
    const auto id = attr(b, "id");
    // A block without an id is still read, but no link can reach it, so its chain may fall back to
    // titles or file order.
    if (!id) continue;
    // Ids are trimmed here as link targets are in order_biquads, so "12" and " 12 " are the same
    // key and count as a duplicate.
    auto [it, inserted] = by_id.try_emplace(std::string(trim(*id)), b);
    if (!inserted) {
      return std::unexpected(loc.wrap(i18n::format(DUPLICATE_BLOCK, it->first)));
    }
  }

  // The ordered map makes the channels come out by rising group number, whatever the order of
  // blocks in the file.
  std::map<std::uint8_t, Chain> chains;
  for (const auto& b : blocks) {
    const auto kind = kind_of(b);
    check_attributes(notes, b, BLOCK_ATTRIBUTES, "<processobj>");
    // For an unknown type there is no list of expected children, so a check would report ones that
    // may be normal.
    if (kind != Kind::Other) {
      const auto type = attr(b, "processtype");
      const auto where = fmt::format("<processobj {}>", type ? trim(*type) : std::string_view("?"));
      check_children(notes, b, known_children(kind), where);
    }
    const auto group = group_of(b);
    if (group.state == Group::State::Invalid) {
      out.notes.push_back(ignored_block(loc, b));
    } else if (group.state == Group::State::Valid) {
      auto& chain = chains[group.number];
      chain.group = group.number;
      chain.blocks.push_back(b);
    } else if (kind == Kind::IO) {
      // Inputs and outputs of the graph carry nothing the amplifier runs.
    } else if (kind == Kind::Fir) {
      auto input = notes.value_bool(b, "input", loc);
      if (!input) return std::unexpected(input.error());
      // A FIR without a group is taken as the input FIR unless it says otherwise; only an explicit
      // false makes it an ignored block.
      if (!input->value_or(true)) {
        out.notes.push_back(ignored_block(loc, b));
        continue;
      }
      if (out.input_fir) {
        return std::unexpected(loc.wrap(TWO_INPUT_FIRS));
      }
      auto fir = parse_hfd_fir(b, true, notes, block_loc(loc, b));
      if (!fir) return std::unexpected(fir.error());
      out.input_fir = std::move(*fir);
    } else {
      out.notes.push_back(ignored_block(loc, b));
    }
  }

  for (const auto& [group, chain] : chains) {
    auto channel = parse_chain(chain, by_id, notes, loc, out.notes);
    if (!channel) return std::unexpected(channel.error());
    out.channels.push_back(std::move(*channel));
  }

  // The preset takes over the channels' common selection. Channels without one are skipped, so 1,
  // none, 1 gives 1, while 1, 2 gives none.
  bool agree = true;
  for (const auto& c : out.channels) {
    if (!c.application_select) continue;
    if (!out.application_select) {
      out.application_select = c.application_select;
    } else if (*out.application_select != *c.application_select) {
      agree = false;
    }
  }
  // Cleared only after the loop: clearing at the first mismatch would let a later channel fill it
  // again, and 1, 2, 3 would end as 3.
  if (!agree) out.application_select.reset();
  return out;
}

}  // namespace hfd::parse
