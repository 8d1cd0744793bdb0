# The program's compiled resources against the lists they must hold. No windows: the tables are
# read through afx::res alone.
pellomarch_add_test(app_resources_test ${CMAKE_CURRENT_LIST_DIR}/resources_test.cpp)
target_include_directories(app_resources_test PRIVATE ${CMAKE_SOURCE_DIR}/res ${PELLOMARCH_PLATFORM_DIR}/afx)
target_link_libraries(app_resources_test PRIVATE pellomarch_res pellomarch_resdata GTest::gtest_main)

# The committed images are the ones the committed drawings give.
pellomarch_add_tool_test(app_resources_images_drawn NEEDS python3
  COMMAND python3 ${CMAKE_SOURCE_DIR}/res/draw-images.py --check)
