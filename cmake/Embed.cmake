# Edition files are compiled into the program: each file becomes a byte array in a generated
# source, so that nothing shipped is looked up on disk at run time.
#
#   velamo_embed(<target> <symbol> <file>)
#
# defines `extern const std::span<const std::uint8_t> embedded::<symbol>;` in the target.
set(VELAMO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_file.cmake)

function(velamo_embed target symbol file)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol} -P ${VELAMO_EMBED_SCRIPT}
    DEPENDS ${file} ${VELAMO_EMBED_SCRIPT}
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
