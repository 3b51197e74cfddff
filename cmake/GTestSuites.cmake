# Read by CTest (never by the configure step): registers one CTest test per
# GoogleTest suite of a test program, each running that suite's cases in one
# process. The sanitizer builds use it: a process start there costs about half
# a second, which across every case was a third of the test run. A failing case
# still names itself in the suite's output.
#
# Expects QX_SUITE_EXE, QX_SUITE_DIR, QX_SUITE_LABELS, QX_SUITE_TIMEOUT,
# QX_SUITE_ENV and QX_SUITE_LIST (the file the registrations are kept in).

if(NOT EXISTS "${QX_SUITE_EXE}")
  return()
endif()
set(qx_head "")
if(EXISTS "${QX_SUITE_LIST}")
  file(STRINGS "${QX_SUITE_LIST}" qx_head LIMIT_COUNT 1)
endif()
if(NOT qx_head STREQUAL "# qx: scaled time limits" OR "${QX_SUITE_EXE}" IS_NEWER_THAN "${QX_SUITE_LIST}")
  get_filename_component(qx_name "${QX_SUITE_EXE}" NAME)
  execute_process(COMMAND "${QX_SUITE_EXE}" --gtest_list_tests
                  WORKING_DIRECTORY "${QX_SUITE_DIR}"
                  OUTPUT_VARIABLE qx_listing RESULT_VARIABLE qx_result TIMEOUT 120)
  set(qx_out "")
  if(NOT qx_result EQUAL 0)
    # A program that cannot list its cases must not pass by having none:
    # its listing becomes a test that fails.
    string(APPEND qx_out "add_test([==[${qx_name}.listing]==] [==[${QX_SUITE_EXE}]==] --gtest_list_tests)\n")
  else()
    string(REPLACE ";" "\\;" qx_listing "${qx_listing}")
    string(REPLACE "\n" ";" qx_lines "${qx_listing}")
    set(qx_suites "")
    foreach(qx_line IN LISTS qx_lines)
      string(REGEX REPLACE " *#.*$" "" qx_line "${qx_line}")
      if(qx_line MATCHES "^([^ ].*)\\.$")
        set(qx_suite "${CMAKE_MATCH_1}")
        if(NOT qx_suite MATCHES "(^|/)DISABLED_")
          list(APPEND qx_suites "${qx_suite}")
          set(qx_count_${qx_suite} 0)
        endif()
      elseif(qx_line MATCHES "^  [^ ]" AND DEFINED qx_count_${qx_suite})
        math(EXPR qx_count_${qx_suite} "${qx_count_${qx_suite}} + 1")
      endif()
    endforeach()
    foreach(qx_suite IN LISTS qx_suites)
      # A suite may take each case's bound, up to five of them.
      set(qx_n ${qx_count_${qx_suite}})
      if(qx_n GREATER 5)
        set(qx_n 5)
      elseif(qx_n LESS 1)
        set(qx_n 1)
      endif()
      math(EXPR qx_timeout "${QX_SUITE_TIMEOUT} * ${qx_n}")
      # Without timings from an earlier run CTest starts the costliest first:
      # programs given a longer bound than the usual 120 s run real
      # processes, and their suites would otherwise trail at the end.
      set(qx_cost ${qx_count_${qx_suite}})
      if(QX_SUITE_TIMEOUT GREATER 120)
        math(EXPR qx_cost "${qx_cost} * 100")
      endif()
      string(APPEND qx_out
        "add_test([==[${qx_suite}]==] [==[${QX_SUITE_EXE}]==] [==[--gtest_filter=${qx_suite}.*]==])\n"
        "math(EXPR qx_timeout \"${qx_timeout} * \${qx_timeout_scale}\")\n"
        "set_tests_properties([==[${qx_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${QX_SUITE_DIR}]==]\n"
        "  LABELS [==[${QX_SUITE_LABELS}]==] TIMEOUT \${qx_timeout} COST ${qx_cost}\n"
        "  ENVIRONMENT [==[${QX_SUITE_ENV}]==])\n")
    endforeach()
  endif()
  # The time limits are scaled as the list is read (a run's scale is its
  # own); a list without the first line is from before and is made again.
  file(WRITE "${QX_SUITE_LIST}" "# qx: scaled time limits\n${qx_out}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/TestTimeoutScale.cmake")
include("${QX_SUITE_LIST}")
