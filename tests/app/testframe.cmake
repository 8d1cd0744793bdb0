include_guard(GLOBAL)
# What the panes' tests share: the side-by-side test frame, temporary machine roots, the hand for
# modal windows and the event pump (from tests/support), and a main that makes a QApplication.
# Each test links pellomarch_res itself: its module registers from an object file.
add_library(pellomarch_app_testframe STATIC
  ${CMAKE_CURRENT_LIST_DIR}/testframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testframe_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testframe_support.cpp)
target_include_directories(pellomarch_app_testframe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(pellomarch_app_testframe PUBLIC pellomarch_core pellomarch_machine pellomarch_test_support
                      pellomarch_test_widgets Qt6::Widgets Qt6::Test GTest::gtest)
