# Fails when a test of PROGRAM belongs to no family or to more than one, or
# when a family selects no test: a test outside every family would never run.
#
#   cmake -DPROGRAM=<test program> -DFAMILIES=<file> -P check_families.cmake
#
# FAMILIES holds one line per family: its name, a blank, its gtest filter (a
# list of patterns joined by ":", where "*" stands for any text and "?" for
# one character; no negative patterns).

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${rc})")
endif()
# "Suite." lines, each followed by its "  test" lines
string(REPLACE "\n" ";" lines "${text}")
set(all "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*\\.)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)")
    list(APPEND all "${suite}${CMAKE_MATCH_1}")
  endif()
endforeach()

file(STRINGS "${FAMILIES}" rows)
set(faults "")
foreach(row IN LISTS rows)
  string(FIND "${row}" " " blank)
  string(SUBSTRING "${row}" 0 ${blank} family)
  math(EXPR start "${blank} + 1")
  string(SUBSTRING "${row}" ${start} -1 filter)
  if(filter MATCHES "-")
    message(FATAL_ERROR "family ${family}: negative patterns are not read here")
  endif()
  # the filter as one regular expression over whole names
  string(REPLACE "." "\\." regex "${filter}")
  string(REPLACE "*" ".*" regex "${regex}")
  string(REPLACE "?" "." regex "${regex}")
  string(REPLACE ":" "|" regex "${regex}")
  set(selected 0)
  foreach(test IN LISTS all)
    if(test MATCHES "^(${regex})$")
      list(APPEND "in_${test}" "${family}")
      math(EXPR selected "${selected} + 1")
    endif()
  endforeach()
  if(selected EQUAL 0)
    string(APPEND faults "family ${family} selects no test\n")
  endif()
endforeach()

foreach(test IN LISTS all)
  list(LENGTH "in_${test}" n)
  if(n EQUAL 0)
    string(APPEND faults "${test} is in no family\n")
  elseif(n GREATER 1)
    string(REPLACE ";" ", " families "${in_${test}}")
    string(APPEND faults "${test} is in ${n} families: ${families}\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "every test of ${PROGRAM} is in one family")
