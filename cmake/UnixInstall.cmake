# What a Unix install adds beside the programs: manual pages compressed as
# Debian asks (gzip -9n: best compression, no name or time stamp, so the same
# sources give the same bytes), the bash completion of Liverykit, the skin's
# MIME type, the example skin, the studio's desktop entry, and the licence
# and changelog where Debian packages keep them.

set(liverypress_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/liverypress)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed_docs)
foreach(file docs/Liverypress.1 docs/Liverykit.1 docs/changelog)
  get_filename_component(name ${file} NAME)
  set(copy ${PROJECT_BINARY_DIR}/compressed/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${file} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nf ${copy}
    DEPENDS ${PROJECT_SOURCE_DIR}/${file}
    VERBATIM)
  list(APPEND compressed_docs ${copy}.gz)
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_docs})
install(FILES ${PROJECT_BINARY_DIR}/compressed/Liverypress.1.gz
              ${PROJECT_BINARY_DIR}/compressed/Liverykit.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/compressed/changelog.gz DESTINATION ${liverypress_doc_dir})
# The designer's guide as one page, when cmark was there to make it.
if(guide_html)
  install(FILES ${guide_html} DESTINATION ${liverypress_doc_dir})
endif()

# The example skin, which init --example and the studio copy; Liverykit
# finds it from its own place (kit/example.h).
install(FILES examples/blue/blue.txt DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/liverypress/examples/blue)
file(GLOB example_images ${PROJECT_SOURCE_DIR}/examples/blue/*.png)
install(FILES ${example_images} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/liverypress/examples/blue)

# The skin's file type (shared-mime-info): a file manager knows a .qbsk, by
# its name or by its signature.
install(FILES docs/liverypress-mime.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
        RENAME liverypress.xml)

# The studio in the desktop's menu of programs.
install(FILES docs/liverypress-studio.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
# Its icon, the one Liverykit.exe carries on Windows (docs/icons/draw_icon.py).
install(FILES docs/icons/liverypress-48.png DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/48x48/apps
        RENAME liverypress.png)

install(FILES kit/completion.bash
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
        RENAME Liverykit)

# The licence in Debian's machine-readable copyright format: the MIT text
# from "Permission" on, each line indented, blank lines written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright_line "${licence}")
set(copyright_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" permission_start)
string(SUBSTRING "${licence}" ${permission_start} -1 licence_terms)
string(STRIP "${licence_terms}" licence_terms)
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Liverypress

Files: *
Copyright: ${copyright_holder}
License: Expat
 ${licence_terms}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${liverypress_doc_dir})

# Liverypress is static on purpose (start-up time); tell lintian so. Only
# the Debian package carries this (cmake/Packaging.cmake), not an install or
# the .tar.gz.
if(LIVERYPRESS_STATIC_TOOLS)
  file(WRITE ${PROJECT_BINARY_DIR}/lintian-overrides
"liverypress: statically-linked-binary [usr/bin/Liverypress]
")
  install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME liverypress
          COMPONENT debian EXCLUDE_FROM_ALL)
endif()
