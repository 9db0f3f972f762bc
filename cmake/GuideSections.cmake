# The sections of docs/guide.md that guide_generator makes from the code:
# with MODE=write they replace those in GUIDE; with MODE=check a guide whose
# sections differ fails, saying how to make them again.
#   cmake -DMODE=write|check -DGENERATOR=... -DGUIDE=... -DEXAMPLE=... -P GuideSections.cmake

foreach(variable MODE GENERATOR GUIDE EXAMPLE)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "GuideSections.cmake needs -D${variable}=...")
  endif()
endforeach()

# The guide is in docs/ and the example in examples/: its pictures are
# given relative to the guide, as GitHub shows them.
get_filename_component(guide_folder "${GUIDE}" DIRECTORY)
file(RELATIVE_PATH image_folder "${guide_folder}" "${EXAMPLE}")

function(generated output)
  execute_process(COMMAND "${GENERATOR}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "guide_generator ${ARGN} failed: ${status}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# Replaces, in `text_variable`, what stands from the line starting with
# `begin` to the line `end` with `section` (which holds both).
function(replace_section text_variable begin end section)
  set(text "${${text_variable}}")
  string(FIND "${text}" "${begin}" start)
  string(FIND "${text}" "${end}\n" stop)
  if(start EQUAL -1 OR stop EQUAL -1 OR stop LESS start)
    message(FATAL_ERROR "${GUIDE} has no section between the lines\n  ${begin}\nand\n  ${end}")
  endif()
  string(LENGTH "${end}\n" end_length)
  math(EXPR after "${stop} + ${end_length}")
  string(SUBSTRING "${text}" 0 ${start} before_text)
  string(SUBSTRING "${text}" ${after} -1 after_text)
  set(${text_variable} "${before_text}${section}${after_text}" PARENT_SCOPE)
endfunction()

generated(elements elements "${EXAMPLE}" "${image_folder}")
generated(findings findings)
# The first line of each is its begin marker.
string(REGEX MATCH "^[^\n]*" elements_begin "${elements}")
string(REGEX MATCH "^[^\n]*" findings_begin "${findings}")

file(READ "${GUIDE}" old_guide)
set(new_guide "${old_guide}")
replace_section(new_guide "${elements_begin}" "<!-- end of elements -->" "${elements}")
replace_section(new_guide "${findings_begin}" "<!-- end of findings -->" "${findings}")

if(new_guide STREQUAL old_guide)
  return()
endif()
if(MODE STREQUAL "write")
  file(WRITE "${GUIDE}.new" "${new_guide}")
  file(RENAME "${GUIDE}.new" "${GUIDE}")
  message(STATUS "rewrote the generated sections of ${GUIDE}")
else()
  message(FATAL_ERROR
    "the generated sections of ${GUIDE} differ from what the code makes (kit/rules.cpp, "
    "kit/guide.cpp, kit/studio/folder.cpp, the example's images): run\n"
    "  cmake --build --preset default --target guide_sections\n"
    "and commit docs/guide.md")
endif()
