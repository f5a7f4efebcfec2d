# Build helpers shared by the project's folders.

# morvanta_library(<target> <folder> <deps...>)
# Builds every .cpp of <folder> (not its subfolders, not *_main.cpp) into a static
# library. A folder with no sources yet becomes an interface library, so the
# dependency graph stays the same while the folder fills up.
function(morvanta_library target folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
  set_property(GLOBAL APPEND PROPERTY MORVANTA_FOLDERS "${folder}=${target}")
endfunction()

# The library that holds the sources of <folder>.
function(morvanta_folder_library out folder)
  get_property(map GLOBAL PROPERTY MORVANTA_FOLDERS)
  set(${out} "" PARENT_SCOPE)
  foreach(entry ${map})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 f)
    list(GET pair 1 t)
    if(f STREQUAL folder)
      set(${out} ${t} PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# Each <folder>/<name>_main.cpp becomes the program <name> (underscores become
# dashes: morvanta_tool_main.cpp -> morvanta-tool), linked with its folder's library.
function(morvanta_programs)
  get_property(map GLOBAL PROPERTY MORVANTA_FOLDERS)
  foreach(entry ${map})
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 folder)
    list(GET pair 1 lib)
    file(GLOB mains CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*_main.cpp)
    foreach(main ${mains})
      get_filename_component(name ${main} NAME_WE)
      string(REGEX REPLACE "_main$" "" name ${name})
      string(REPLACE "_" "-" name ${name})
      add_executable(${name} ${main})
      target_link_libraries(${name} PRIVATE ${lib})
    endforeach()
  endforeach()
endfunction()
