include_guard(GLOBAL)

# pellomarch_include_root(<target> <PUBLIC|PRIVATE|INTERFACE> <name> [FILES <file>...])
#
# Puts "<name>/" on <target>'s include path without the folder beside it: an include folder of the
# build tree, one per target, holds <name> as a link to the current source folder (or, with FILES,
# as a folder of links to just those files of it). So "<name>/X.h" is found, and a header of a
# layer that the target does not link is not, whatever folder it sits in; with FILES, neither is a
# header of the folder that is not named.
function(pellomarch_include_root target scope name)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "FILES")
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew each time, so that a file no longer named is no longer reachable (this removes the
  # links, never what they point to).
  file(REMOVE_RECURSE ${root}/${name})
  file(MAKE_DIRECTORY ${root})
  if(arg_FILES)
    foreach(file IN LISTS arg_FILES)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
        message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file}: no such file")
      endif()
      get_filename_component(folder ${root}/${name}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${root}/${name}/${file} SYMBOLIC)
    endforeach()
  else()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
