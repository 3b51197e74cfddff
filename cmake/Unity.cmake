# Unity builds (every preset) compile several sources of a target as
# one unit, which saves parsing the same Qt, GoogleTest and standard headers
# again for every file. Sources whose file-local names clash with a
# neighbour's compile on their own; list them here, relative to the top
# (none today: keep file-local names distinct so that it stays so).
set(QX_UNITY_APART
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
