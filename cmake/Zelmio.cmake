# Helpers shared by the library folders, the tests, the benchmarks and the plug-ins.

# zelmio_add_library(NAME <target> [LINKS libs...])
# Builds a shared library from every .cpp under <folder>/source, at any depth
# (and under any extra folders given with SOURCE_DIRS), with <folder>/include
# as its public headers. The root of each source folder is on the private
# include path, so a source in an area subfolder finds the private headers
# kept at the root.
function(zelmio_add_library)
  cmake_parse_arguments(ARG "" "NAME" "LINKS;SOURCE_DIRS;PRIVATE_LINKS" ${ARGN})
  set(sources)
  set(private_includes)
  foreach(dir source ${ARG_SOURCE_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
    list(APPEND private_includes ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  add_library(${ARG_NAME} SHARED ${sources})
  target_include_directories(${ARG_NAME}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zelmio>
    PRIVATE ${private_includes})
  target_compile_features(${ARG_NAME} PUBLIC cxx_std_20)
  # ZelmioFoundation is also known as Zelmio::Foundation, the name an
  # installed package exports.
  string(REGEX REPLACE "^Zelmio" "" export_name ${ARG_NAME})
  set_target_properties(${ARG_NAME} PROPERTIES EXPORT_NAME ${export_name}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  add_library(Zelmio::${export_name} ALIAS ${ARG_NAME})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# zelmio_add_extension(NAME <name> SOURCES ... [LINKS ...] [OUTPUT_DIR dir])
# An extension plug-in: a module with the ".vvdll" suffix and no "lib" prefix,
# loaded at run time through the foundation's extension loading. Without
# OUTPUT_DIR it is a shipped plug-in: built beside the foundation library,
# installed beside the installed one, and listed in the global property
# ZELMIO_SHIPPED_EXTENSIONS (its target name, <name>_extension).
function(zelmio_add_extension)
  cmake_parse_arguments(ARG "" "NAME;OUTPUT_DIR;FILE_NAME" "SOURCES;LINKS" ${ARGN})
  set(shipped FALSE)
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${ZELMIO_EXTENSIONS_BUILD_DIR})
    set(shipped TRUE)
  endif()
  if(NOT ARG_FILE_NAME)
    set(ARG_FILE_NAME ${ARG_NAME})
  endif()
  add_library(${ARG_NAME}_extension MODULE ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME}_extension PRIVATE ${ARG_LINKS})
  set_target_properties(${ARG_NAME}_extension PROPERTIES
    PREFIX "" SUFFIX ".vvdll" OUTPUT_NAME ${ARG_FILE_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  if(shipped)
    set_property(GLOBAL APPEND PROPERTY ZELMIO_SHIPPED_EXTENSIONS ${ARG_NAME}_extension)
    install(TARGETS ${ARG_NAME}_extension LIBRARY DESTINATION ${ZELMIO_INSTALL_EXTENSIONS_DIR}
            COMPONENT runtime)
  endif()
endfunction()

# zelmio_add_gtests(LINKS libs... [DEPENDS targets...])
# One test executable per *Test.cpp file under the current folder, at any
# depth (area subfolders), so a suite that must start the libraries from
# scratch gets a process of its own. The current folder stays on the include
# path, so the shared test support headers kept there are found from any
# subfolder.
# Files ending in ConcurrencyTest.cpp carry the label "concurrency" (also run
# under ThreadSanitizer) and are listed in the global property
# ZELMIO_CONCURRENCY_TESTS; files ending in OptionalTest.cpp carry "optional"
# and are skipped by ./test.sh.
function(zelmio_add_gtests)
  cmake_parse_arguments(ARG "" "" "LINKS;DEPENDS" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  foreach(file ${tests})
    get_filename_component(name ${file} NAME_WE)
    add_executable(${name} ${file})
    target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE
      ZELMIO_TEST_EXTENSIONS_DIR="${ZELMIO_EXTENSIONS_BUILD_DIR}"
      ZELMIO_TEST_PLUGINS_DIR="${CMAKE_BINARY_DIR}/test-plugins"
      ZELMIO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(labels unit)
    if(name MATCHES "ConcurrencyTest$")
      set(labels concurrency)
      set_property(GLOBAL APPEND PROPERTY ZELMIO_CONCURRENCY_TESTS ${name})
    elseif(name MATCHES "OptionalTest$")
      set(labels optional)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300)
  endforeach()
endfunction()

# zelmio_pd_sanitizer_environment(VAR): in VAR the environment a pd process
# needs to load externals of this build: a sanitized build's externals need
# the sanitizer's runtime loaded first into the (uninstrumented) pd. Empty
# for other builds.
function(zelmio_pd_sanitizer_environment var)
  set(environment)
  if(ZELMIO_SANITIZE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE libasan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment "LD_PRELOAD=${libasan}"
        "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1")
  elseif(ZELMIO_TSAN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE libtsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment "LD_PRELOAD=${libtsan}")
  endif()
  set(${var} "${environment}" PARENT_SCOPE)
endfunction()
