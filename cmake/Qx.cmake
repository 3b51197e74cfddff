# Small helpers so that each folder's CMakeLists stays a few lines long.

# qx_library(<target> [DEPS <targets>...] [SOURCES <files>...])
# Builds the .cpp files of the calling folder (tests/ excluded) into a static
# library; a folder without sources yet gives an interface library.
function(qx_library target)
  cmake_parse_arguments(QX "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT QX_SOURCES)
    file(GLOB QX_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(QX_SOURCES)
    add_library(${target} STATIC ${QX_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${QX_DEPS})
    set_property(GLOBAL APPEND PROPERTY QX_LIBRARIES ${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${QX_DEPS})
  endif()
endfunction()

# qx_test_code(<target>)
# Test code needs no -O2: at -O1 it compiles about a fifth faster, while the
# code under test keeps the build's own flags. In the sanitizer builds (-O1)
# test code takes -O0, which halves its compile time; the code under test
# stays at -O1, and fuzz targets keep their flags.
function(qx_test_code target)
  set_property(TARGET ${target} PROPERTY QX_TEST_CODE ON)
  if(NOT QX_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  elseif(QX_SANITIZE STREQUAL "address" OR QX_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# _qx_reaches_qt(<target> <result variable>)
# Whether the target links Qt, directly or through what it links.
function(_qx_reaches_qt target result)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "Qt6::")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# qx_strict_warnings()
# Called once every folder is added. The libraries of qx_library that reach
# no Qt build with -Wconversion -Wshadow as well: Qt's headers would drown
# them, and test code (qx_test_code) keeps the common warnings, as do the
# websocket libraries, whose third-party headers are not ours to fix. Clang's
# -Wconversion takes in -Wsign-conversion, which GCC's leaves out; both
# compilers warn alike without it.
function(qx_strict_warnings)
  get_property(libraries GLOBAL PROPERTY QX_LIBRARIES)
  foreach(library IN LISTS libraries)
    get_target_property(test_code ${library} QX_TEST_CODE)
    _qx_reaches_qt(${library} qt)
    if(NOT test_code AND NOT qt)
      target_compile_options(${library} PRIVATE -Wconversion -Wshadow
                             $<$<CXX_COMPILER_ID:Clang>:-Wno-sign-conversion>)
    endif()
  endforeach()
endfunction()

# qx_tests(<target> LABELS <labels>... [DEPS <targets>...] [SOURCES <files>...])
# One GoogleTest program from the tests/*.cpp of the calling folder. Each case
# becomes its own CTest test carrying the labels (with QX_TESTS_PER_SUITE, as
# the sanitizer builds have it, each suite does). The label "threaded" puts
# the program into the ThreadSanitizer run. Every test program stands on the
# test kit (tests/kit).
function(qx_tests target)
  cmake_parse_arguments(QX "" "TIMEOUT" "LABELS;DEPS;SOURCES" ${ARGN})
  if(NOT QX_SOURCES)
    file(GLOB QX_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT QX_SOURCES)
    return()
  endif()
  if(NOT QX_TIMEOUT)
    set(QX_TIMEOUT 120)
  endif()
  add_executable(${target} ${QX_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  qx_test_code(${target})
  target_link_libraries(${target} PRIVATE qx_test_kit ${QX_DEPS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # Windows are drawn off screen, on a 1366 x 768 screen: the smallest the
  # programs are used on, which every window must fit.
  set(environment "QT_QPA_PLATFORM=offscreen:configfile=${PROJECT_SOURCE_DIR}/tests/support/ui/laptop_screen.json;QX_BIN_DIR=${QX_BIN_DIR}")
  if("threaded" IN_LIST QX_LABELS)
    set_property(GLOBAL APPEND PROPERTY QX_THREADED_TARGETS ${target})
  endif()
  if(QX_TESTS_PER_SUITE)
    string(CONCAT content
      "set(QX_SUITE_EXE [==[$<TARGET_FILE:${target}>]==])\n"
      "set(QX_SUITE_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
      "set(QX_SUITE_LABELS [==[${QX_LABELS}]==])\n"
      "set(QX_SUITE_TIMEOUT ${QX_TIMEOUT})\n"
      "set(QX_SUITE_ENV [==[${environment}]==])\n"
      "set(QX_SUITE_LIST [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suite_tests.cmake]==])\n"
      "include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake]==])\n")
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST TEST_LIST ${target}_TESTS NO_PRETTY_VALUES)
  # gtest_discover_tests flattens list values given as PROPERTIES (a second
  # label or variable would become a property name), so the properties are
  # set by a file that CTest reads after the discovered tests.
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${properties}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS [==[${QX_LABELS}]==]\n"
    "    TIMEOUT ${QX_TIMEOUT}\n"
    "    ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties})
endfunction()

# qx_benchmark(<target> DEPS <targets>... SOURCES <files>...)
# Benchmarks are built with the normal build but never run by CTest; they
# stand on the test kit as tests do.
function(qx_benchmark target)
  cmake_parse_arguments(QX "" "" "DEPS;SOURCES" ${ARGN})
  add_executable(${target} ${QX_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_libraries(${target} PRIVATE qx_test_kit ${QX_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Timings under a sanitizer mean nothing: those builds skip benchmarks
  # unless asked for by name.
  if(QX_SANITIZE)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endfunction()
