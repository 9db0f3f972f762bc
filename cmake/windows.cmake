# The Windows build: an application manifest in both programs, and the zip
# Liverypress-<version>-win64.zip holding them with the README and licence.

# The manifest makes UTF-8 the programs' ANSI code page, so that argv and
# names read from a configuration are UTF-8, and lets them use long paths.
foreach(tool Liverypress Liverykit)
  target_sources(${tool} PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows.rc)
endforeach()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/windows.rc APPEND PROPERTY
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/platform/windows.manifest)

install(TARGETS Liverypress Liverykit RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES LICENSE DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
