# The support's own tests; apart from its CMakeLists.txt, which the benchmarks also build.
pellomarch_add_test(support_modal_hand_test ${CMAKE_CURRENT_LIST_DIR}/modal_hand_test.cpp)
target_link_libraries(support_modal_hand_test PRIVATE pellomarch_test_widgets)
