# cmake -DPROGRAM=<test program> -DFILTER=<gtest filter> -DTMP=<directory> -P run_twice.cmake
# Runs the program's tests that the filter selects twice in one process,
# with a temporary directory of its own: state one run leaves must not break
# the next, and nothing may be left in the directory afterwards.
file(REMOVE_RECURSE ${TMP})
file(MAKE_DIRECTORY ${TMP})
set(ENV{TMPDIR} ${TMP})
execute_process(COMMAND ${PROGRAM} --gtest_filter=${FILTER} --gtest_repeat=2 --gtest_brief=1
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} fails when its tests run a second time")
endif()
file(GLOB left ${TMP}/*)
if(left)
  message(FATAL_ERROR "${PROGRAM} leaves in its temporary directory: ${left}")
endif()
file(REMOVE_RECURSE ${TMP})
