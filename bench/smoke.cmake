# One smoke run of a benchmark, as CTest runs it (bench/CMakeLists.txt):
#   cmake -DPROGRAM=<benchmark> -DFIGURES=<regex>@@<regex>... -P smoke.cmake
# Runs `<benchmark> --smoke` and shows all it printed. Fails when it does not
# exit with 0 or when a pattern of its figures matches no line of its output,
# so a benchmark that stopped running or printing its figures fails the suite.
if(NOT PROGRAM)
  message(FATAL_ERROR "smoke.cmake: PROGRAM not given")
endif()
execute_process(
  COMMAND "${PROGRAM}" --smoke
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  RESULT_VARIABLE result)
message("${output}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} --smoke ended with ${result}")
endif()
# The output as a list of lines; list brackets and separators in it become
# other characters, which no pattern looks for.
string(REPLACE ";" "," lines "${output}")
string(REPLACE "[" "<" lines "${lines}")
string(REPLACE "]" ">" lines "${lines}")
string(REPLACE "\n" ";" lines "${lines}")
string(REPLACE "@@" ";" patterns "${FIGURES}")
foreach(pattern IN LISTS patterns)
  set(found OFF)
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      set(found ON)
      break()
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "${PROGRAM} --smoke printed no line matching: ${pattern}")
  endif()
endforeach()
