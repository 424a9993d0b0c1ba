# Our own targets compile warning-free; third-party headers come in as SYSTEM includes, so
# VELAMO_WERROR (see the top CMakeLists.txt) fails on our code's warnings only.
function(velamo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                           -Wimplicit-fallthrough)
  if(VELAMO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
