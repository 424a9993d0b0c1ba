# The check of the report service's build settings, shared by the build and its test: the key is
# 48 lower-case hexadecimal characters, the host a plain host name with an optional port.
function(velamo_check_report_settings key host)
  string(LENGTH "${key}" length)
  if(NOT key MATCHES "^[0-9a-f]+$" OR NOT length EQUAL 48 OR NOT host MATCHES "^[A-Za-z0-9.:-]+$")
    message(FATAL_ERROR
      "VELAMO_REPORT_KEY must be 48 lower-case hexadecimal characters and VELAMO_REPORT_HOST a host name")
  endif()
endfunction()

# Run as a script (cmake -DKEY=... -DHOST=... -P this file), it checks the two values given.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velamo_check_report_settings("${KEY}" "${HOST}")
endif()
