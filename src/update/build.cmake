# What the self-update needs of the build: the public key that release archives are signed with.
# It is a setting so that each maker's build carries its own (given when packaging); without one
# this copy does not install updates and sends the user to the maker's website instead.
set(VELAMO_UPDATE_KEY "" CACHE STRING
  "Ed25519 public key of the release archives: 64 lower-case hexadecimal characters, or empty")
string(STRIP "${VELAMO_UPDATE_KEY}" velamo_update_key)
if(NOT velamo_update_key STREQUAL "" AND NOT velamo_update_key MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "VELAMO_UPDATE_KEY must be lower-case hexadecimal (64 characters) or empty")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/update_built_in.cpp CONTENT
"// Generated from the build setting VELAMO_UPDATE_KEY; do not edit.
#include <string_view>
namespace update::built_in {
extern const std::string_view KEY;
const std::string_view KEY = \"${velamo_update_key}\";
}  // namespace update::built_in
")
target_sources(velamo_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/update_built_in.cpp)
