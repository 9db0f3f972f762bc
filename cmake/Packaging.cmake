# Packages of an install: `cpack --preset default` in the build folder, or
# `cmake --workflow --preset package`. On Linux a Debian package
# (liverypress_<version>_<arch>.deb) and a .tar.gz of the same files; for
# Windows (the `windows` preset) Liverypress-<version>-win64.zip and, with
# makensis (Debian: nsis), the installer Liverypress-<version>-win64-setup.exe.

set(LIVERYPRESS_MAINTAINER "The Liverypress developers <liverypress@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME liverypress)
set(CPACK_PACKAGE_VENDOR "The Liverypress developers")
set(CPACK_PACKAGE_CONTACT "${LIVERYPRESS_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compiler and toolkit for Quillbar dock skins")
# The long description, in lines short enough for an 80-column terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Liverypress compiles a small key=value configuration naming fifteen images"
  "into one binary .qbsk skin file for the Quillbar desktop dock. Liverykit"
  "opens skins up again: it lists and checks them, extracts their images with"
  "a configuration that rebuilds them byte for byte, starts configurations"
  "from folders of images and writes make rules for skins. For authors it"
  "also compiles with an exit status and a depfile, lints configurations and"
  "their images, and previews a skin as a self-contained HTML page.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" package_system)
set(CPACK_PACKAGE_FILE_NAME "liverypress-${PROJECT_VERSION}-${package_system}")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB TGZ)
elseif(WIN32)
  # The downloads for Windows: one zip with everything at its top, and an
  # installer of the same files (cmake/nsis/NSIS.template.in).
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  find_program(MAKENSIS makensis NO_CMAKE_FIND_ROOT_PATH)
  if(MAKENSIS)
    list(APPEND CPACK_GENERATOR NSIS64)
  else()
    message(STATUS "makensis not found (Debian: nsis): no Windows installer")
  endif()
  list(APPEND CMAKE_MODULE_PATH ${PROJECT_SOURCE_DIR}/cmake/nsis)
  set(CPACK_PACKAGE_INSTALL_DIRECTORY ${PROJECT_NAME})
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY ${PROJECT_NAME})
  set(CPACK_NSIS_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_NSIS_DISPLAY_NAME "${PROJECT_NAME} ${PROJECT_VERSION}")
  # The installer and its uninstaller carry PathEntry to edit PATH; it is not
  # installed.
  set(CPACK_LIVERYPRESS_PATH_ENTRY "${PROJECT_BINARY_DIR}/PathEntry.exe")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LIVERYPRESS_MAINTAINER}")
# The package's dependencies come from dpkg-shlibdeps (Debian package
# dpkg-dev): Liverykit's shared libraries, and Liverypress's when it is not
# static.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The Debian package also holds the files of the `debian` component, which
# a plain install leaves out.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackGenerators.cmake)
file(WRITE ${CPACK_PROJECT_CONFIG_FILE} "\
if(CPACK_GENERATOR STREQUAL \"DEB\")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS \"${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/\")
endif()
")
if(WIN32)
  # The installer is the zip's name with -setup.exe.
  file(APPEND ${CPACK_PROJECT_CONFIG_FILE} "\
if(CPACK_GENERATOR STREQUAL \"NSIS64\")
  set(CPACK_PACKAGE_FILE_NAME \"\${CPACK_PACKAGE_FILE_NAME}-setup\")
endif()
")
endif()

include(CPack)
