# project_subsystem(<target> DIRS <dir>... [DEPS <lib>...])
# One static library per subsystem folder, made of every .cpp in the given
# folders (relative to the calling CMakeLists). Code includes headers by their
# path from the project root, e.g. "ScriptingCore/variant.h".
function(project_subsystem target)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(sources)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE project_warnings)
  set_property(GLOBAL APPEND PROPERTY PROJECT_LIBRARIES ${target})
endfunction()
