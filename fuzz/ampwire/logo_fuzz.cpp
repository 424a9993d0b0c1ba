// Picture files given as a speaker model's logo: the BMP and PNG readers, whatever the bytes,
// and the records of whatever they accept. The first byte chooses the fit and background, so
// the scaling paths are reached as well.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ampwire/logo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ampwire::logo;
  if (size == 0) return 0;
  const LogoOptions options{static_cast<Fit>(data[0] % 3), {data[0], static_cast<std::uint8_t>(data[0] * 7), 0x80}};
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  if (auto image = LogoImage::from_image_bytes(file, options)) (void)image->upload_records();
  (void)LogoImage::from_bmp(file);
  (void)LogoImage::from_png(file, options);
  return 0;
}
