# Build helpers shared by every folder. Each platform layer, test folder,
# fuzz target and benchmark folder is found by itself: adding one never
# means editing a CMakeLists.txt of another folder.

# Adds every direct child folder of <dir> that holds a CMakeLists.txt.
function(velumo_add_child_dirs dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# velumo_platform_library(<name> [PROGRAM_ONLY] [DEPS targets...])
# A static library of every .cpp in the calling folder (recursively).
# Layers shared with VelumoLib and Dravio join velumo_platform_core.
function(velumo_platform_library name)
  cmake_parse_arguments(ARG "PROGRAM_ONLY" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(NOT ARG_PROGRAM_ONLY)
    set_property(GLOBAL APPEND PROPERTY VELUMO_PLATFORM_CORE ${name})
  endif()
endfunction()

# The shared platform layers, for VelumoLib, Dravio and the tests.
function(velumo_platform_core_target)
  if(NOT TARGET velumo_platform_core)
    get_property(core GLOBAL PROPERTY VELUMO_PLATFORM_CORE)
    add_library(velumo_platform_core INTERFACE)
    target_link_libraries(velumo_platform_core INTERFACE ${core})
  endif()
endfunction()

set(VELUMO_TEST_DATA_DIR ${PROJECT_SOURCE_DIR}/tests/data)
