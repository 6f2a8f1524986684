# folio_add_reader(): a reader executable for a document, made at build time (see README).
#
#   folio_add_reader(NAME DOCUMENT path
#                    [MARKUP] [CP437] [COLOURS tt,hh,ss] [TITLE text] [ALLOW none|print|file]
#                    [OUTPUT path] [ENGINE target-or-path] [INSTALL])
#
# Packs the document at `path` (relative to the current source directory) into a copy of
# the folio engine with folio-pack, as the target NAME, built by default. The reader is
# written to ${CMAKE_CURRENT_BINARY_DIR}/readers/NAME, or to OUTPUT (not the path NAME in
# the current or top binary directory: the target's own name takes that place). MARKUP, CP437,
# COLOURS, TITLE and ALLOW are folio-pack's --markup, --cp437, --colours, --title and --allow. ENGINE names another engine than the folio
# of this build; INSTALL installs the reader into the binary directory. A document that
# breaks a limit fails the build with folio-pack's FILE:LINE:COL messages.
function(folio_add_reader name)
  cmake_parse_arguments(PARSE_ARGV 1 R "MARKUP;CP437;INSTALL" "DOCUMENT;COLOURS;OUTPUT;ENGINE;TITLE;ALLOW" "")
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "folio_add_reader(${name}): unknown arguments: ${R_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT R_DOCUMENT)
    message(FATAL_ERROR "folio_add_reader(${name}): DOCUMENT is required")
  endif()
  get_filename_component(document "${R_DOCUMENT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(R_OUTPUT)
    get_filename_component(output "${R_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(output "${CMAKE_CURRENT_BINARY_DIR}/readers/${name}")
  endif()
  if(output STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/${name}" OR
     output STREQUAL "${CMAKE_BINARY_DIR}/${name}")
    message(FATAL_ERROR "folio_add_reader(${name}): OUTPUT ${output} is taken by the target "
                        "${name} itself; choose another name or directory")
  endif()

  set(flags)
  if(R_MARKUP)
    list(APPEND flags --markup)
  endif()
  if(R_CP437)
    list(APPEND flags --cp437)
  endif()
  if(R_COLOURS)
    list(APPEND flags --colours ${R_COLOURS})
  endif()
  if(R_TITLE)
    list(APPEND flags --title "${R_TITLE}")
  endif()
  if(R_ALLOW)
    list(APPEND flags --allow ${R_ALLOW})
  endif()
  # The default engine is this build's folio, which may be defined after this call.
  if(NOT R_ENGINE OR TARGET "${R_ENGINE}")
    if(NOT R_ENGINE)
      set(R_ENGINE folio)
    endif()
    set(engine "$<TARGET_FILE:${R_ENGINE}>")
    set(engine_depends ${R_ENGINE})
  else()
    get_filename_component(engine "${R_ENGINE}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    set(engine_depends "${engine}")
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND folio-pack ${flags} --engine "${engine}" "${document}" -o "${output}"
    DEPENDS folio-pack ${engine_depends} "${document}"
    COMMENT "Packing the reader ${name} from ${R_DOCUMENT}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${output}")
  set_target_properties(${name} PROPERTIES FOLIO_READER "${output}")
  if(R_INSTALL)
    install(PROGRAMS "${output}" DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
