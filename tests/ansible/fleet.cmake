# The machines of a fleet on loopback addresses and the controller that plays on them; shared by
# the fleet test and the fleet benchmark.
if(NOT TARGET pellomarch_test_fleet)
  add_library(pellomarch_test_fleet STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AnsibleController.cpp
    ${CMAKE_CURRENT_LIST_DIR}/LoopbackSshd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrefixCopy.cpp)
  target_include_directories(pellomarch_test_fleet PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(pellomarch_test_fleet PUBLIC pellomarch_test_support)
endif()
