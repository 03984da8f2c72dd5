# The sources of a folder and of its subfolders, except subfolders that are
# targets of their own (they have a CMakeLists.txt).
function(kv_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB_RECURSE _lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt)
  foreach(_l ${_lists})
    get_filename_component(_sub ${_l} DIRECTORY)
    list(FILTER _all EXCLUDE REGEX "^${_sub}/")
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# One library target per subsystem folder. Sources are picked up from the folder
# and its concern subfolders, so adding a unit needs no edit here.
function(kv_library name)
  cmake_parse_arguments(KV "" "" "LIBS" ${ARGN})
  kv_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _src)
    # A subsystem whose first unit is still to come.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${KV_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${KV_LIBS})
  if(KV_FUZZ)
    # libFuzzer is guided by the edges it sees: the code under test must carry
    # them, not only the entry files that the fuzzer links.
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# One GoogleTest executable per folder of tests/ (with its subfolders), registered
# with CTest. QTMAIN gives it the main of the window tests (an application
# object); a long program is split by concern into subfolders of its own, each
# a program that ctest -j runs beside the others.
function(kv_test_folder name)
  cmake_parse_arguments(KV "QTMAIN" "SHARDS" "LIBS;ENV" ${ARGN})
  kv_sources(_src ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT _src)
    return()
  endif()
  if(KV_QTMAIN)
    list(APPEND _src ${KV_TEST_QTMAIN})
  endif()
  add_executable(${name} ${_src} ${KV_TEST_USERFOLDERS})
  target_link_libraries(${name} PRIVATE ${KV_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE KV_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  # A program of many independent cases may run as SHARDS tests, each a share
  # of its cases (GoogleTest's sharding), so that ctest -j runs them side by
  # side. Every shard runs the suite set-ups of its cases again: a program whose
  # suites share costly set-ups is split by concern instead.
  if(NOT KV_SHARDS)
    set(KV_SHARDS 1)
  endif()
  math(EXPR _last "${KV_SHARDS} - 1")
  foreach(_shard RANGE ${_last})
    if(KV_SHARDS EQUAL 1)
      set(_test ${name})
      set(_env ${KV_ENV})
    else()
      set(_test ${name}_${_shard})
      set(_env ${KV_ENV} GTEST_TOTAL_SHARDS=${KV_SHARDS} GTEST_SHARD_INDEX=${_shard})
    endif()
    add_test(NAME ${_test} COMMAND ${name})
    # A walk that never ends fails the run instead of holding it up.
    set_tests_properties(${_test} PROPERTIES TIMEOUT 300)
    if(_env)
      set_tests_properties(${_test} PROPERTIES ENVIRONMENT "${_env}")
    endif()
  endforeach()
endfunction()
