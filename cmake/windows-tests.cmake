# The tests of the Windows build, under Wine: the unit tests are Windows
# programs started through the emulator; the end-to-end tests stay a Linux
# program (they fork, limit and inspect the programs they start), built in a
# host build beside this one, that starts Liverypress.exe and Liverykit.exe
# through Wine and checks their CR LF line breaks.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(FATAL_ERROR "The Windows tests run under Wine: install wine64 or set CMAKE_CROSSCOMPILING_EMULATOR")
endif()
list(GET CMAKE_CROSSCOMPILING_EMULATOR -1 wine)
get_filename_component(wine_dir ${wine} DIRECTORY)
find_program(WINESERVER NAMES wineserver HINTS ${wine_dir} NO_CMAKE_FIND_ROOT_PATH REQUIRED)

# The Wine prefix (WINEPREFIX, or Wine's default) is made once, quietly,
# before anything runs under Wine, so that no test sees its messages.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/wine-prefix.stamp
  COMMAND sh -c "\"$@\" wineboot -i >/dev/null 2>&1" sh ${CMAKE_CROSSCOMPILING_EMULATOR}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/wine-prefix.stamp
  COMMENT "Preparing the Wine prefix"
  VERBATIM)
add_custom_target(wine_prefix ALL DEPENDS ${CMAKE_BINARY_DIR}/wine-prefix.stamp)
add_dependencies(unit_tests wine_prefix)
# The unit tests hand the platform layer UTF-8 names as the programs do.
target_sources(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows.rc)
foreach(target ${fuzz_targets})
  add_dependencies(${target}_replay wine_prefix)
  set_tests_properties(${target}_replay PROPERTIES FIXTURES_REQUIRED wine)
endforeach()

# One resident wineserver for the whole run: without it every start of a
# program under Wine waits for a new server. A server left from building (it
# would end a few seconds later) is replaced. The server and Wine's own
# services are started here, away from the output of every test: a test
# whose program started them would have its output held open by them.
add_test(NAME wine_server_start COMMAND sh -c
  "\"$0\" -k 2>/dev/null; \"$0\" -w; \"$0\" -p </dev/null >/dev/null 2>&1 && \"$@\" wineboot </dev/null >/dev/null 2>&1"
  ${WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
add_test(NAME wine_server_stop COMMAND sh -c "\"$0\" -k 2>/dev/null; exit 0" ${WINESERVER})
set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)

include(ExternalProject)
set(host_tests_dir ${CMAKE_BINARY_DIR}/host-tests)
ExternalProject_Add(host_end_to_end_tests
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${host_tests_dir}
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DLIVERYPRESS_WERROR=${LIVERYPRESS_WERROR}
    -DLIVERYPRESS_TEST_PROGRAM_DIR=$<TARGET_FILE_DIR:Liverypress>
    -DLIVERYPRESS_TEST_WRAPPER=${wine}
    -DLIVERYPRESS_TEST_FIXTURE=wine
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target end_to_end_tests --parallel 4
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  DEPENDS Liverypress Liverykit wine_prefix)

# CTest reads the end-to-end tests that the host build discovered.
file(WRITE ${CMAKE_BINARY_DIR}/host-end-to-end-tests.cmake
  "file(GLOB discovered \"${host_tests_dir}/end_to_end_tests*_include.cmake\")\n"
  "foreach(file IN LISTS discovered)\n"
  "  include(\${file})\n"
  "endforeach()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_BINARY_DIR}/host-end-to-end-tests.cmake)
