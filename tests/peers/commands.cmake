# What the Add and Remove commands leave behind, read by lnkinfo and run by Wine.
include(${CMAKE_SOURCE_DIR}/tests/app/testframe.cmake)
if(TARGET pellomarch_app_testframe)
  pellomarch_add_test(commands_peer_tests ${CMAKE_CURRENT_LIST_DIR}/commands_peer_test.cpp)
  target_link_libraries(commands_peer_tests PRIVATE pellomarch_app_testframe)
  if(TARGET pellomarch_res)
    target_link_libraries(commands_peer_tests PRIVATE pellomarch_res) # its module registers from an object file
  endif()
endif()
