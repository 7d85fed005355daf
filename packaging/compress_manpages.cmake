# Run by CPack on the staged files before it packs them: Debian keeps manual
# pages and the changelog gzipped (gzip -9n: no name or time stamp, so builds
# repeat exactly).
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.[13]")
list(FILTER pages INCLUDE REGEX "/man([13])/[^/]*\\.[13]$")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/changelog")
list(FILTER changelogs INCLUDE REGEX "/doc/[^/]+/changelog$")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
