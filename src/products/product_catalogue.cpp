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

// Only these may name a file inside the folder: no separator, no "..", nothing hidden.
bool safe_file_id(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

i18n::Message unsafe_id(std::string_view file, std::string_view id) {
  const std::string quoted = base::debug(id);
  return i18n::Message(
      fmt::format("{}\u00A0: l'identifiant {} ne peut pas servir de nom de fichier\u00A0; seuls "
                  "les lettres minuscules de a à z, les chiffres, «\u00A0-\u00A0» et «\u00A0_\u00A0» "
                  "sont admis.",
                  file, quoted),
      fmt::format("{}: the id {} cannot name a file; only lower-case letters a to z, digits, "
                  "\"-\" and \"_\" are allowed.",
                  file, quoted),
      fmt::format("{}: Die Kennung {} taugt nicht als Dateiname; erlaubt sind nur Kleinbuchstaben "
                  "a bis z, Ziffern, „-“ und „_“.",
                  file, quoted),
      fmt::format("{}: ID-en {} kan ikke brukes som filnavn; bare små bokstaver a til z, sifre, "
                  "«-» og «_» er tillatt.",
                  file, quoted));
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
    TestProfile profile{file_name_of(path), std::unexpected(std::string())};
    auto bytes = read_whole(path);
    if (!bytes)
      profile.loaded = std::unexpected(fmt::format("{}: {}", profile.file_name, bytes.error()));
    else
      profile.loaded = check_profile(profile.file_name, *bytes);
    // A profile dropped into the folder by hand passes the rule an installed one passed: its id
    // names files and folders of the program's own, which it must not lead elsewhere.
    if (profile.loaded && !safe_file_id((*profile.loaded)->id)) {
      profile.loaded = std::unexpected(unsafe_id(profile.file_name, (*profile.loaded)->id).en);
    }
    if (!profile.loaded) spdlog::warn("test profile refused: {}", base::escaped(profile.loaded.error()));
    out.push_back(std::move(profile));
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
    if (same != out.end()) {
      *same = product;
      spdlog::info("test profile {} in place of the built-in {}", base::escaped(test.file_name),
                   base::escaped(product->id));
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
