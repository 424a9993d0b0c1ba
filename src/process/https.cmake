# What the HTTPS client (https.hpp) and the zip archives of the reports and updates need of the
# build: libcurl, libzip, and the root certificates compiled into the program.
find_package(CURL REQUIRED)
# pkg-config rather than libzip's CMake package, which insists on its command-line tools.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
set(VELAMO_ROOT_CERTIFICATES "/etc/ssl/certs/ca-certificates.crt" CACHE FILEPATH
  "PEM bundle of the root certificates compiled into the program for its HTTPS connections")
velamo_embed(velamo_core https_roots ${VELAMO_ROOT_CERTIFICATES})
target_link_libraries(velamo_core PRIVATE CURL::libcurl PkgConfig::LIBZIP)
