# A target compiled a few files per unit: the standard library's, the test framework's and the
# toolkit's headers, most of every file's lines, are then read once for the few.
#   velamo_unity(<target> <files per unit>)
# A unit holds files of one folder only (under app/ and window/, of one folder below them): they
# share the most headers, and test files of distant folders often give their helpers the same
# names. Off (VELAMO_UNITY), every file is compiled alone.
function(velamo_unity target size)
  if(NOT VELAMO_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} OUTPUT_VARIABLE path)
    # Generated sources (embedded files, build settings) stand alone: a unit of byte arrays
    # shares no headers worth reading once.
    cmake_path(IS_PREFIX folder "${path}" inside)
    if(NOT inside)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${folder} OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH parent)
    string(REGEX MATCH "^(app|window)/[^/]+|^[^/]+" key "${parent}")
    string(MAKE_C_IDENTIFIER "unit_${key}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR index "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${index}")
  endforeach()
endfunction()
