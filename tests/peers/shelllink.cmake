pellomarch_add_test(shelllink_peer_test ${CMAKE_CURRENT_LIST_DIR}/shelllink_peer_test.cpp)
target_include_directories(shelllink_peer_test PRIVATE ${CMAKE_SOURCE_DIR}/tests/machine)
target_link_libraries(shelllink_peer_test PRIVATE pellomarch_win GTest::gtest_main)
