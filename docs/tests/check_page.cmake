# cmake -DPAGE=<page> -DMAN_DIR=<docs/man> -P check_page.cmake
#
# A manual page passes when groff reads it without a single warning (all warnings on)
# for the devices man uses, when its title line names the page as its file does, and
# when every page of ours it refers to exists.

find_program(GROFF groff)
if(NOT GROFF)
  message(FATAL_ERROR "groff is missing (tools/install-deps installs it)")
endif()

get_filename_component(file_name "${PAGE}" NAME)
foreach(device ps utf8 ascii)
  execute_process(COMMAND ${GROFF} -man -ww -z -T${device} "${PAGE}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "${file_name} (-T${device}): groff (exit ${rc}) reports:\n${out}${err}")
  endif()
endforeach()

file(READ "${PAGE}" text)

# ".TH NAME SECTION": the name in upper case, the section as the file's extension
string(REGEX MATCH "^(.+)\\.([1-9])$" parts "${file_name}")
string(TOUPPER "${CMAKE_MATCH_1}" want_title)
set(want_section "${CMAKE_MATCH_2}")
string(REGEX MATCH "(^|\n)\\.TH ([^ \n]+) ([^ \n]+)" th "${text}")
if(NOT th)
  message(FATAL_ERROR "${file_name}: no .TH line")
endif()
if(NOT CMAKE_MATCH_2 STREQUAL want_title OR NOT CMAKE_MATCH_3 STREQUAL want_section)
  message(FATAL_ERROR "${file_name}: '${th}' should name ${want_title} ${want_section}")
endif()

# references ".BR name (n)" to a page of ours (its name begins with a program's)
set(ours quildar orvel zelm brennick morvane parlo tambrook)
string(REGEX MATCHALL "\n\\.BR [a-z][-a-z0-9.]* \\([1-9]\\)" refs "${text}")
foreach(ref ${refs})
  string(REGEX MATCH "\\.BR ([^ ]+) \\(([1-9])\\)" ref "${ref}")
  set(name "${CMAKE_MATCH_1}")
  set(section "${CMAKE_MATCH_2}")
  foreach(program ${ours})
    string(FIND "${name}" "${program}" at)
    if(at EQUAL 0 AND NOT EXISTS "${MAN_DIR}/man${section}/${name}.${section}")
      message(FATAL_ERROR "${file_name}: refers to ${name}(${section}), which does not exist")
    endif()
  endforeach()
endforeach()
