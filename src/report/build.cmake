# What the report module needs of the build: the report service's host and key as build settings
# (the real key is given when packaging, never committed or logged).
set(VELAMO_REPORT_HOST "reports.orvane-audio.example" CACHE STRING
  "Host (and optional :port) of the maker's report web service; a placeholder until the maker's is set")
set(VELAMO_REPORT_KEY "000000000000000000000000000000000000000000000000" CACHE STRING
  "Key of the application's reports: 48 lower-case hexadecimal characters agreed with the web service (placeholder)")
string(STRIP "${VELAMO_REPORT_KEY}" velamo_report_key)
include(${CMAKE_CURRENT_LIST_DIR}/settings_check.cmake)
velamo_check_report_settings("${velamo_report_key}" "${VELAMO_REPORT_HOST}")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/generated/report_built_in.cpp CONTENT
"// Generated from the build settings VELAMO_REPORT_HOST and VELAMO_REPORT_KEY; do not edit.
#include \"report/built_in.hpp\"
namespace report::built_in {
const std::string_view HOST = \"${VELAMO_REPORT_HOST}\";
const std::string_view KEY = \"${velamo_report_key}\";
}  // namespace report::built_in
")
target_sources(velamo_core PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated/report_built_in.cpp)
