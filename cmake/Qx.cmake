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

# _qx_reaches(<target> <pattern> <result variable>)
# Whether the target links a target whose name matches <pattern>, directly
# or through what it links.
function(_qx_reaches target pattern result)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "${pattern}")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
    if(item IN_LIST seen OR NOT TARGET ${item})
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
  set(${result} FALSE PARENT_SCOPE)
endfunction()

# qx_fuzz_coverage()
# Called once the fuzz targets are added to a build whose other code carries
# no coverage: each fuzz target and every library it links, however deep,
# compiles with libFuzzer's coverage. Tests and programs do without it, as
# no fuzzer runs them.
function(qx_fuzz_coverage)
  get_property(queue GLOBAL PROPERTY QX_FUZZ_TARGET_LIST)
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    # A private link of a static library reaches its users as LINK_ONLY.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      set(item ${aliased})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND queue ${links})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      target_compile_options(${item} PRIVATE -fsanitize=fuzzer-no-link)
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND queue ${links})
      endif()
    endif()
  endwhile()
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
    _qx_reaches(${library} "^Qt6::" qt)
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
  # A program that draws windows (it stands on a program's windows, the
  # shared ones, or the Qt test rig) also carries the label "window":
  # scripts/slowed runs those with the end-to-end tests.
  foreach(dep IN LISTS QX_DEPS)
    if(dep MATCHES "^(qx_[a-z0-9_]+_(app|ui)|qx_test_support_ui|Qt6::Test)$")
      list(APPEND QX_LABELS window)
      break()
    endif()
  endforeach()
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
    "include([==[${PROJECT_SOURCE_DIR}/cmake/TestTimeoutScale.cmake]==])\n"
    "math(EXPR qx_timeout \"${QX_TIMEOUT} * \${qx_timeout_scale}\")\n"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS [==[${QX_LABELS}]==]\n"
    "    TIMEOUT \${qx_timeout}\n"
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

# _qx_all_targets(<dir> <result variable>)
# The targets defined in a folder and every folder below it.
function(_qx_all_targets dir result)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _qx_all_targets(${subdir} more)
    list(APPEND targets ${more})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# qx_shared_headers()
# Called once every target is added, in the sanitizer builds with clang:
# their compiles spend about half their time reading the standard library,
# GoogleTest and Qt again in each unity batch, so each kind of target reads
# them once, from a header precompiled by a target of the same flags (clang
# takes a header only when the flags match: optimisation, position-independent
# code, coverage, the Qt and GoogleTest macros). A target of another kind compiles as it
# is. The builds of scripts/demo and scripts/compile-each read every header
# themselves, so a file that forgets an include still shows there.
function(qx_shared_headers)
  set(std <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef>
          <cstdint> <deque> <functional> <map> <memory> <mutex> <optional> <set>
          <span> <string> <string_view> <thread> <utility> <vector>)
  set(gtest <gtest/gtest.h> <gmock/gmock.h>)
  set(qt <QApplication> <QCheckBox> <QComboBox> <QDialog> <QLabel> <QLineEdit>
         <QListWidget> <QMessageBox> <QPlainTextEdit> <QPointer> <QPushButton>
         <QTimer> <QWidget>)
  get_property(fuzz_targets GLOBAL PROPERTY QX_FUZZ_TARGET_LIST)
  _qx_all_targets(${PROJECT_SOURCE_DIR} targets)

  file(WRITE ${CMAKE_BINARY_DIR}/qx_shared_headers.cpp "// Only its precompiled header is of use.\n")
  set(donors "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(standard ${target} CXX_STANDARD)
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    get_target_property(test_code ${target} QX_TEST_CODE)
    get_target_property(options ${target} COMPILE_OPTIONS)
    _qx_reaches(${target} "^Qt6::" qt_user)
    _qx_reaches(${target} "^Qt6::Widgets$" qt_widgets)
    _qx_reaches(${target} "^GTest::gtest$" gtest_user)
    if(standard AND NOT standard EQUAL 20)
      continue() # the websocket code, on C++17
    endif()
    if(qt_user AND NOT qt_widgets)
      continue() # Qt's macros of another set
    endif()
    if(NOT qt_widgets AND pic)
      continue()
    endif()
    set(kind code)
    if(test_code)
      set(kind test)
    endif()
    if(gtest_user)
      string(APPEND kind _gtest)
    endif()
    if(qt_widgets)
      string(APPEND kind _qt)
    endif()
    if(options MATCHES "fuzzer-no-link")
      string(APPEND kind _coverage)
    endif()
    set(donor qx_shared_headers_${kind})
    if(NOT donor IN_LIST donors)
      list(APPEND donors ${donor})
      add_library(${donor} OBJECT ${CMAKE_BINARY_DIR}/qx_shared_headers.cpp)
      set(headers ${std})
      if(test_code)
        qx_test_code(${donor})
      endif()
      if(gtest_user)
        # GoogleTest's macros come with it.
        target_link_libraries(${donor} PRIVATE GTest::gtest)
        list(APPEND headers ${gtest})
      endif()
      if(qt_widgets)
        # Qt's macros of every Widgets user, without Qt Test's, which name
        # each target's own folders.
        target_link_libraries(${donor} PRIVATE Qt6::Widgets)
        target_include_directories(${donor} PRIVATE
                                   $<TARGET_PROPERTY:Qt6::Test,INTERFACE_INCLUDE_DIRECTORIES>)
        list(APPEND headers ${qt})
        if(test_code)
          list(APPEND headers <QTest>)
        endif()
      endif()
      if(kind MATCHES "_coverage")
        target_compile_options(${donor} PRIVATE -fsanitize=fuzzer-no-link)
      endif()
      # No header times in it: a header restored by ccache in a new clone
      # must not look stale against the files it was read from.
      target_compile_options(${donor} PRIVATE -Xclang -fno-pch-timestamp)
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
