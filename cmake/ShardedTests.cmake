# A GoogleTest program runs as a few ctest entries, each a share of its tests. Starting a
# sanitized test program costs about a second, so one process per test spent most of a run
# starting processes; shares keep the run parallel and report only what failed.
#   velamo_sharded_tests(<target> <shares> [SERIAL <gtest filter>] [COST <seconds>]
#                        [LONG <gtest filter> LONG_COST <seconds>])
# Tests matching SERIAL run in an entry of their own while nothing else runs: those that play
# through a real sound server lose samples when the machine is busy with other tests.
# Tests matching LONG run in an entry of their own beside the shares, started with the longest: a
# test that alone takes longer than a share made its share the last to end.
# COST is about how long all the shares take together in a sanitized run. A fresh build folder has
# no timings of earlier runs, and ctest then starts entries in the order they are declared: a long
# one started last ran alone at the end. With a cost, it starts the longest first.
function(velamo_sharded_tests target shards)
  cmake_parse_arguments(ARG "" "SERIAL;COST;LONG;LONG_COST" "" ${ARGN})
  set(apart "")
  if(ARG_SERIAL)
    list(APPEND apart ${ARG_SERIAL})
    add_test(NAME ${target}:serial COMMAND ${target} --gtest_brief=1 --gtest_filter=${ARG_SERIAL})
    set_tests_properties(${target}:serial PROPERTIES RUN_SERIAL TRUE)
  endif()
  if(ARG_LONG)
    list(APPEND apart ${ARG_LONG})
    add_test(NAME ${target}:long COMMAND ${target} --gtest_brief=1 --gtest_filter=${ARG_LONG})
    if(ARG_LONG_COST)
      set_tests_properties(${target}:long PROPERTIES COST ${ARG_LONG_COST})
    endif()
  endif()
  set(filter "")
  if(apart)
    list(JOIN apart ":" apart)
    set(filter "--gtest_filter=-${apart}")
  endif()
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name "${target}:${index}/${shards}")
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 ${filter})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    if(ARG_COST)
      math(EXPR cost "${ARG_COST} / ${shards}")
      set_tests_properties(${name} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()
