# The automation registration rows, written by the class library's helper into a real registry file.
pellomarch_add_test(app_registration_test ${CMAKE_CURRENT_LIST_DIR}/app_registration_test.cpp)
target_link_libraries(app_registration_test PRIVATE pellomarch_afx pellomarch_machine pellomarch_test_support GTest::gtest_main)
