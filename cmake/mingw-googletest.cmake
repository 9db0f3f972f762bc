# GoogleTest for the MinGW-w64 build, from Debian's sources (googletest):
# configured, built and installed once into a prefix inside the build tree.
set(mingw_gtest_prefix ${CMAKE_BINARY_DIR}/googletest)
set(mingw_gtest_config ${mingw_gtest_prefix}/lib/cmake/GTest)
set(MINGW_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")

if(NOT EXISTS ${mingw_gtest_config}/GTestConfig.cmake)
  if(NOT EXISTS ${MINGW_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found in ${MINGW_GTEST_SOURCE} (Debian: googletest)")
  endif()
  message(STATUS "Building GoogleTest for Windows into ${mingw_gtest_prefix}")
  set(mingw_gtest_build ${CMAKE_BINARY_DIR}/googletest-build)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${MINGW_GTEST_SOURCE} -B ${mingw_gtest_build}
            -G ${CMAKE_GENERATOR}
            -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_INSTALL_PREFIX=${mingw_gtest_prefix}
            -DBUILD_GMOCK=OFF
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${mingw_gtest_build} --target install --parallel 4
    OUTPUT_QUIET
    COMMAND_ERROR_IS_FATAL ANY)
endif()

set(GTest_DIR ${mingw_gtest_config} CACHE PATH "GoogleTest built for Windows" FORCE)
list(APPEND CMAKE_FIND_ROOT_PATH ${mingw_gtest_prefix})

# Under Wine the first start of a test program can take seconds, and every
# test uses the resident wineserver that the fixture "wine" starts.
set(unit_tests_discovery DISCOVERY_TIMEOUT 120 PROPERTIES FIXTURES_REQUIRED wine)
