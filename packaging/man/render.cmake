# Writes one language's manual page from a two-language source: lines that
# start "zh: " or "en: " belong to that language only, all others to both.
#
#   cmake -DIN=page.1.in -DOUT=page.1 -DLANG=zh|en -DVERSION=x.y.z -DDATE=YYYY-MM-DD
#         -P render.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS IN OUT LANG VERSION DATE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "render.cmake: ${var} is not set")
  endif()
endforeach()
if(LANG STREQUAL "zh")
  set(other en)
else()
  set(other zh)
endif()
file(READ "${IN}" page)
string(REGEX REPLACE "(^|\n)(\\.SH )?${other}: [^\n]*" "\\1" page "${page}")
string(REGEX REPLACE "(^|\n)${LANG}: " "\\1" page "${page}")
# Lines emptied above would be blank lines, which troff prints as space.
string(REGEX REPLACE "\n\n+" "\n" page "${page}")
string(REGEX REPLACE "(^|\n)\\.SH ${LANG}: " "\\1.SH " page "${page}")
# Chinese breaks between any two characters (groff's Chinese rules) and is
# set ragged rather than stretching the spaces.
if(LANG STREQUAL "zh")
  string(REGEX REPLACE "\n(\\.TH [^\n]*)" "\n.mso zh.tmac\n\\1\n.ad l" page "${page}")
endif()
# A terminal without Chinese (a POSIX locale renders with the ascii device)
# cannot show the few Chinese names of the English page's examples: they are
# left out there rather than warned about one character at a time.
if(LANG STREQUAL "en")
  set(ascii ".if '\\*[.T]'ascii' .warn (\\n[.warn] - (\\n[.warn] % 2))\n")
else()
  set(ascii "")
endif()
string(REPLACE "@ASCII@\n" "${ascii}" page "${page}")
string(REPLACE "@VERSION@" "${VERSION}" page "${page}")
string(REPLACE "@DATE@" "${DATE}" page "${page}")
file(WRITE "${OUT}" "${page}")
