# Fails when a source file includes a header of another folder that the
# folder rules of docs/ARCHITECTURE.md do not allow. The table under the
# heading "## Folder rules" is read: each row names a folder in its first
# cell and the folders it may include in its second (each in backticks); a
# folder may always include its own files.
#   cmake -DROOT=<source tree> -DDOC=<ARCHITECTURE.md> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)

# ---------------------------------------------------------------- the table
file(STRINGS ${DOC} lines ENCODING UTF-8)
set(folders "")
set(in_rules FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^## ")
    set(in_rules FALSE)
    if(line STREQUAL "## Folder rules")
      set(in_rules TRUE)
    endif()
  elseif(in_rules AND line MATCHES "^\\| *`([^`]+)` *\\|([^|]*)\\|")
    set(folder "${CMAKE_MATCH_1}")
    set(cell "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "/$" "" folder "${folder}")
    string(REGEX MATCHALL "`[^`]+`" allowed "${cell}")
    list(TRANSFORM allowed REPLACE "^`(.*[^/])/?`$" "\\1")
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(DEFINED allow_${key})
      message(FATAL_ERROR "${DOC}: folder ${folder}/ has two rows in the folder rules")
    endif()
    set(allow_${key} ${folder} ${allowed})
    list(APPEND folders ${folder})
  endif()
endforeach()
if(NOT folders)
  message(FATAL_ERROR "${DOC}: no table under \"## Folder rules\"")
endif()

# The folder of a path inside the tree: the longest folder of the table
# that holds it; empty when none does.
function(folder_of path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}" n)
    string(LENGTH "${best}" b)
    if(path MATCHES "^${folder}/" AND n GREATER b)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------- the files
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE ${ROOT} LIST_DIRECTORIES false
       ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.rc)
  list(APPEND sources ${found})
endforeach()
list(REMOVE_DUPLICATES sources)

set(problems "")
foreach(source IN LISTS sources)
  folder_of(${source} from)
  string(MAKE_C_IDENTIFIER "${from}" key)
  get_filename_component(dir ${source} DIRECTORY)
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    # As the compiler looks: beside the file, then from the top of the tree.
    # A header the build generates is named by the folder it belongs to.
    if(EXISTS ${ROOT}/${dir}/${name})
      file(RELATIVE_PATH target ${ROOT} ${ROOT}/${dir}/${name})
    else()
      set(target ${name})
    endif()
    folder_of(${target} to)
    if(to STREQUAL "")
      list(APPEND problems "${source}: \"${name}\" belongs to no folder of the rules")
    elseif(NOT to IN_LIST allow_${key})
      list(APPEND problems "${source}: \"${name}\" (${from}/ -> ${to}/)")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "includes the folder rules of ${DOC} do not allow:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "the includes of ${count} files keep the folder rules")
