# A GoogleTest program runs as a few ctest entries, each a share of its tests. Starting a
# sanitized test program costs about a second, so one process per test spent most of a run
# starting processes; shares keep the run parallel and report only what failed.
#   velamo_sharded_tests(<target> <shares> [SERIAL <gtest filter>] [COST <seconds>])
# Tests matching SERIAL run in an entry of their own while nothing else runs: those that play
# through a real sound server lose samples when the machine is busy with other tests.
# COST is about how long all the shares take together in a sanitized run. A fresh build folder has
# no timings of earlier runs, and ctest then starts entries in the order they are declared: a long
# one started last ran alone at the end. With a cost, it starts the longest first.
function(velamo_sharded_tests target shards)
  cmake_parse_arguments(ARG "" "SERIAL;COST" "" ${ARGN})
  set(filter "")
  if(ARG_SERIAL)
    set(filter "--gtest_filter=-${ARG_SERIAL}")
    add_test(NAME ${target}:serial COMMAND ${target} --gtest_brief=1 --gtest_filter=${ARG_SERIAL})
    set_tests_properties(${target}:serial PROPERTIES RUN_SERIAL TRUE)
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
