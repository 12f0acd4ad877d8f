# Read by ctest after the discovered tests, with ctest's old policies unless set here.
cmake_policy(PUSH)
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

# A test whose work is hashing gigabytes takes time in proportion to the processor it gets: on a
# machine loaded eightfold the usual bound would end it while it still works correctly.
set_tests_properties("Md5.InputsBeyondFourGiB" PROPERTIES TIMEOUT 900)

include(${CMAKE_CURRENT_LIST_DIR}/slow_tests.cmake)

# The discovered tests of every program are in its <program>_TESTS list. A name above that no
# longer exists in a suite that does was renamed: say so, or it silently joins the quick set.
get_cmake_property(_lists VARIABLES)
list(FILTER _lists INCLUDE REGEX "^test_.+_TESTS$")
set(_seen "")
foreach(_list IN LISTS _lists)
  foreach(_test IN LISTS ${_list})
    string(REGEX REPLACE "^([^/.]+/)?([^./]+)\\..*$" "\\2" _suite "${_test}")
    list(APPEND _seen "${_suite}")
    if(_suite IN_LIST _slow_suites OR _test IN_LIST _slow_tests)
      set_tests_properties("${_test}" PROPERTIES LABELS slow)
      list(APPEND _seen "${_test}")
    endif()
  endforeach()
endforeach()
foreach(_test IN LISTS _slow_tests)
  string(REGEX REPLACE "^([^/.]+/)?([^./]+)\\..*$" "\\2" _suite "${_test}")
  if(_suite IN_LIST _seen AND NOT _test IN_LIST _seen)
    message(WARNING "test_timeouts.cmake: no test ${_test} to label slow")
  endif()
endforeach()
cmake_policy(POP)
