# The Windows build: an application manifest in both programs, and what the
# zip Liverypress-<version>-win64.zip holds (cmake/Packaging.cmake): both
# programs, the README, the licence and the designer's guide, side by side,
# and the example skin in examples\blue, where Liverykit looks for it beside
# itself.

# The manifest makes UTF-8 the programs' ANSI code page, so that argv and
# names read from a configuration are UTF-8, and lets them use long paths.
# PathEntry, which the installer runs to edit PATH, takes its folder as UTF-8
# the same way.
foreach(tool Liverypress Liverykit PathEntry)
  target_sources(${tool} PRIVATE ${PROJECT_SOURCE_DIR}/platform/windows.rc)
endforeach()
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/windows.rc APPEND PROPERTY
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/platform/windows.manifest)
# Liverykit carries the icon that its shortcuts and .qbsk files show.
target_sources(Liverykit PRIVATE ${PROJECT_SOURCE_DIR}/platform/liverykit.rc)
set_property(SOURCE ${PROJECT_SOURCE_DIR}/platform/liverykit.rc APPEND PROPERTY
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/docs/icons/liverypress.ico)

install(TARGETS Liverypress Liverykit RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
# The designer's guide as one page, when cmark was there to make it.
if(guide_html)
  install(FILES ${guide_html} DESTINATION .)
endif()
install(FILES examples/blue/blue.txt DESTINATION examples/blue)
file(GLOB example_images ${PROJECT_SOURCE_DIR}/examples/blue/*.png)
install(FILES ${example_images} DESTINATION examples/blue)
