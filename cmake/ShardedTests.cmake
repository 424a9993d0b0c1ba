# A GoogleTest program runs as a few ctest entries, each a share of its tests. Starting a
# sanitized test program costs about a second, so one process per test spent most of a run
# starting processes; shares keep the run parallel and report only what failed.
function(velamo_sharded_tests target shards)
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    set(name "${target}:${index}/${shards}")
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
  endforeach()
endfunction()
