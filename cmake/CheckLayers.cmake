# Fails when a file includes a folder above its own layer, or beside it.
#   cmake -DROOT=<tree> -DSCOPE=top|program -P CheckLayers.cmake
# A layer is a folder; a file belongs to the layer of the longest folder its
# path starts with, and may include its own layer and the layers below it.
# Layers of the same rank never include each other.
#
# top: platform/, then VelumoLib (velumolib/) beside Dravio (dravio/), then
# the export library above VelumoLib (velumolib/export/), then the program
# (velumo/). Other folders of the tree (tests, benchmarks, fuzz targets,
# samples) are not layers.
#
# program: the folders of velumo/ from the bottom up: foundation, imagewin,
# the two image windows side by side (srcimg, rctfdimg), project, shell.
# Every folder of velumo/ that holds code must be one of them.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
if(SCOPE STREQUAL "top")
  set(layers platform=0 velumolib=1 dravio=1 velumolib/export=2 velumo=3)
  set(within "")
elseif(SCOPE STREQUAL "program")
  set(layers velumo/foundation=0 velumo/imagewin=1 velumo/srcimg=2 velumo/rctfdimg=2
             velumo/project=3 velumo/shell=4)
  set(within velumo)
else()
  message(FATAL_ERROR "SCOPE is top or program")
endif()

set(folders "")
foreach(entry ${layers})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 folder)
  list(GET pair 1 rank_${folder})
  list(APPEND folders ${folder})
endforeach()

# The layer of a path: the longest layer folder it starts with, or "".
function(layer_of path out)
  set(best "")
  foreach(folder ${folders})
    string(LENGTH "${folder}" length)
    string(LENGTH "${best}" best_length)
    if(path MATCHES "^${folder}/" AND length GREATER best_length)
      set(best ${folder})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

if(within)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${within}/*.h ${ROOT}/${within}/*.cpp)
else()
  set(sources "")
  foreach(folder ${folders})
    file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_DUPLICATES sources)
endif()
list(SORT sources)

set(faults "")
foreach(file ${sources})
  layer_of(${file} own)
  if(own STREQUAL "")
    string(REGEX MATCH "^[^/]+/[^/]+" folder ${file})
    list(APPEND faults "${file}: the folder ${folder} has no layer")
    continue()
  endif()
  file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/")
  foreach(line ${includes})
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(path ${CMAKE_MATCH_1})
    layer_of(${path} other)
    if(other STREQUAL "")
      if(within AND path MATCHES "^${within}/")
        string(REGEX MATCH "^[^/]+/[^/]+" folder ${path})
        list(APPEND faults "${file}: includes ${folder}, which has no layer")
      endif()
    elseif(NOT other STREQUAL own AND NOT rank_${other} LESS rank_${own})
      list(APPEND faults "${file}: ${own} may not include ${other}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Includes against the layers:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files follow their layers")
