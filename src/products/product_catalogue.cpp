// The catalogue: the six compiled-in products, followed or replaced by the user's test profiles;
// installing and removing test profiles; identifying a unit's product.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <unicode/unistr.h>

#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "products/product.hpp"

namespace embedded {
extern const std::span<const std::uint8_t> product_7qx_toml;
extern const std::span<const std::uint8_t> product_vordelin_toml;
extern const std::span<const std::uint8_t> product_tolve_toml;
extern const std::span<const std::uint8_t> product_liossa_toml;
extern const std::span<const std::uint8_t> product_vnz_toml;
extern const std::span<const std::uint8_t> product_harrowen_toml;
}  // namespace embedded

namespace product {

namespace fs = std::filesystem;

namespace {

// A test profile is a page of TOML.
constexpr std::uint64_t PROFILE_LIMIT = 4 << 20;

struct CompiledIn {
  std::string_view id;
  const std::span<const std::uint8_t>* bytes;
};

// In catalogue order: identification walks the list from the first entry.
const std::array<CompiledIn, 6> kCompiledIn = {{
    {"7qx", &embedded::product_7qx_toml},
    {"vordelin", &embedded::product_vordelin_toml},
    {"tolve", &embedded::product_tolve_toml},
    {"liossa", &embedded::product_liossa_toml},
    {"vnz", &embedded::product_vnz_toml},
    {"harrowen", &embedded::product_harrowen_toml},
}};

// The last component as text, invalid UTF-8 replaced (empty when the path has none).
std::string file_name_of(const fs::path& path) {
  const std::string raw = path.filename().string();
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<std::int32_t>(raw.size())));
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole(const fs::path& path) {
  auto bytes = base::read_file(path, PROFILE_LIMIT);
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

// Whether "{id}.toml" names a file inside the folder, as the install writes it there: one name,
// no way up or out, nothing that cuts the name short, and no control character, C1 and
// bidirectional ones included, which would make the name read other than it is wherever it is
// shown. Anything else a lower-case id may hold (a dot, a letter beyond ASCII) makes a sound
// file name.
bool safe_file_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  if (id.find_first_of("/\\") != std::string_view::npos) return false;
  bool plain = true;
  base::for_each_piece(id, [&](const base::EscapePiece& piece) { plain = plain && piece.kept; });
  return plain;
}

i18n::Message unsafe_id(std::string_view file, std::string_view id) {
  const std::string quoted = base::debug(id);
  return i18n::Message(
      fmt::format("{}\u00A0: l'identifiant {} ne peut pas servir de nom de fichier\u00A0; il ne peut être ni "
                  "«\u00A0.\u00A0» ni «\u00A0..\u00A0», ni contenir «\u00A0/\u00A0», «\u00A0\\\u00A0» ou un "
                  "caractère de contrôle.",
                  file, quoted),
      fmt::format("{}: the id {} cannot name a file; it cannot be \".\" or \"..\", nor hold \"/\", \"\\\" or a "
                  "control character.",
                  file, quoted),
      fmt::format("{}: Die Kennung {} taugt nicht als Dateiname; sie darf weder „.“ noch „..“ sein und weder "
                  "„/“, „\\“ noch ein Steuerzeichen enthalten.",
                  file, quoted),
      fmt::format("{}: ID-en {} kan ikke brukes som filnavn; den kan ikke være «.» eller «..», og kan ikke "
                  "inneholde «/», «\\» eller et kontrolltegn.",
                  file, quoted));
}

// Said of a profile that a later one of the same id replaces: it is read, but not used.
i18n::Message replaced_by(std::string_view file, std::string_view later, std::string_view id) {
  const std::string quoted = base::debug(id);
  return i18n::Message(
      fmt::format("{}\u00A0: non utilisé\u00A0; {}, lu après lui, a le même identifiant {} et prend sa place.",
                  file, later, quoted),
      fmt::format("{}: not used; {}, read after it, has the same id {} and takes its place.", file, later, quoted),
      fmt::format("{}: nicht verwendet; {}, danach gelesen, hat dieselbe Kennung {} und tritt an seine Stelle.",
                  file, later, quoted),
      fmt::format("{}: ikke brukt; {}, lest etter den, har samme ID {} og tar dens plass.", file, later, quoted));
}

// Makes the folder (and missing parents) with access for the user alone: its profiles decide
// how units are identified and how far their equalisers may boost.
std::expected<void, std::error_code> make_private_folder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  if (folder.has_parent_path()) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return std::unexpected(ec);
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(std::error_code(errno, std::generic_category()));
  if (!fs::is_directory(folder, ec))
    return std::unexpected(ec ? ec : std::make_error_code(std::errc::not_a_directory));
  return {};
}

}  // namespace

std::optional<fs::path> test_profiles_folder() {
  auto data = platform::paths::data_folder(EDITION.app_id);
  if (!data) return std::nullopt;
  return *data / "profils-test";
}

std::vector<TestProfile> read_test_profiles(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".toml") paths.push_back(it->path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<TestProfile> out;
  for (const auto& path : paths) {
    TestProfile profile{file_name_of(path), std::unexpected(i18n::Message()), std::nullopt};
    auto bytes = read_whole(path);
    if (!bytes) {
      profile.loaded = std::unexpected(i18n::Message::same(fmt::format("{}: {}", profile.file_name, bytes.error())));
    } else if (auto checked = check_profile(profile.file_name, *bytes)) {
      profile.loaded = std::move(*checked);
    } else {
      profile.loaded = std::unexpected(i18n::Message::same(std::move(checked.error())));
    }
    // A profile dropped into the folder by hand passes the rule an installed one passed: its id
    // would name its file here, which must stay inside the folder.
    if (profile.loaded && !safe_file_id((*profile.loaded)->id)) {
      profile.loaded = std::unexpected(unsafe_id(profile.file_name, (*profile.loaded)->id));
    }
    out.push_back(std::move(profile));
  }
  // Of two profiles with one id only the later is used: the earlier one says so, rather than
  // vanishing from the catalogue without a word.
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i].loaded) continue;
    const auto& id = (*out[i].loaded)->id;
    const auto later = std::find_if(out.begin() + static_cast<std::ptrdiff_t>(i) + 1, out.end(),
                                    [&](const TestProfile& p) { return p.loaded && (*p.loaded)->id == id; });
    if (later != out.end()) {
      later->replaces_earlier = out[i].file_name;
      out[i].replaces_earlier.reset();
      out[i].loaded = std::unexpected(replaced_by(out[i].file_name, later->file_name, id));
    }
  }
  for (const auto& profile : out) {
    if (!profile.loaded) spdlog::warn("test profile refused: {}", base::escaped(profile.loaded.error().en));
  }
  return out;
}

std::vector<ProductRef> build_catalogue(std::span<const TestProfile> test_profiles) {
  std::vector<ProductRef> out;
  for (const auto& [id, bytes] : kCompiledIn) {
    const File file{"product.toml", *bytes};
    auto product = load(id, std::span(&file, 1));
    if (!product) {
      spdlog::error("product left out: {}", product.error());
      continue;
    }
    out.push_back(*product);
  }
  for (const auto& test : test_profiles) {
    if (!test.loaded) continue;
    const ProductRef& product = *test.loaded;
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const ProductRef& p) { return p->id == product->id; });
    // An earlier profile of the id is refused before the catalogue is built: what took its
    // place is said as the replacement of a built-in is, naming what it replaced.
    if (same != out.end()) {
      *same = product;
      spdlog::info("test profile {} in place of the built-in {}", base::escaped(test.file_name),
                   base::escaped(product->id));
    } else if (test.replaces_earlier) {
      out.push_back(product);
      spdlog::info("test profile {} in place of the test profile {} of {}", base::escaped(test.file_name),
                   base::escaped(*test.replaces_earlier), base::escaped(product->id));
    } else {
      out.push_back(product);
      spdlog::info("test profile {}: product {} added", base::escaped(test.file_name), base::escaped(product->id));
    }
  }
  return out;
}

const std::vector<TestProfile>& TestProfileList::list() const {
  static const std::vector<TestProfile> profiles = [] {
    auto folder = test_profiles_folder();
    return folder ? read_test_profiles(*folder) : std::vector<TestProfile>{};
  }();
  return profiles;
}

const std::vector<ProductRef>& ProductList::list() const {
  static const std::vector<ProductRef> products = build_catalogue(TEST_PROFILES.list());
  return products;
}

std::expected<ProductRef, i18n::Message> install_test_profile(const fs::path& file,
                                                              const fs::path& folder) {
  const std::string name = file_name_of(file);
  auto bytes = read_whole(file);
  if (!bytes) return std::unexpected(i18n::Message::same(fmt::format("{}: {}", name, bytes.error())));
  auto product = check_profile(name, *bytes);
  if (!product) return std::unexpected(i18n::Message::same(product.error()));
  const std::string& id = (*product)->id;
  if (!safe_file_id(id)) return std::unexpected(unsafe_id(name, id));
  if (auto made = make_private_folder(folder); !made)
    return std::unexpected(i18n::Message::same(fmt::format("{}: {}", name, made.error().message())));
  if (auto written = base::replace_file(folder / (id + ".toml"), std::span<const std::uint8_t>(*bytes));
      !written)
    return std::unexpected(
        i18n::Message::same(fmt::format("{}: {}", name, written.error().message())));
  return *product;
}

std::expected<void, std::string> remove_test_profiles(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return std::unexpected(ec.message());
  return {};
}

std::vector<ProductRef> matching_in(std::span<const ProductRef> products, std::span<const std::string> names) {
  std::vector<ProductRef> out;
  std::copy_if(products.begin(), products.end(), std::back_inserter(out), [&](const ProductRef& p) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return p->matches(n); });
  });
  return out;
}

ProductRef identify_in(std::span<const ProductRef> products, std::span<const std::string> names) {
  const auto found = matching_in(products, names);
  return found.size() == 1 ? found.front() : nullptr;
}

ProductRef identify(std::span<const std::string> names) {
  return identify_in(PRODUCTS.list(), names);
}

}  // namespace product
