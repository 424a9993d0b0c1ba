# The report settings' check, run once per case as the build runs it: accepted or refused.
# Called with -DCHECK=<the check script>.
cmake_minimum_required(VERSION 3.25)
set(ok_key "0123456789abcdef0123456789abcdef0123456789abcdef")
set(cases
  "${ok_key}|reports.example|0"
  "${ok_key}|127.0.0.1:8443|0"
  "0123456789abcdef0123456789abcdef0123456789abcde|reports.example|1"
  "${ok_key}0|reports.example|1"
  "0123456789ABCDEF0123456789abcdef0123456789abcdef|reports.example|1"
  "0123456789abcdef0123456789abcdef0123456789abcdeg|reports.example|1"
  "|reports.example|1"
  "${ok_key}|reports.example/x|1")
set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 key)
  list(GET parts 1 host)
  list(GET parts 2 refused)
  execute_process(COMMAND ${CMAKE_COMMAND} "-DKEY=${key}" "-DHOST=${host}" -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(refused AND rc EQUAL 0)
    list(APPEND failures "accepted: '${key}' '${host}'")
  elseif(NOT refused AND NOT rc EQUAL 0)
    list(APPEND failures "refused: '${key}' '${host}'")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
