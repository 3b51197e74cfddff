# Unity builds (the sanitizer presets) compile several sources of a target as
# one unit, which saves parsing the same Qt, GoogleTest and standard headers
# again for every file. Sources whose file-local names clash with a
# neighbour's compile on their own; list them here, relative to the top.
set(QX_UNITY_APART
  brisel/core/dc_monitor.cpp
  brisel/core/floor_heat.cpp
  brisel/core/lpg_tqb.cpp
  brisel/core/tests/chassis_test.cpp
  brisel/core/thermo.cpp
  caldrin/dictionary/clock_formatters.cpp
  caldrin/dictionary/main_dictionary_rows.cpp
  hub/adapters/tests/conduit_test.cpp
  hub/adapters/tests/zt_series_conduit_test.cpp
  hub/adapters/zt_series_conduit.cpp
  hub/modules/tests/module_file_test.cpp
  hub/modules/tests/module_manager_test.cpp
  hub/script/tests/threads_test.cpp
  tests/support/tests/rig_e2e_test.cpp
  toolkit/model/tests/stress_test.cpp
  toolkit/model/tests/tool_app_test.cpp
  toolkit/ui/sniff_box.cpp
  toolkit/values/tests/selection_value_makers_test.cpp
  toolkit/values/tests/text_value_makers_test.cpp
  vontar/app/window/pages.cpp
)

foreach(file IN LISTS QX_UNITY_APART)
  get_filename_component(dir ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
  # A source belongs to the nearest folder above it with a CMakeLists.
  while(NOT EXISTS ${dir}/CMakeLists.txt)
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${dir}
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()

# The end-to-end test files each keep small helpers of the same names
# (ReadFile, WriteFile, WaitUntil); that program compiles a file at a time.
if(TARGET qx_e2e_tests)
  set_target_properties(qx_e2e_tests PROPERTIES UNITY_BUILD OFF)
endif()
