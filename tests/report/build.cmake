# The report tests run a TLS server of their own (OpenSSL) and unpack the bundles (libzip).
find_package(OpenSSL REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_sources(velamo_core_tests PRIVATE report/tls_server.cpp)
target_include_directories(velamo_core_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velamo_core_tests PRIVATE OpenSSL::SSL OpenSSL::Crypto PkgConfig::LIBZIP)
# The build's check of the report service's settings.
add_test(NAME report_settings_check
         COMMAND ${CMAKE_COMMAND} -DCHECK=${PROJECT_SOURCE_DIR}/src/report/settings_check.cmake
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/report/settings_check_test.cmake)
