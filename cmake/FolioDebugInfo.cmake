# folio_split_debug_info(target): the executable is stripped of its debug information,
# symbols and build paths after each link; they go to <file>.debug beside it, which gdb
# finds through the debug link. The sanitizer build keeps them in place for its reports.
function(folio_split_debug_info target)
  if(FOLIO_SANITIZE OR NOT CMAKE_OBJCOPY)
    return()
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    COMMENT "Moving the debug information of ${target} to ${target}.debug"
    VERBATIM)
endfunction()
