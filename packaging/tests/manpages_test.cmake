# The manual pages as man shows them: no troff warning in either language
# (the English page also in a POSIX locale, where man uses the ascii device),
# and every option the program's --help lists is described in the source.
#   cmake -DGROFF=groff -DPAGES=build/packaging/man -DSOURCES=packaging/man
#         -DPROGRAM=haoduan -P manpages_test.cmake
cmake_minimum_required(VERSION 3.25)
set(failures 0)

function(check_render page device locale)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=${locale} ${GROFF} -k -ww -z -man -T${device} ${page}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT "${err}" STREQUAL "")
    message(SEND_ERROR "${page} (${device}): ${err}")
  endif()
endfunction()

foreach(program haoduan.1 haoduan-gui.1 haoduan.3)
  foreach(lang zh en)
    set(page ${PAGES}/${lang}/${program})
    if(NOT EXISTS ${page})
      message(SEND_ERROR "missing ${page}")
      continue()
    endif()
    check_render(${page} utf8 C.UTF-8)
    file(READ ${page} text)
    # Written from one source: neither page holds the other language's lines.
    if(text MATCHES "\n(\\.SH )?(zh|en): ")
      message(SEND_ERROR "${page} holds a line marked for one language")
    endif()
    if(text MATCHES "\n\n")
      message(SEND_ERROR "${page} has an empty line (troff prints it as space)")
    endif()
  endforeach()
  check_render(${PAGES}/en/${program} ascii C)
  # In a POSIX locale man drops every Chinese character of the English page:
  # Chinese may only stand in a string that has an ASCII form for that device.
  file(STRINGS ${PAGES}/en/${program} lines ENCODING UTF-8)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[\t -~]" "" other "${line}")
    if(NOT other STREQUAL "" AND NOT line MATCHES "^\\.ds ")
      message(SEND_ERROR "${program} (en) has Chinese a POSIX locale would drop: ${line}")
    endif()
  endforeach()
endforeach()

# Options: whatever haoduan and its commands offer is in the source.
file(READ ${SOURCES}/haoduan.1.in source)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help)
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*  " commands "${help}")
set(helps "${help}")
foreach(line IN LISTS commands)
  string(STRIP "${line}" command)
  if(NOT source MATCHES "\\.B[IR]? ${command}[ \n]")
    message(SEND_ERROR "the manual page does not describe the command ${command}")
  endif()
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE command_help)
  string(APPEND helps "${command_help}")
endforeach()
string(REGEX MATCHALL "\n +(-[a-z],)?--[a-z][a-z-]*" options "${helps}")
foreach(option IN LISTS options)
  string(REGEX REPLACE ".*--" "" name "${option}")
  string(REPLACE "-" "\\\\-" escaped "${name}")
  if(NOT source MATCHES "\\\\-\\\\-${escaped}")
    message(SEND_ERROR "the manual page does not describe --${name}")
  endif()
endforeach()
