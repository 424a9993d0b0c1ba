# Our own targets compile warning-free; third-party headers come in as SYSTEM includes, so
# VELAMO_WERROR (see the top CMakeLists.txt) fails on our code's warnings only.
function(velamo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wimplicit-fallthrough)
  # The sanitized Debug build optimises the subsystems lightly (see the top CMakeLists.txt), and there GCC 12
  # reports std::variant's and std::vector's own members as maybe uninitialized where a variant
  # holding a vector is built in place. GCC reports this warning only when it optimises: the
  # sanitized build, unoptimised before, never had it, and the optimised builds keep it.
  if(VELAMO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-Wno-maybe-uninitialized>)
  endif()
  if(VELAMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
