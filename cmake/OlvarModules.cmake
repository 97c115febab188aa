# Helpers shared by the modules, tests and benchmarks.

# With static modules every test executable carries its own copy of each module and of its debug
# information, which in a sanitizer build comes to many gigabytes; the test build links them
# shared instead, so each module is on disk once.
option(OLVAR_SHARED_MODULES "Build the modules as shared libraries" OFF)
if(OLVAR_SHARED_MODULES)
  set(OLVAR_MODULE_KIND SHARED)
else()
  set(OLVAR_MODULE_KIND STATIC)
endif()

# Precompiled headers for the modules: each parses the standard and Qt headers of
# cmake/OlvarPrecompiled.h once. Off by default: in the sanitizer build the precompiled file is
# about 200 MB, and loading it costs a file with much code of its own more than parsing the headers
# does (docs/build-times.md).
option(OLVAR_PRECOMPILED_HEADERS "Precompile the headers most module files include" OFF)
set(OLVAR_PRECOMPILED_HEADER "${CMAKE_CURRENT_LIST_DIR}/OlvarPrecompiled.h")
# The suites are another matter: one file each and unoptimised in the sanitizer build, so a suite
# with little code of its own costs mostly the parse of Qt. The folders of such suites
# (olvar_add_tests(... PRECOMPILED)) share one copy of a lean header set per folder; for the heavier
# suites the project headers and the code dominate and loading the copy costs what it saves
# (docs/build-times.md).
option(OLVAR_SUITE_PRECOMPILED_HEADERS "Precompile the headers the light suites include" ON)
set(OLVAR_SUITE_PRECOMPILED_HEADER "${CMAKE_CURRENT_LIST_DIR}/OlvarSuitePrecompiled.h")
# The compiler cache can keep a file that uses a precompiled header only when GCC names it; the
# flag is given only where a precompiled header is used, so the other files' cache entries stay.
set(OLVAR_PCH_CACHE_OPTIONS "")
if(CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(OLVAR_PCH_CACHE_OPTIONS -fpch-preprocess)
endif()
function(olvar_precompile target)
  if(OLVAR_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE "${OLVAR_PRECOMPILED_HEADER}")
    target_compile_options(${target} PRIVATE ${OLVAR_PCH_CACHE_OPTIONS})
  endif()
endfunction()

# olvar_add_library(NAME DIRECTORY <dir> [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Every .cpp and .h below the directory belongs to the library, so adding a file needs no list edit.
function(olvar_add_library name)
  cmake_parse_arguments(ARG "" "DIRECTORY" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.cpp" "${ARG_DIRECTORY}/*.h")
  add_library(${name} ${OLVAR_MODULE_KIND} ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  olvar_precompile(${name})
endfunction()

# In the sanitizer build a suite's own code is thin and spends its time waiting on the code under
# test, which keeps its optimisation and both sanitizers. The suite's file drops to -O0 (two thirds
# of the time) and leaves out the undefined-behaviour checks (a quarter less again); the address
# sanitizer stays, so a suite touching freed or overrun memory of the code under test still fails.
set(OLVAR_SUITE_SANITIZE_OPTIONS -O0 -fno-sanitize=undefined)

# olvar_add_tests(DIRECTORY <dir> LIBS ... [FIXTURES ...] [LABELS ...] [PRECOMPILED])
# One QtTest executable per tst_<subject>.cpp in the directory, each registered with CTest.
function(olvar_add_tests)
  cmake_parse_arguments(ARG "PRECOMPILED" "DIRECTORY" "LIBS;FIXTURES;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS "${ARG_DIRECTORY}/tst_*.cpp")
  # The folder's suites share the headers precompiled once by a target of their own, which sees
  # exactly what they see. A suite that sees more of Qt than its folder (another module's defines)
  # is refused its copy by GCC (-Winvalid-pch) and sets DISABLE_PRECOMPILE_HEADERS.
  set(precompiled "")
  set(precompiled_header "")
  if(OLVAR_PRECOMPILED_HEADERS)
    set(precompiled_header "${OLVAR_PRECOMPILED_HEADER}")
  elseif(OLVAR_SUITE_PRECOMPILED_HEADERS AND ARG_PRECOMPILED)
    set(precompiled_header "${OLVAR_SUITE_PRECOMPILED_HEADER}")
  endif()
  if(precompiled_header AND tests)
    get_filename_component(folder "${ARG_DIRECTORY}" NAME)
    get_filename_component(parent "${ARG_DIRECTORY}" DIRECTORY)
    get_filename_component(parent "${parent}" NAME)
    set(precompiled "${parent}_${folder}_precompiled")
    add_library(${precompiled} OBJECT "${PROJECT_SOURCE_DIR}/cmake/OlvarPrecompiled.cpp")
    target_link_libraries(${precompiled} PRIVATE Qt6::Test ${ARG_LIBS})
    set_target_properties(${precompiled} PROPERTIES UNITY_BUILD OFF)
    if(OLVAR_SANITIZE)
      target_compile_options(${precompiled} PRIVATE ${OLVAR_SUITE_SANITIZE_OPTIONS}) # as the suites that reuse it
    endif()
    target_compile_options(${precompiled} PRIVATE ${OLVAR_PCH_CACHE_OPTIONS})
    target_precompile_headers(${precompiled} PRIVATE "${precompiled_header}")
  endif()
  foreach(test_source IN LISTS tests)
    get_filename_component(test_name "${test_source}" NAME_WE)
    add_executable(${test_name} "${test_source}")
    # One file each: a group would only hide the file from the compiler cache.
    set_target_properties(${test_name} PROPERTIES UNITY_BUILD OFF)
    if(OLVAR_SANITIZE)
      target_compile_options(${test_name} PRIVATE ${OLVAR_SUITE_SANITIZE_OPTIONS})
    endif()
    target_link_libraries(${test_name} PRIVATE Qt6::Test ${ARG_LIBS})
    if(precompiled)
      target_precompile_headers(${test_name} REUSE_FROM ${precompiled})
      target_compile_options(${test_name} PRIVATE ${OLVAR_PCH_CACHE_OPTIONS})
      # A suite includes its own moc output, which leaves this file empty: loading the
      # precompiled file would be all it costs.
      set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${test_name}_autogen/mocs_compilation.cpp"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    add_test(NAME ${test_name} COMMAND ${test_name})
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;OLVAR_SOURCE_DIR=${PROJECT_SOURCE_DIR};OLVAR_LOCAL_BACKEND_INFO=${PROJECT_BINARY_DIR}/local-backend/info.json"
      TIMEOUT 300)
    if(ARG_FIXTURES)
      set_tests_properties(${test_name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
    if(ARG_LABELS)
      set_tests_properties(${test_name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endforeach()
endfunction()
