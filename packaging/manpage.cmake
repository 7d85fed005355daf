# Writes a manual page from a program's own --help, so the options are
# described in one place only: the program.
#
#   cmake -DPROGRAM=path -DHELP2MAN=path -DVERSION=x.y.z -DNAME="summary"
#         -DINCLUDE=extra.h2m -DOUTPUT=page.1 [-DCOMMANDS=ON] -P manpage.cmake
#
# With COMMANDS, a COMMANDS section holds the --help of every command the
# program's --help lists (indented lines "  name  description").
cmake_minimum_required(VERSION 3.25)

foreach(var PROGRAM HELP2MAN VERSION NAME INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

# help2man reads and writes in the locale's encoding; the help is UTF-8.
set(help2man_args -L C.UTF-8 --no-info --section=1 --version-string=${VERSION} --name=${NAME})

function(run_help2man out_var)
  execute_process(
    COMMAND ${HELP2MAN} ${help2man_args} ${ARGN} ${PROGRAM}
    OUTPUT_VARIABLE page
    ERROR_VARIABLE error
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM} ${ARGN}: ${error}")
  endif()
  set(${out_var} "${page}" PARENT_SCOPE)
endfunction()

set(includes "")
if(COMMANDS)
  execute_process(
    COMMAND ${PROGRAM} --help
    OUTPUT_VARIABLE help
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed")
  endif()
  string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*  " lines "${help}")
  set(section "[COMMANDS]\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" command)
    # The command's page body: everything after its DESCRIPTION heading, the
    # headings within it turned into bold paragraphs under the command.
    run_help2man(page "--help-option=${command} --help")
    string(FIND "${page}" ".SH DESCRIPTION\n" start)
    if(start EQUAL -1)
      message(FATAL_ERROR "no DESCRIPTION in the page of ${command}")
    endif()
    math(EXPR start "${start} + 16")
    string(SUBSTRING "${page}" ${start} -1 body)
    string(FIND "${body}" "\n.SH " end)
    if(NOT end EQUAL -1)
      string(SUBSTRING "${body}" 0 ${end} body)
    endif()
    string(REGEX REPLACE "\\.SS \"([^\"\n]*)\"" ".PP\n.B \"\\1\"" body "${body}")
    string(APPEND section ".SS \"${command}\"\n${body}\n")
  endforeach()
  if(lines STREQUAL "")
    message(FATAL_ERROR "no commands found in the --help of ${PROGRAM}")
  endif()
  set(commands_file "${OUTPUT}.commands.h2m")
  file(WRITE "${commands_file}" "${section}")
  list(APPEND includes "--include=${commands_file}")
endif()

run_help2man(page --include=${INCLUDE} ${includes})
# The help's usage lines start a line of their own rather than running on
# after the sentence before them.
string(REGEX REPLACE "\n(用法: )" "\n.br\n\\1" page "${page}")
# Chinese text: break lines between Chinese characters (groff's Chinese
# rules) and set them ragged rather than stretching the spaces.
string(REGEX REPLACE "\n(\.TH [^\n]*)" "\n.mso zh.tmac\n\\1\n.ad l" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
