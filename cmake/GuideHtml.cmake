# guide.html: docs/guide.md made into one self-contained page by cmark, with
# a small stylesheet, and the example's pictures embedded as data: URIs so
# that the file alone shows them wherever it is copied.
#   cmake -DCMARK=... -DGUIDE=docs/guide.md -DOUTPUT=guide.html -P GuideHtml.cmake

foreach(variable CMARK GUIDE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "GuideHtml.cmake needs -D${variable}=...")
  endif()
endforeach()

# The bytes of `file` in base64.
function(base64_of file output)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  set(encoded "")
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 6 group)
    string(LENGTH "${group}" group_length)  # 6, or 4 or 2 at the end
    set(padding "")
    if(group_length EQUAL 2)
      set(group "${group}0000")
      set(padding "==")
    elseif(group_length EQUAL 4)
      set(group "${group}00")
      set(padding "=")
    endif()
    math(EXPR value "0x${group}")
    set(characters "")
    foreach(shift 18 12 6 0)
      math(EXPR index "(${value} >> ${shift}) & 63")
      string(SUBSTRING "${alphabet}" ${index} 1 character)
      string(APPEND characters "${character}")
    endforeach()
    string(LENGTH "${padding}" padding_length)
    if(padding_length GREATER 0)
      math(EXPR kept "4 - ${padding_length}")
      string(SUBSTRING "${characters}" 0 ${kept} characters)
    endif()
    string(APPEND encoded "${characters}${padding}")
    math(EXPR at "${at} + 6")
  endwhile()
  set(${output} "${encoded}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${CMARK}" --to html "${GUIDE}"
  OUTPUT_VARIABLE body RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmark failed on ${GUIDE}: ${status}")
endif()
# The generated sections' markers, which cmark leaves as omitted HTML.
string(REPLACE "<!-- raw HTML omitted -->\n" "" body "${body}")

# Each picture, given relative to the guide, becomes a data: URI.
get_filename_component(guide_folder "${GUIDE}" DIRECTORY)
string(REGEX MATCHALL "src=\"[^\":]+\\.png\"" sources "${body}")
list(REMOVE_DUPLICATES sources)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "^src=\"(.*)\"$" "\\1" relative "${source}")
  set(picture "${guide_folder}/${relative}")
  if(NOT EXISTS "${picture}")
    message(FATAL_ERROR "${GUIDE} shows ${relative}, which does not exist")
  endif()
  base64_of("${picture}" encoded)
  string(REPLACE "${source}" "src=\"data:image/png;base64,${encoded}\"" body "${body}")
endforeach()

file(WRITE "${OUTPUT}.new" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>Liverypress: the designer's guide</title>
<style>
body { margin: 0; background: #f6f7f9; color: #1d232b; font: 16px/1.55 system-ui, sans-serif; }
main { max-width: 46em; margin: 0 auto; padding: 1.5em 1.25em 4em; background: #fff; }
h1, h2, h3 { line-height: 1.25; } h2 { margin-top: 2em; border-bottom: 1px solid #d7dce2; }
h3 { margin-top: 1.6em; }
code, pre { font-family: ui-monospace, monospace; font-size: 0.92em; background: #eef1f4; }
code { padding: 0 0.2em; border-radius: 3px; } pre { padding: 0.7em 1em; overflow-x: auto; }
pre code { padding: 0; background: none; }
img { max-width: 100%; padding: 6px; border: 1px solid #d7dce2; border-radius: 4px;
  background: repeating-conic-gradient(#e4e7eb 0 25%, #fff 0 50%) 0 0 / 12px 12px; }
table { border-collapse: collapse; } th, td { border: 1px solid #d7dce2; padding: 0.3em 0.6em; }
a { color: #1a5fb4; }
</style>
</head>
<body>
<main>
${body}</main>
</body>
</html>
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
