# qx_fuzz(): how a libFuzzer target is built and registered as a test. The
# module programs' targets live in fuzz/, the hub's in hub/fuzz/; both
# folders include this file.
include_guard(GLOBAL)
# (Guarded: set no variables here, the second folder would not see them.)

add_custom_target(qx_fuzz_targets)

set(QX_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs as a test")
# Findings of every target, wherever its source lies.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/findings)

# A target that reads a text format has a libFuzzer dictionary beside it,
# dictionaries/<target>.dict (the language's keywords), to which the extreme
# numbers of fuzz/dictionaries/numbers.dict are added: without them the fuzzer
# rarely builds a keyword, let alone one with a 20-digit argument.
function(qx_fuzz_dictionary target out)
  set(own ${CMAKE_CURRENT_SOURCE_DIR}/dictionaries/${target}.dict)
  set(numbers ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dictionaries/numbers.dict)
  if(NOT EXISTS ${own})
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  file(READ ${own} words)
  file(READ ${numbers} extremes)
  set(dict ${CMAKE_BINARY_DIR}/dictionaries/${target}.dict)
  file(WRITE ${dict} "${words}${extremes}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${own} ${numbers})
  set(${out} -dict=${dict} PARENT_SCOPE)
endfunction()

# qx_fuzz(<target> DEPS <targets>...): <target>.cpp of the calling folder
# into build/fuzz/fuzz, its seeds in corpus/<target>/ beside it.
function(qx_fuzz target)
  cmake_parse_arguments(QX "" "" "DEPS" ${ARGN})
  add_executable(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  target_link_libraries(${target} PRIVATE ${QX_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  add_dependencies(qx_fuzz_targets ${target})

  set(work ${CMAKE_BINARY_DIR}/corpus/${target})
  file(MAKE_DIRECTORY ${work})
  qx_fuzz_dictionary(${target} dictionary)
  add_test(NAME ${target}
           COMMAND ${target} ${work} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${target} ${dictionary}
                   -max_total_time=${QX_FUZZ_SECONDS} -rss_limit_mb=2048 -timeout=10
                   -print_final_stats=1 -artifact_prefix=${CMAKE_BINARY_DIR}/findings/${target}-)
  math(EXPR limit "${QX_FUZZ_SECONDS} * 3 + 120")
  set_tests_properties(${target} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()

